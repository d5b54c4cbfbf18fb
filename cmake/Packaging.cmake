# Debian packages from the install rules: `cpack` in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr (scripts/package builds them).
set(CPACK_PACKAGE_NAME varenstar)
set(CPACK_PACKAGE_VENDOR "Varenstar")
set(CPACK_PACKAGE_CONTACT "Varenstar maintainers <maintainers@varenstar.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Driver stack for Varenstar astronomy cameras")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tools link the library this build makes, which no installed package provides yet.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvarenstar3)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "Varenstar camera SDK: the shared library and the udev rule
 The C interface to Varenstar astronomy cameras over USB, and the udev rule
 that lets the user at the seat open them.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvarenstar-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libvarenstar3 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "Varenstar camera SDK: development files
 The C header, the pkg-config file and the CMake package of the Varenstar
 camera SDK.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME varenstar-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libvarenstar3 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "Varenstar camera tools: vrs and vrs-virtual
 vrs lists Varenstar cameras, shows their controls and captures FITS files;
 vrs-virtual runs a program with virtual cameras attached.")
# Every package carries the copyright file and the changelog Debian asks for.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
                   COMMAND gzip -n -9 -k -f ${PROJECT_BINARY_DIR}/debian/changelog
                   DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog)
add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
foreach(_vrs_component runtime dev tools)
    string(TOUPPER ${_vrs_component} _vrs_upper)
    set(_vrs_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${_vrs_upper}_PACKAGE_NAME})
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
            DESTINATION ${_vrs_doc} COMPONENT ${_vrs_component} EXCLUDE_FROM_ALL)
endforeach()
include(CPack)
