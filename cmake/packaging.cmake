# What "cmake --install" puts where, and the Debian package ("cpack -G DEB").
include(GNUInstallDirs)

install(TARGETS keywarden keywarden-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages, compressed as Debian expects them when gzip is at hand.
find_program(KEYWARDEN_GZIP gzip)
set(manual_pages keywarden.1 keywarden-tool.1)
foreach(page IN LISTS manual_pages)
    set(source ${PROJECT_SOURCE_DIR}/man/${page})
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

# The sample node and the examples for cron and systemd.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sample/ DESTINATION ${CMAKE_INSTALL_DATADIR}/keywarden/sample)
install(FILES
    ${PROJECT_SOURCE_DIR}/packaging/crontab.example
    ${PROJECT_SOURCE_DIR}/packaging/keywarden.service
    ${PROJECT_SOURCE_DIR}/packaging/keywarden.timer
    ${PROJECT_SOURCE_DIR}/packaging/logrotate.example
    DESTINATION ${CMAKE_INSTALL_DATADIR}/keywarden/examples)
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
    DESTINATION ${CMAKE_INSTALL_DATADIR}/keywarden/examples)
install(PROGRAMS ${hub_examples}/mail-run DESTINATION ${CMAKE_INSTALL_DATADIR}/keywarden/examples)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(KEYWARDEN_MAINTAINER "Keywarden maintainers <keywarden@localhost>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME keywarden)
set(CPACK_PACKAGE_VENDOR "Keywarden")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KEYWARDEN_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "netmail robot for FidoNet nodes: links change their own passwords")
set(CPACK_PACKAGE_DESCRIPTION
    "Keywarden answers netmail requests of the nodes linked to a FidoNet node: a\n"
    "request carries the old and the new session password, the robot checks it\n"
    "against the node's security list (a plain list such as binkd's passwords\n"
    "file, or a Define Security section), writes the new one and answers with a\n"
    "message built from a template. It runs between a tosser such as crashmail\n"
    "and a mailer such as binkd. keywarden-tool sets up a robot directory,\n"
    "checks it, shows stored messages and writes test requests.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KEYWARDEN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "crashmail, binkd")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
include(CPack)
