# The machines Trimshift is built for, a row each: the one place that
# names them. The toolchains, the release's packages and its manifest,
# packaging/check and CI's steps all read it; a new machine is a row here,
# its presets in CMakePresets.json (named after it) and its line in the
# README's table.
#
# A row's fields, separated by "|"; "-" for none:
#   name        the machine's name: its presets', and its packages' (the .tar.gz, the .zip)
#   processors  what `uname -m` and CMAKE_SYSTEM_PROCESSOR say on it, the first the one its
#               cross build states
#   triplet     the GNU triplet of its cross compilers (x86_64-w64-mingw32: MinGW-w64)
#   debian      Debian's name for it
#   emulator    what runs its programs on an x86-64 Debian (qemu-user, wine)
#   packages    the release's packages for it: tgz (a static .tar.gz), deb (a .deb), zip
#               (Windows), web (the browser), npm (Node)
#   needs       the Debian packages its builds and its runs need there, beside a native
#               build's; NAME:ARCH a library of that Debian machine, which apt installs
#               beside this machine's own
#   kind        how it is built: linux (this machine's compilers, or
#               cmake/toolchains/linux.cmake with TRIMSHIFT_TARGET), windows
#               (toolchains/mingw-w64.cmake), web (toolchains/emscripten.cmake)
#
# Each row is a line of its own, in double quotes, so that CI's shell steps
# read the table too (.ci/lib.sh), before CMake is even installed.
set(TRIMSHIFT_MACHINES
    "x86_64|x86_64,AMD64|x86_64-linux-gnu|amd64|-|tgz,deb|-|linux"
    "aarch64|aarch64,arm64|aarch64-linux-gnu|arm64|qemu-aarch64|tgz,deb|g++-aarch64-linux-gnu,libc6:arm64,libstdc++6:arm64|linux"
    "armhf|armv7l,armv8l|arm-linux-gnueabihf|armhf|qemu-arm|tgz,deb|g++-arm-linux-gnueabihf,libc6:armhf,libstdc++6:armhf|linux"
    "riscv64|riscv64|riscv64-linux-gnu|riscv64|qemu-riscv64|tgz|g++-riscv64-linux-gnu|linux"
    "s390x|s390x|s390x-linux-gnu|s390x|qemu-s390x|-|g++-s390x-linux-gnu|linux"
    "windows|x86_64|x86_64-w64-mingw32|-|wine|zip|g++-mingw-w64-x86-64|windows"
    "web|wasm32|-|-|-|web,npm|emscripten|web")

set(trimshift_machine_fields name processors triplet debian emulator packages needs kind)

# Sets PREFIX_FIELD for each field of the machine `name`, lists where the
# field lists several, "" for "-". A name not in the table is an error.
function(trimshift_machine name prefix)
    foreach(row IN LISTS TRIMSHIFT_MACHINES)
        string(REPLACE "|" ";" fields "${row}")
        list(GET fields 0 first)
        if(NOT first STREQUAL name)
            continue()
        endif()
        foreach(field IN LISTS trimshift_machine_fields)
            list(POP_FRONT fields value)
            if(value STREQUAL "-")
                set(value "")
            endif()
            string(REPLACE "," ";" value "${value}")
            set(${prefix}_${field} "${value}" PARENT_SCOPE)
        endforeach()
        return()
    endforeach()
    message(FATAL_ERROR "machines: no machine ${name} in cmake/machines.cmake")
endfunction()

# The names of the machines, in the table's order.
function(trimshift_machine_names out)
    set(names "")
    foreach(row IN LISTS TRIMSHIFT_MACHINES)
        string(REPLACE "|" ";" fields "${row}")
        list(GET fields 0 name)
        list(APPEND names ${name})
    endforeach()
    set(${out} ${names} PARENT_SCOPE)
endfunction()

# The Linux machine that `uname -m` or CMAKE_SYSTEM_PROCESSOR calls
# `processor`, or "" for none of the table's.
function(trimshift_machine_of processor out)
    set(${out} "" PARENT_SCOPE)
    trimshift_machine_names(names)
    foreach(name IN LISTS names)
        trimshift_machine(${name} m)
        if(m_kind STREQUAL "linux" AND processor IN_LIST m_processors)
            set(${out} ${name} PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()
