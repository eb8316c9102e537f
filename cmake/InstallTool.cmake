# vantorel_install_tool(TARGET SUMMARY): installs a command-line tool beside the others and, on
# a build that can run it, makes its man page from its own --help and --version (help2man), so
# that the page says what the program says. SUMMARY is the page's one-line description.
if(NOT CMAKE_CROSSCOMPILING)
    find_program(VANTOREL_HELP2MAN help2man)
    if(NOT VANTOREL_HELP2MAN)
        message(STATUS "help2man not found: no man pages")
    endif()
endif()

function(vantorel_install_tool target summary)
    install(TARGETS ${target} RUNTIME DESTINATION ${VANTOREL_INSTALL_BINDIR})
    if(CMAKE_CROSSCOMPILING OR NOT VANTOREL_HELP2MAN)
        return()
    endif()
    set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
    add_custom_command(
        OUTPUT ${page}
        COMMAND ${VANTOREL_HELP2MAN} --no-info --section=1 "--name=${summary}"
                "--output=${page}" $<TARGET_FILE:${target}>
        DEPENDS ${target}
        COMMENT "Making the man page of ${target}"
        VERBATIM)
    add_custom_target(${target}_man ALL DEPENDS ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
