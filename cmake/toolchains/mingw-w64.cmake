# Windows x86-64 with MinGW-w64: a static trimshift.exe, run here under wine
# (the machine "windows" of cmake/machines.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../machines.cmake)
trimshift_machine(windows target)
set(CMAKE_SYSTEM_NAME Windows)
list(GET target_processors 0 CMAKE_SYSTEM_PROCESSOR)
set(TRIMSHIFT_MACHINE ${CMAKE_SYSTEM_PROCESSOR}) # in the .zip's name: windows-x86_64
set(TRIMSHIFT_DEB_MACHINE "")
set(CMAKE_CXX_COMPILER ${target_triplet}-g++)
set(CMAKE_RC_COMPILER ${target_triplet}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${target_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${target_emulator})
