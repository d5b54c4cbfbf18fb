# How the stack installs: the library with its header, a pkg-config file and a CMake
# package; the tools with man pages made from their --help; the udev rule. CPack
# turns the same rules into Debian packages (runtime, development, tools).
include(CMakePackageConfigHelpers)

# Installed programs find the installed library wherever the prefix is, unless the
# library goes where the loader looks anyway (a distribution's /usr).
list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" _vrs_system_libdir)
if(_vrs_system_libdir EQUAL -1)
    set(CMAKE_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    # The build tree has the installed layout, bin/ beside lib/: one runpath serves
    # both. Editing it at install would need the build tree's runpath padded with
    # empty entries, and an empty entry makes the loader search the current
    # directory of whoever runs a program from the build tree.
    if(CMAKE_INSTALL_LIBDIR STREQUAL "lib")
        set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
    endif()
endif()

set(VRS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Varenstar)
# The udev rules directory is /usr/lib/udev/rules.d on every distribution that has
# one, whatever the library directory.
set(VRS_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING "Where the udev rule is installed, relative to the prefix")

function(vrs_install_sdk target header)
    install(TARGETS ${target} EXPORT VarenstarTargets
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
    install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/varenstar COMPONENT dev)
    install(EXPORT VarenstarTargets NAMESPACE Varenstar:: DESTINATION ${VRS_CMAKE_DIR} COMPONENT dev)

    # Paths relative to the file itself, so a staged or moved prefix still works.
    file(RELATIVE_PATH VRS_PC_UP /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/varenstar.pc.in ${PROJECT_BINARY_DIR}/varenstar.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/varenstar.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VarenstarConfig.cmake.in
                                  ${PROJECT_BINARY_DIR}/VarenstarConfig.cmake INSTALL_DESTINATION ${VRS_CMAKE_DIR})
    write_basic_package_version_file(${PROJECT_BINARY_DIR}/VarenstarConfigVersion.cmake
                                     COMPATIBILITY SameMajorVersion)
    install(FILES ${PROJECT_BINARY_DIR}/VarenstarConfig.cmake ${PROJECT_BINARY_DIR}/VarenstarConfigVersion.cmake
            DESTINATION ${VRS_CMAKE_DIR} COMPONENT dev)

    install(FILES ${PROJECT_SOURCE_DIR}/udev/60-varenstar.rules DESTINATION ${VRS_UDEV_RULES_DIR}
            COMPONENT runtime)
endfunction()

# A tool with its man page, made from its own --help by help2man; an optional third
# argument names the install component (default: tools).
find_program(HELP2MAN help2man REQUIRED)
function(vrs_install_tool target description)
    set(component tools)
    if(ARGC GREATER 2)
        set(component ${ARGV2})
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
    set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
    add_custom_command(OUTPUT ${page}.gz
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                       COMMAND ${HELP2MAN} --no-info --no-discard-stderr --name=${description}
                               --version-string=${PROJECT_VERSION} --output=${page} $<TARGET_FILE:${target}>
                       COMMAND gzip -n -9 -f ${page}
                       DEPENDS ${target}
                       COMMENT "Man page of ${target}")
    add_custom_target(${target}_man ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()
