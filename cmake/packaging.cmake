# The packages: `cmake --workflow --preset release` builds the `dist`
# target, which runs cmake/release.cmake. That makes one build for each
# package of cmake/packages.cmake, reproducible, and the .deb's the Debian
# way, and writes the packages.

set(TRIMSHIFT_MAINTAINER "the Trimshift authors <trimshift@trimshift.invalid>" CACHE STRING
    "The Debian package's maintainer: name and address")

add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DBINARY=${PROJECT_BINARY_DIR}
            "-DGENERATOR=${CMAKE_GENERATOR}" -DVERSION=${PROJECT_VERSION}
            "-DMAINTAINER=${TRIMSHIFT_MAINTAINER}" -P ${PROJECT_SOURCE_DIR}/cmake/release.cmake
    COMMENT "Packages into ${PROJECT_SOURCE_DIR}/dist"
    VERBATIM USES_TERMINAL)

if(TRIMSHIFT_REPRODUCIBLE OR TRIMSHIFT_DEB)
    # The same commit gives the same bytes, wherever and whenever it is
    # built: no build folder in the binary, no link time in the exe.
    foreach(target trimshift trimshift_core)
        target_compile_options(${target} PRIVATE -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                               -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
    endforeach()
    if(WIN32)
        target_link_options(trimshift PRIVATE -Wl,--no-insert-timestamp)
    endif()
endif()

if(TRIMSHIFT_DEB)
    # Linked the Debian way: against the shared libraries, which the package
    # declares, and hardened as Debian's own builds are.
    if(TRIMSHIFT_STATIC)
        message(FATAL_ERROR "the deb package links the tool dynamically: TRIMSHIFT_STATIC=OFF")
    endif()
    foreach(target trimshift trimshift_core)
        target_compile_options(${target} PRIVATE -fstack-protector-strong -Wformat
                               -Werror=format-security)
        target_compile_definitions(${target} PRIVATE _FORTIFY_SOURCE=2)
    endforeach()
    target_link_options(trimshift PRIVATE -Wl,-z,relro -Wl,-z,now)
endif()
