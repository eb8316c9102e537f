# Runs one of our command-line tools once and fails unless it exits with EXPECTED_STATUS and its
# output (standard output and standard error together) matches EXPECTED_OUTPUT; with HEADER_FILE and
# HEADER_OUTPUT, OpenEXR's exrheader must also find HEADER_OUTPUT in the file the tool wrote.
# Usage: cmake -DPROGRAM=... [-DEMULATOR=...] -DARGUMENTS=a;b -DEXPECTED_STATUS=n
#              -DEXPECTED_OUTPUT=regex [-DHEADER_FILE=f -DHEADER_OUTPUT=regex] -P run_command.cmake
get_filename_component(tool ${PROGRAM} NAME_WE)
if(HEADER_FILE)
    file(REMOVE ${HEADER_FILE})
endif()
execute_process(
    COMMAND ${EMULATOR} ${PROGRAM} ${ARGUMENTS}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    RESULT_VARIABLE status)
if(NOT "${status}" STREQUAL "${EXPECTED_STATUS}")
    message(FATAL_ERROR "${tool} ${ARGUMENTS} exited with ${status}, expected "
                        "${EXPECTED_STATUS}:\n${output}")
endif()
if(NOT output MATCHES "${EXPECTED_OUTPUT}")
    message(FATAL_ERROR "${tool} ${ARGUMENTS} printed no \"${EXPECTED_OUTPUT}\":\n${output}")
endif()
if(HEADER_FILE)
    execute_process(COMMAND exrheader ${HEADER_FILE} OUTPUT_VARIABLE header RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT header MATCHES "${HEADER_OUTPUT}")
        message(FATAL_ERROR "exrheader ${HEADER_FILE} (status ${status}) shows no "
                            "\"${HEADER_OUTPUT}\":\n${header}")
    endif()
endif()
