# How the stack installs: the library with its header, a pkg-config file and a CMake
# package; the tools with man pages made from their --help; the udev rule. debian/
# packs each install component into a Debian package of its own.
include(CMakePackageConfigHelpers)

# Installed programs find the installed library wherever the prefix is, unless the
# library goes where the loader looks anyway (a distribution's /usr, whose multiarch
# folder only the compiler's own list names). The library and the plug-in load
# nothing from the prefix and carry no search path.
set(_vrs_loader_dirs ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_C_IMPLICIT_LINK_DIRECTORIES}
                     ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
list(FIND _vrs_loader_dirs "${CMAKE_INSTALL_FULL_LIBDIR}" _vrs_system_libdir)
if(_vrs_system_libdir EQUAL -1)
    file(RELATIVE_PATH _vrs_lib_from_bin /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
    set(CMAKE_INSTALL_RPATH "$ORIGIN/${_vrs_lib_from_bin}")
    # The build tree has the installed layout, bin/ beside lib/: one runpath serves
    # both. Editing it at install would need the build tree's runpath padded with
    # empty entries, and an empty entry makes the loader search the current
    # directory of whoever runs a program from the build tree.
    if(_vrs_lib_from_bin STREQUAL "../lib")
        set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
    endif()
endif()

set(VRS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Varenstar)
# The udev rules directory is /usr/lib/udev/rules.d on every distribution that has
# one, whatever the library directory.
set(VRS_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING "Where the udev rule is installed, relative to the prefix")
# The host plug-in and its dialog files, relative to the prefix.
set(VRS_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/varenstar)
set(VRS_UI_DIR ${CMAKE_INSTALL_DATADIR}/varenstar/ui)

function(vrs_install_sdk target header)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "")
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

# A program's man page, made from its own --help and the sections of man/PROGRAM.in
# that --help has no room for (paths in them as this prefix installs them), so the
# page lists every option the program takes. Extra arguments go to man/manpage.py.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VRS_UDEV_RULE ${CMAKE_INSTALL_PREFIX}/${VRS_UDEV_RULES_DIR}/60-varenstar.rules)
set(VRS_PLUGIN_PATH ${CMAKE_INSTALL_FULL_LIBDIR}/varenstar/libx2_varenstar.so)
set(VRS_UI_DIR_PATH ${CMAKE_INSTALL_PREFIX}/${VRS_UI_DIR})
set(VRS_INDI_XML ${CMAKE_INSTALL_FULL_DATADIR}/indi/indi_varenstar.xml)
function(vrs_install_man_page target description component)
    set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
    set(sections ${PROJECT_BINARY_DIR}/man/${target}.sections)
    configure_file(${PROJECT_SOURCE_DIR}/man/${target}.in ${sections} @ONLY)
    add_custom_command(OUTPUT ${page}.gz
                       COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/man/manpage.py ${ARGN}
                               --summary ${description} --version ${PROJECT_VERSION} --sections ${sections}
                               --out ${page} $<TARGET_FILE:${target}>
                       COMMAND gzip -n -9 -f ${page}
                       DEPENDS ${target} ${sections} ${PROJECT_SOURCE_DIR}/man/manpage.py
                       COMMENT "Man page of ${target}")
    add_custom_target(${target}_man ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

# A tool with its man page; an optional third argument names the install component
# (default: tools).
function(vrs_install_tool target description)
    set(component tools)
    if(ARGC GREATER 2)
        set(component ${ARGV2})
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
    vrs_install_man_page(${target} ${description} ${component})
endfunction()
