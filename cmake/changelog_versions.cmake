# SPDX-License-Identifier: MIT
# One version everywhere: the project version of CMakeLists.txt is the newest
# entry of CHANGELOG.md and the upstream part of the newest entry of
# debian/changelog (which adds the Debian revision). A build whose changelogs
# name another version fails here, at configure time.
function(keywarden_check_changelogs changelog debian_changelog)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})

    # CHANGELOG.md: the first "## VERSION (DATE)" heading; a "-REVISION"
    # behind the version is allowed.
    file(STRINGS ${changelog} headings REGEX "^## ")
    set(newest "")
    foreach(heading IN LISTS headings)
        if(heading MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+)(-[0-9A-Za-z.+~]+)? \\([0-9-]+\\)$")
            set(newest ${CMAKE_MATCH_1})
            break()
        endif()
    endforeach()
    if(NOT newest STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "${changelog}: the newest entry is of version '${newest}', the project "
                            "is ${PROJECT_VERSION}: add an entry for it")
    endif()

    # debian/changelog: "keywarden ([EPOCH:]UPSTREAM-REVISION) ..." on its
    # first line. The orig tarball of the source package has no debian/.
    if(NOT EXISTS ${debian_changelog})
        return()
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian_changelog})
    file(STRINGS ${debian_changelog} first_line LIMIT_COUNT 1)
    if(NOT first_line MATCHES "^keywarden \\(([0-9]+:)?([^ ()]+)-([0-9A-Za-z.+~]+)\\) ")
        message(FATAL_ERROR "${debian_changelog}: the first line is no entry of the form "
                            "'keywarden (VERSION-REVISION) ...': ${first_line}")
    endif()
    if(NOT CMAKE_MATCH_2 STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "${debian_changelog}: the newest entry is of upstream version "
                            "'${CMAKE_MATCH_2}', the project is ${PROJECT_VERSION}: add an entry "
                            "${PROJECT_VERSION}-1 (dch -v ${PROJECT_VERSION}-1)")
    endif()
endfunction()
