# What "cmake --install" puts where, and the Debian package ("cpack -G DEB").
include(GNUInstallDirs)

install(TARGETS keywarden keywarden-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The maintainer, named in the package, its changelog and its copyright file.
set(KEYWARDEN_MAINTAINER "Keywarden maintainers <maintainers@users.noreply.c-seed-f7798039.example>"
    CACHE STRING "Maintainer named in the Debian package: Name <address>")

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

# The sample node and the examples for cron and systemd.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sample/ DESTINATION ${CMAKE_INSTALL_DATADIR}/keywarden/sample)
install(FILES
    ${PROJECT_SOURCE_DIR}/packaging/cron.d-keywarden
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

# The documentation directory: README, the machine-readable copyright file,
# the project's changelog and the Debian changelog made from it.
include(${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake)
set(package_doc ${PROJECT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright ${package_doc}/copyright @ONLY)
keywarden_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md "${KEYWARDEN_MAINTAINER}"
                           ${package_doc}/changelog.Debian)
set(changelogs ${package_doc}/changelog.Debian ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
if(KEYWARDEN_GZIP)
    add_custom_command(OUTPUT ${package_doc}/changelog.Debian.gz ${package_doc}/changelog.gz
        COMMAND ${KEYWARDEN_GZIP} -9 -n -c ${package_doc}/changelog.Debian > ${package_doc}/changelog.Debian.gz
        COMMAND ${KEYWARDEN_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/CHANGELOG.md > ${package_doc}/changelog.gz
        DEPENDS ${changelogs} VERBATIM)
    add_custom_target(changelogs ALL DEPENDS ${package_doc}/changelog.Debian.gz ${package_doc}/changelog.gz)
    install(FILES ${package_doc}/changelog.Debian.gz ${package_doc}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
    install(FILES ${package_doc}/changelog.Debian DESTINATION ${CMAKE_INSTALL_DOCDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME changelog)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${package_doc}/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
    "checks it, edits the security list safely, shows stored messages and\n"
    "writes test requests.")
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
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KEYWARDEN_DEBIAN_REVISION})
include(CPack)
