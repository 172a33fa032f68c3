# The Debian hardening build flags, from dpkg-buildflags with every hardening
# feature on (PIE, full RELRO with BIND_NOW, _FORTIFY_SOURCE, the stack
# protector, format checks). The package preset switches them on.
option(KEYWARDEN_DPKG_BUILDFLAGS "Build with the flags of dpkg-buildflags (Debian hardening)" OFF)
if(KEYWARDEN_DPKG_BUILDFLAGS)
    find_program(KEYWARDEN_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags REQUIRED)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${KEYWARDEN_DPKG_BUILDFLAGS_PROGRAM} --get ${kind}
            # Debug paths are then given relative to the source directory.
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE flags_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    separate_arguments(cpp_flags UNIX_COMMAND "${flags_CPPFLAGS}")
    separate_arguments(cxx_flags UNIX_COMMAND "${flags_CXXFLAGS}")
    separate_arguments(ld_flags UNIX_COMMAND "${flags_LDFLAGS}")
    add_compile_options(${cpp_flags} ${cxx_flags})
    add_link_options(${ld_flags})
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    include(CheckPIESupported)
    check_pie_supported()
    message(STATUS "dpkg-buildflags: ${flags_CPPFLAGS} ${flags_CXXFLAGS} | ${flags_LDFLAGS}")
endif()
