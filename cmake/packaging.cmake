# SPDX-License-Identifier: MIT
# What "cmake --install" puts where; debian/rules installs the package with it.
include(GNUInstallDirs)

install(TARGETS keywarden keywarden-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages with the project's version, compressed as Debian expects them
# when gzip is at hand.
find_program(KEYWARDEN_GZIP gzip)
set(manual_pages keywarden.1 keywarden-tool.1)
foreach(page IN LISTS manual_pages)
    set(source ${PROJECT_BINARY_DIR}/man/${page})
    configure_file(${PROJECT_SOURCE_DIR}/man/${page} ${source} @ONLY)
    if(KEYWARDEN_GZIP)
        set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
        add_custom_command(OUTPUT ${compressed}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
            COMMAND ${KEYWARDEN_GZIP} -9 -n -c ${source} > ${compressed}
            DEPENDS ${source} VERBATIM)
        list(APPEND installed_pages ${compressed})
    else()
        list(APPEND installed_pages ${source})
    endif()
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${installed_pages})
install(FILES ${installed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The sample node, and the examples for cron, systemd, logrotate and a hub
# in the documentation directory, where the README's guide installs them from.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sample/ DESTINATION ${CMAKE_INSTALL_DATADIR}/keywarden/sample)
set(examples_dir ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES
    ${PROJECT_SOURCE_DIR}/packaging/cron.d-keywarden
    ${PROJECT_SOURCE_DIR}/packaging/keywarden.service
    ${PROJECT_SOURCE_DIR}/packaging/keywarden.timer
    ${PROJECT_SOURCE_DIR}/packaging/logrotate.example
    DESTINATION ${examples_dir})
# A hub beside Debian's crashmail and binkd, as the README sets it up; each
# file is meant to be copied to the path its first line names and adapted.
set(hub_examples ${PROJECT_SOURCE_DIR}/packaging/hub)
install(FILES
    ${hub_examples}/keyswap.cfg
    ${hub_examples}/passwords.lst
    ${hub_examples}/crashmail.prefs
    ${hub_examples}/binkd.cfg
    ${hub_examples}/binkd.service.d-keywarden.conf
    ${hub_examples}/cron.d-ftn-mail
    DESTINATION ${examples_dir})
install(PROGRAMS ${hub_examples}/mail-run DESTINATION ${examples_dir})

# The documentation directory: README, the project's changelog and the
# licence. The Debian package (debian/) adds its own changelog and
# copyright file, which holds the licence.
include(${PROJECT_SOURCE_DIR}/cmake/changelog_versions.cmake)
keywarden_check_changelogs(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/debian/changelog)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME changelog)
