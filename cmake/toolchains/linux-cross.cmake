# What every Linux cross build shares: the GNU cross compilers of
# TRIMSHIFT_TRIPLET, their target's own headers and libraries, and qemu-user
# (TRIMSHIFT_QEMU) to run what they build: the tests, and the tool that
# the tests start. GoogleTest is built from source for the target.
# Included by the toolchain files that name a machine (aarch64.cmake, ...),
# which state TRIMSHIFT_MACHINE and TRIMSHIFT_DEB_MACHINE too.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TRIMSHIFT_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TRIMSHIFT_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TRIMSHIFT_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The target's loader and libraries from the cross toolchain's folder, all
# of them: where the machine also has the target's own libraries (Debian's
# multiarch packages, which the release needs), the loader would otherwise
# find those through the machine's cache and mix two builds of the C library.
set(CMAKE_CROSSCOMPILING_EMULATOR ${TRIMSHIFT_QEMU} -L /usr/${TRIMSHIFT_TRIPLET} -E
    LD_LIBRARY_PATH=/usr/${TRIMSHIFT_TRIPLET}/lib)
set(TRIMSHIFT_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
