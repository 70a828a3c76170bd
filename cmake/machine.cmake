# The machine a build is for, by the names its packages carry, kept in the
# cache for the release and CI to read: TRIMSHIFT_MACHINE (in the names of
# the .tar.gz and the .zip), TRIMSHIFT_DEB_MACHINE (Debian's, empty where
# there is no .deb) and TRIMSHIFT_RUN, the command that runs the build's
# programs on this machine (empty: they run as they are).
#
# A toolchain file in cmake/toolchains states the first two, and its
# emulator; a build with this machine's own compilers is named here.
if(NOT DEFINED TRIMSHIFT_MACHINE)
    set(names x86_64:x86_64:amd64 AMD64:x86_64:amd64 aarch64:aarch64:arm64 arm64:aarch64:arm64
              armv7l:armhf:armhf armv8l:armhf:armhf s390x:s390x:s390x)
    set(TRIMSHIFT_MACHINE ${CMAKE_SYSTEM_PROCESSOR})
    set(TRIMSHIFT_DEB_MACHINE "")
    foreach(entry IN LISTS names)
        string(REPLACE ":" ";" entry ${entry})
        list(GET entry 0 processor)
        if(processor STREQUAL CMAKE_SYSTEM_PROCESSOR)
            list(GET entry 1 TRIMSHIFT_MACHINE)
            list(GET entry 2 TRIMSHIFT_DEB_MACHINE)
        endif()
    endforeach()
endif()
# The browser build's engine runs in a browser's worker, nowhere else.
set(run "")
if(NOT EMSCRIPTEN)
    string(JOIN " " run ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
set(TRIMSHIFT_MACHINE ${TRIMSHIFT_MACHINE} CACHE INTERNAL "The build's machine, as package names give it")
set(TRIMSHIFT_DEB_MACHINE "${TRIMSHIFT_DEB_MACHINE}" CACHE INTERNAL "The build's machine, as Debian names it")
set(TRIMSHIFT_RUN "${run}" CACHE INTERNAL "The command that runs the build's programs here")
