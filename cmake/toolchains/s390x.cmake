# s390x, a big-endian machine: the tool and its tests, run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TRIMSHIFT_TRIPLET s390x-linux-gnu)
set(TRIMSHIFT_MACHINE s390x)
set(TRIMSHIFT_DEB_MACHINE s390x)
set(TRIMSHIFT_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
