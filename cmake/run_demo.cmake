# Copies the sample node into DEMO_DIR (fresh each time) and runs the robot
# there twice: first on the sample netmail, then, with new nodes switched on,
# on a request from an unlisted node.
file(REMOVE_RECURSE ${DEMO_DIR})
file(COPY ${SAMPLE_DIR}/robot ${SAMPLE_DIR}/netmail DESTINATION ${DEMO_DIR})
file(COPY ${ROBOT} DESTINATION ${DEMO_DIR}/robot)
get_filename_component(robot_name ${ROBOT} NAME)

function(run_robot title)
    message("")
    message("==== ${title}")
    execute_process(COMMAND ${DEMO_DIR}/robot/${robot_name}
        WORKING_DIRECTORY ${DEMO_DIR}
        RESULT_VARIABLE exit_code)
    message("==== exit code ${exit_code}")
    if(NOT exit_code EQUAL 0)
        message(FATAL_ERROR "the robot ended with exit code ${exit_code}")
    endif()
endfunction()

run_robot("First run: a password change, a help request, a bad password, an unlisted node")
file(COPY ${SAMPLE_DIR}/second-run/ DESTINATION ${DEMO_DIR}/netmail)
file(APPEND ${DEMO_DIR}/robot/keyswap.cfg "ADD_NEW=yes\n")
run_robot("Second run, ADD_NEW=yes: the unlisted node asks again and is added")

file(READ ${DEMO_DIR}/robot/passwords.lst security_list)
message("")
message("==== The security list after both runs (${DEMO_DIR}/robot/passwords.lst):")
message("${security_list}")
file(GLOB answers RELATIVE ${DEMO_DIR}/netmail ${DEMO_DIR}/netmail/*.msg)
list(SORT answers)
message("==== Netmail now holds: ${answers}")
message("==== Log: ${DEMO_DIR}/robot/keywarden.log")
