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
