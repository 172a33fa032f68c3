# SPDX-License-Identifier: MIT
# Copies the sample node into DEMO_DIR (fresh each time) and runs the robot
# there twice: first on the sample netmail, then, with new nodes switched on,
# on a request from an unlisted node. Ends by showing the answer to the
# password change with keywarden-tool.
file(REMOVE_RECURSE ${DEMO_DIR})
file(COPY ${SAMPLE_DIR}/robot ${SAMPLE_DIR}/netmail DESTINATION ${DEMO_DIR})
file(COPY ${ROBOT} ${TOOL} DESTINATION ${DEMO_DIR}/robot)
get_filename_component(robot_name ${ROBOT} NAME)
get_filename_component(tool_name ${TOOL} NAME)

# The programs write to a pipe here, so they print the system's own
# characters as the bytes 0xFE "■" and 0xC4 "─"; on a UTF-8 terminal (the
# locale of LC_ALL, LC_CTYPE or LANG, the first one set, names UTF-8) the
# demo shows them as the UTF-8 characters, as the programs do on a terminal.
set(utf8_console OFF)
foreach(variable LC_ALL LC_CTYPE LANG)
    if(NOT "$ENV{${variable}}" STREQUAL "")
        string(TOUPPER "$ENV{${variable}}" locale)
        if(locale MATCHES "UTF-?8")
            set(utf8_console ON)
        endif()
        break()
    endif()
endforeach()
string(ASCII 254 step_marker)
string(ASCII 196 line_drawing)

# Prints what a program wrote, in the console's characters.
function(show_output text)
    if(utf8_console)
        string(REPLACE "${step_marker}" "■" text "${text}")
        string(REPLACE "${line_drawing}" "─" text "${text}")
    endif()
    string(REGEX REPLACE "\n$" "" text "${text}")
    message("${text}")
endfunction()

function(run_robot title)
    message("")
    message("==== ${title}")
    execute_process(COMMAND ${DEMO_DIR}/robot/${robot_name}
        WORKING_DIRECTORY ${DEMO_DIR}
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output
        RESULT_VARIABLE exit_code)
    show_output("${output}")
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
# In the order of their numbers, one file a line.
list(SORT answers COMPARE NATURAL)
message("==== Netmail now holds:")
foreach(name IN LISTS answers)
    message("  ${name}")
endforeach()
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
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    RESULT_VARIABLE exit_code)
show_output("${output}")
if(NOT exit_code EQUAL 0)
    message(FATAL_ERROR "keywarden-tool show ended with exit code ${exit_code}")
endif()
