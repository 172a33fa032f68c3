# Copies the sample node into DEMO_DIR (fresh each time) and runs the robot there.
file(REMOVE_RECURSE ${DEMO_DIR})
file(COPY ${SAMPLE_DIR}/ DESTINATION ${DEMO_DIR})
file(COPY ${ROBOT} DESTINATION ${DEMO_DIR}/robot)
get_filename_component(robot_name ${ROBOT} NAME)
execute_process(COMMAND ${DEMO_DIR}/robot/${robot_name}
    WORKING_DIRECTORY ${DEMO_DIR}
    RESULT_VARIABLE exit_code)
message(STATUS "keywarden exit code: ${exit_code}")
if(NOT exit_code EQUAL 0)
    message(FATAL_ERROR "the robot ended with exit code ${exit_code}")
endif()
