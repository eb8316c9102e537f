# Fails unless every PE file (program or module) in FOLDER imports only DLLs that come with
# Windows, naming each file and each DLL that does not.
# Usage: cmake -DOBJDUMP=<objdump> -DFOLDER=<folder> -P pe_imports.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/WindowsSystemDlls.cmake)

file(GLOB_RECURSE files ${FOLDER}/*.exe ${FOLDER}/*.dll ${FOLDER}/*.p)
if(NOT files)
    message(FATAL_ERROR "${FOLDER} holds no program or module")
endif()
set(faults "")
foreach(file IN LISTS files)
    execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE headers
                    ERROR_VARIABLE problem RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        list(APPEND faults "${OBJDUMP} could not read ${file}: ${problem}")
        continue()
    endif()
    vantorel_pe_imports("${headers}" imports foreign)
    foreach(dll IN LISTS foreign)
        list(APPEND faults "${file} imports ${dll}, which does not come with Windows")
    endforeach()
    message(STATUS "${file}: imports [${imports}]")
endforeach()
if(faults)
    list(JOIN faults "\n" text)
    message(FATAL_ERROR "${text}")
endif()
