# The build of a Debian package (TRIMSHIFT_DEB): the tool linked the Debian
# way, against the shared libraries, which the package declares, and
# hardened as Debian's own builds are; and its Debian papers, the license
# in Debian's copyright format and a changelog made from NEWS.md, which
# cmake/install.cmake installs (TRIMSHIFT_DEB_PAPERS). The .deb itself is
# put together by cmake/release.cmake, with dpkg-shlibdeps and
# dpkg-gencontrol.
if(NOT TRIMSHIFT_DEB)
    return()
endif()
if(TRIMSHIFT_STATIC)
    message(FATAL_ERROR "the deb package links the tool dynamically: TRIMSHIFT_STATIC=OFF")
endif()
foreach(target trimshift trimshift_core)
    target_compile_options(${target} PRIVATE -fstack-protector-strong -Wformat -Werror=format-security)
    target_compile_definitions(${target} PRIVATE _FORTIFY_SOURCE=2)
endforeach()
target_link_options(trimshift PRIVATE -Wl,-z,relro -Wl,-z,now)

if(NOT TRIMSHIFT_GZIP)
    message(FATAL_ERROR "the deb package needs gzip for its changelog")
endif()
trimshift_paper(copyright SETTINGS -DWHAT=copyright -DIN=${PROJECT_SOURCE_DIR}/LICENSE
                DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
trimshift_paper(changelog GZIP
    SETTINGS -DWHAT=changelog -DIN=${PROJECT_SOURCE_DIR}/packaging/changelog.in
             -DNEWS=${PROJECT_SOURCE_DIR}/NEWS.md "-DMAINTAINER=${TRIMSHIFT_MAINTAINER}"
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_SOURCE_DIR}/NEWS.md)
set(TRIMSHIFT_DEB_PAPERS ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz)
