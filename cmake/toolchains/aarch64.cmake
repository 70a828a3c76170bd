# 64-bit ARM Linux (Raspberry Pi OS 64-bit, ARM servers): the tool and its
# tests, run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TRIMSHIFT_TRIPLET aarch64-linux-gnu)
set(TRIMSHIFT_MACHINE aarch64)   # in the .tar.gz's name
set(TRIMSHIFT_DEB_MACHINE arm64) # Debian's name for it
set(TRIMSHIFT_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
