# Copies the sample node into DEMO_DIR (fresh each time) and runs the robot
# there twice: first on the sample netmail, then, with new nodes switched on,
# on a request from an unlisted node. Ends by showing the answer to the
# password change with keywarden-tool.
file(REMOVE_RECURSE ${DEMO_DIR})
file(COPY ${SAMPLE_DIR}/robot ${SAMPLE_DIR}/netmail DESTINATION ${DEMO_DIR})
file(COPY ${ROBOT} ${TOOL} DESTINATION ${DEMO_DIR}/robot)
get_filename_component(robot_name ${ROBOT} NAME)
get_filename_component(tool_name ${TOOL} NAME)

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

run_robot("First run: a password change, a help request, a bad password, an unlisted node; the message to another node stays")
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

# The answer to the password change: the message to "Ivan Petrov" (the
# header's toUserName, 36 bytes at offset 36), whatever number it got.
set(answer "")
foreach(name IN LISTS answers)
    file(READ ${DEMO_DIR}/netmail/${name} to_name OFFSET 36 LIMIT 12 HEX)
    if(to_name STREQUAL "4976616e20506574726f7600") # "Ivan Petrov" and its zero byte
        set(answer ${DEMO_DIR}/netmail/${name})
    endif()
endforeach()
if(answer STREQUAL "")
    message(FATAL_ERROR "no answer to the password change in ${DEMO_DIR}/netmail")
endif()
message("")
message("==== The answer to the password change, as keywarden-tool show prints it:")
execute_process(COMMAND ${DEMO_DIR}/robot/${tool_name} show --dir ${DEMO_DIR}/robot ${answer}
    WORKING_DIRECTORY ${DEMO_DIR}
    RESULT_VARIABLE exit_code)
if(NOT exit_code EQUAL 0)
    message(FATAL_ERROR "keywarden-tool show ended with exit code ${exit_code}")
endif()
