# The machine a build is for, by the names its packages carry, kept in the
# cache for the release and CI to read: TRIMSHIFT_MACHINE (in the names of
# the .tar.gz and the .zip), TRIMSHIFT_DEB_MACHINE (Debian's, empty where
# there is none) and TRIMSHIFT_RUN, the command that runs the build's
# programs on this machine (empty: they run as they are).
#
# A toolchain file states the first two; a build with this machine's own
# compilers takes them from its row of cmake/machines.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/machines.cmake)
if(NOT DEFINED TRIMSHIFT_MACHINE)
    trimshift_machine_of(${CMAKE_SYSTEM_PROCESSOR} native)
    if(native)
        trimshift_machine(${native} native)
        set(TRIMSHIFT_MACHINE ${native_name})
        set(TRIMSHIFT_DEB_MACHINE "${native_debian}")
    else()
        set(TRIMSHIFT_MACHINE ${CMAKE_SYSTEM_PROCESSOR})
        set(TRIMSHIFT_DEB_MACHINE "")
    endif()
endif()
# The browser build's engine runs in a browser's worker, nowhere else.
set(run "")
if(NOT EMSCRIPTEN)
    string(JOIN " " run ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
set(TRIMSHIFT_MACHINE ${TRIMSHIFT_MACHINE} CACHE INTERNAL "The build's machine, as package names give it")
set(TRIMSHIFT_DEB_MACHINE "${TRIMSHIFT_DEB_MACHINE}" CACHE INTERNAL "The build's machine, as Debian names it")
set(TRIMSHIFT_RUN "${run}" CACHE INTERNAL "The command that runs the build's programs here")
