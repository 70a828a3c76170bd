# 32-bit ARM Linux with hardware floating point (Raspberry Pi OS 32-bit):
# the tool and its tests, run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TRIMSHIFT_TRIPLET arm-linux-gnueabihf)
set(TRIMSHIFT_MACHINE armhf)     # in the .tar.gz's name
set(TRIMSHIFT_DEB_MACHINE armhf) # Debian's name for it
set(TRIMSHIFT_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
