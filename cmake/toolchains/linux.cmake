# Any Linux machine of cmake/machines.cmake, named by TRIMSHIFT_TARGET (a
# cross preset sets it to its own name): the GNU cross compilers of its
# triplet, its headers and libraries, and qemu-user to run what they build,
# the tests and the tool that the tests start. GoogleTest is built from
# source for the target.
include(${CMAKE_CURRENT_LIST_DIR}/../machines.cmake)
if(NOT TRIMSHIFT_TARGET)
    message(FATAL_ERROR "linux.cmake: set TRIMSHIFT_TARGET to a machine of cmake/machines.cmake")
endif()
# The builds that CMake tries while it configures read this file again,
# without the cache: they are handed the target too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TRIMSHIFT_TARGET)
trimshift_machine(${TRIMSHIFT_TARGET} target)
if(NOT target_kind STREQUAL "linux")
    message(FATAL_ERROR "linux.cmake: ${TRIMSHIFT_TARGET} is no Linux machine")
endif()
set(CMAKE_SYSTEM_NAME Linux)
list(GET target_processors 0 CMAKE_SYSTEM_PROCESSOR)
set(TRIMSHIFT_MACHINE ${TRIMSHIFT_TARGET})
set(TRIMSHIFT_DEB_MACHINE "${target_debian}")
set(triplet ${target_triplet})
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The target's loader and libraries from the cross toolchain's folder, all
# of them: where the machine also has the target's own libraries (Debian's
# multiarch packages, which the release needs), the loader would otherwise
# find those through the machine's cache and mix two builds of the C library.
if(target_emulator)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${target_emulator} -L /usr/${triplet} -E
        LD_LIBRARY_PATH=/usr/${triplet}/lib)
endif()
set(TRIMSHIFT_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
