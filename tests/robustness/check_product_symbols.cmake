# SPDX-License-Identifier: MIT
# Fails when the product binary holds anything of the faulty host: its
# namespace, its control calls or the names of its environment variables.
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -C ${BINARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${BINARY}")
endif()
if(NOT symbols MATCHES "kw::host::open")
    message(FATAL_ERROR "${BINARY} has no host calls: not the product binary?")
endif()
string(REGEX MATCHALL "[^\n]*(kwtest|injectFault|clearFaults|FaultyHost|plannedOutcome)[^\n]*"
       found "${symbols}")
file(STRINGS ${BINARY} texts REGEX "KEYWARDEN_FAULT")
if(found OR texts)
    message(FATAL_ERROR "fault injection in the product:\n${found}\n${texts}")
endif()
