# Builds the packages of VERSION into SOURCE/dist: for this machine, 64-bit
# ARM and 32-bit ARM a static Linux .tar.gz and a Debian package (its
# maintainer MAINTAINER); the Windows .zip; the browser's .zip; each from a
# build of its own under BINARY, and SHA256SUMS for them all. The dist
# target runs it with the project's settings.
#
# Two builds of one commit write the same bytes, wherever and whenever
# they run and whoever runs them: every time stamp is the commit's
# (SOURCE_DATE_EPOCH, from git when it is not set), entries are written in
# name order, owned by root, with modes that do not depend on the umask,
# and zip times are taken in UTC. The archives are written by Debian's tar,
# gzip, zip and dpkg-deb rather than by CPack, whose archives list the
# files in the order the file system keeps them, name the builder as their
# owner and carry the time of packing.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND git -C ${SOURCE} log -1 --format=%ct RESULT_VARIABLE rc
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT rc EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
        message(FATAL_ERROR "release: set SOURCE_DATE_EPOCH, or build from a git checkout")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
set(ENV{TZ} UTC)
string(TIMESTAMP mtime "%Y-%m-%d %H:%M:%S UTC" UTC)
message(STATUS "release: time stamps from SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH} (${mtime})")

foreach(tool tar gzip zip touch)
    string(TOUPPER ${tool} var)
    find_program(${var} ${tool} REQUIRED)
endforeach()
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(EM_CONFIG em-config REQUIRED)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "release: failed (${rc}): ${command}")
    endif()
endfunction()

# Configures and builds one package's tool in the folder `build`, and
# installs it, stripped, into the empty folder `stage`.
function(build_and_stage package build stage)
    set(folder ${BINARY}/${build})
    file(REMOVE_RECURSE ${folder} ${stage})
    run(${CMAKE_COMMAND} -S ${SOURCE} -B ${folder} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
        -DTRIMSHIFT_TESTS=OFF -DTRIMSHIFT_PACKAGE=${package} ${ARGN})
    run(${CMAKE_COMMAND} --build ${folder} --target trimshift)
    run(${CMAKE_COMMAND} --install ${folder} --strip --prefix ${stage})
endfunction()

# The machine that a built binary runs on, read from its own header, so
# that a package is named for what is in it: `arch_var` gets the name in
# the .tar.gz and .zip names (x86_64, aarch64, armhf), `deb_var` Debian's
# name for it (amd64, arm64, armhf).
function(machine_of binary arch_var deb_var)
    file(READ ${binary} head LIMIT 1024 HEX)
    # The n bytes at `at`, little-endian, as a number.
    macro(field at n var)
        set(${var} 0)
        foreach(k RANGE 1 ${n})
            math(EXPR char "2 * (${at} + ${n} - ${k})")
            string(SUBSTRING ${head} ${char} 2 byte)
            math(EXPR ${var} "(${${var}} << 8) + 0x${byte}")
        endforeach()
    endmacro()
    string(SUBSTRING ${head} 0 8 magic)
    set(arch "")
    if(magic STREQUAL "7f454c46") # ELF: e_machine; for 32-bit ARM, the float ABI in e_flags
        field(18 2 machine)
        field(36 4 flags)
        math(EXPR hard "${flags} & 0x400") # EF_ARM_ABI_FLOAT_HARD
        if(machine EQUAL 62)
            set(arch x86_64)
            set(deb amd64)
        elseif(machine EQUAL 183)
            set(arch aarch64)
            set(deb arm64)
        elseif(machine EQUAL 40 AND hard)
            set(arch armhf)
            set(deb armhf)
        endif()
    elseif(magic MATCHES "^4d5a") # PE: the machine after the "PE\0\0" that e_lfanew points to
        field(60 4 pe)
        math(EXPR at "${pe} + 4")
        field(${at} 2 machine)
        if(machine EQUAL 0x8664)
            set(arch x86_64)
            set(deb "")
        endif()
    endif()
    if(arch STREQUAL "")
        message(FATAL_ERROR "release: ${binary} is for a machine that no package is named for")
    endif()
    set(${arch_var} ${arch} PARENT_SCOPE)
    set(${deb_var} ${deb} PARENT_SCOPE)
endfunction()

# The files under `root`, as paths relative to it, in name order.
function(files_under root out)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
    list(SORT files)
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# The folder `top` under `root`, as a .tar.gz.
function(write_tgz root top output)
    run(${TAR} --sort=name --owner=0 --group=0 --numeric-owner --mtime=@$ENV{SOURCE_DATE_EPOCH}
        --mode=a+rX,u+w,go-w --format=gnu -C ${root} -cf ${output}.tar ${top})
    run(${GZIP} -9nf ${output}.tar)
    file(RENAME ${output}.tar.gz ${output})
endfunction()

# Gives every file and folder under `root` the commit's time. Packers
# that honour SOURCE_DATE_EPOCH only clamp later times to it, so a file
# older than the commit (a checkout made before it) would keep its own.
function(stamp root)
    file(GLOB_RECURSE entries LIST_DIRECTORIES true ${root}/*)
    foreach(entry IN LISTS entries ITEMS ${root})
        run(${TOUCH} -d @$ENV{SOURCE_DATE_EPOCH} ${entry})
    endforeach()
endfunction()

# Everything under `root`, as a .zip.
function(write_zip root output)
    files_under(${root} files)
    stamp(${root})
    file(REMOVE ${output})
    execute_process(COMMAND ${ZIP} -X -D -9 -q ${output} ${files} WORKING_DIRECTORY ${root}
                    COMMAND_ERROR_IS_FATAL ANY)
endfunction()

set(dist ${SOURCE}/dist)
file(REMOVE_RECURSE ${dist} ${BINARY}/stage) # nothing left from a release before
file(MAKE_DIRECTORY ${dist})
set(packages "")

# The static Linux tool, unpacked anywhere on a machine of its kind;
# `toolchain` is empty for this machine's own.
function(write_linux_tgz machine toolchain)
    set(stage ${BINARY}/stage/tgz-${machine})
    build_and_stage(tgz tgz-${machine} ${stage}/trimshift -DTRIMSHIFT_STATIC=ON ${toolchain})
    machine_of(${stage}/trimshift/bin/trimshift arch deb)
    set(name trimshift-${VERSION}-linux-${arch})
    file(RENAME ${stage}/trimshift ${stage}/${name})
    write_tgz(${stage} ${name} ${dist}/${name}.tar.gz)
    set(packages ${packages} ${name}.tar.gz PARENT_SCOPE)
endfunction()

# Debian: the tool linked against the shared libraries that the package
# declares, installed under /usr. dpkg-shlibdeps finds those libraries for
# the package's machine among the machine's own (for another machine,
# Debian's multiarch packages: libc6:arm64 and libstdc++6:arm64, say), and
# the package by a debian/control beside its folder.
function(write_deb machine toolchain)
    set(top ${BINARY}/stage/deb-${machine})
    set(root ${top}/debian/trimshift)
    file(REMOVE_RECURSE ${top})
    build_and_stage(deb deb-${machine} ${root}/usr -DTRIMSHIFT_STATIC=OFF
                    -DCMAKE_INSTALL_PREFIX=/usr "-DTRIMSHIFT_MAINTAINER=${MAINTAINER}" ${toolchain})
    set(binary ${root}/usr/bin/trimshift)
    machine_of(${binary} arch_name arch)
    # Stripped as Debian's own packages are: no compiler notes either, by
    # the strip of the binary's own toolchain.
    load_cache(${BINARY}/deb-${machine} READ_WITH_PREFIX build_ CMAKE_STRIP)
    run(${build_CMAKE_STRIP} --remove-section=.comment --remove-section=.note ${binary})
    file(MAKE_DIRECTORY ${root}/DEBIAN)
    file(WRITE ${top}/debian/control "Source: trimshift\n\nPackage: trimshift\nArchitecture: any\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${arch}
                            ${DPKG_SHLIBDEPS} -O debian/trimshift/usr/bin/trimshift
                    WORKING_DIRECTORY ${top}
                    OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "^shlibs:Depends=" "" depends "${depends}")
    # Installed-Size: each file in whole KiB, and one for each folder.
    files_under(${root} files)
    set(kib 0)
    set(md5sums "")
    set(folders "")
    foreach(file IN LISTS files)
        file(SIZE ${root}/${file} size)
        math(EXPR kib "${kib} + (${size} + 1023) / 1024")
        file(MD5 ${root}/${file} sum)
        string(APPEND md5sums "${sum}  ${file}\n")
        get_filename_component(folder ${file} DIRECTORY)
        while(folder)
            list(APPEND folders ${folder})
            get_filename_component(folder ${folder} DIRECTORY)
        endwhile()
    endforeach()
    list(REMOVE_DUPLICATES folders)
    list(LENGTH folders count)
    foreach(folder . DEBIAN ${folders})
        file(CHMOD ${root}/${folder} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
             GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endforeach()
    math(EXPR kib "${kib} + ${count}")
    configure_file(${SOURCE}/packaging/control.in ${root}/DEBIAN/control @ONLY)
    file(WRITE ${root}/DEBIAN/md5sums ${md5sums})
    file(CHMOD ${root}/DEBIAN/control ${root}/DEBIAN/md5sums PERMISSIONS OWNER_READ OWNER_WRITE
         GROUP_READ WORLD_READ)
    stamp(${root})
    set(name trimshift_${VERSION}_${arch}.deb)
    run(${DPKG_DEB} --root-owner-group -Zxz --build ${root} ${dist}/${name})
    set(packages ${packages} ${name} PARENT_SCOPE)
endfunction()

# Linux on this machine, on 64-bit ARM (Raspberry Pi OS 64-bit, ARM
# servers) and on 32-bit ARM with hardware floating point (Raspberry Pi OS
# 32-bit).
# On an ARM machine its own build stands for the cross build.
foreach(machine native aarch64 armhf)
    set(toolchain "")
    if(NOT machine STREQUAL "native")
        if(CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL machine)
            continue()
        endif()
        set(toolchain -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/${machine}.cmake)
    endif()
    write_linux_tgz(${machine} "${toolchain}")
    write_deb(${machine} "${toolchain}")
endforeach()

# Windows: the exe and its papers, CR LF text.
set(stage ${BINARY}/stage/zip)
build_and_stage(zip zip ${stage}/trimshift -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64.cmake)
machine_of(${stage}/trimshift/trimshift.exe arch deb)
set(name trimshift-${VERSION}-windows-${arch})
file(RENAME ${stage}/trimshift ${stage}/${name})
write_zip(${stage} ${dist}/${name}.zip)
list(APPEND packages ${name}.zip)

# The browser: the page and the tool in one script, for any machine with
# a browser. Debian's Emscripten finds the parser of its JavaScript
# optimizer only through NODE_PATH.
execute_process(COMMAND ${EM_CONFIG} EMSCRIPTEN_ROOT OUTPUT_VARIABLE emscripten
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(ENV{NODE_PATH} /usr/share/nodejs)
set(stage ${BINARY}/stage/web)
build_and_stage(web web ${stage}/trimshift
                -DCMAKE_TOOLCHAIN_FILE=${emscripten}/cmake/Modules/Platform/Emscripten.cmake)
set(name trimshift-${VERSION}-web)
file(RENAME ${stage}/trimshift ${stage}/${name})
write_zip(${stage} ${dist}/${name}.zip)
list(APPEND packages ${name}.zip)

list(SORT packages)
set(names ${packages})
list(REMOVE_DUPLICATES names)
if(NOT names STREQUAL packages)
    message(FATAL_ERROR "release: two builds for one machine: ${packages}")
endif()
set(sums "")
foreach(name IN LISTS packages)
    file(SHA256 ${dist}/${name} sum)
    string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${dist}/SHA256SUMS ${sums})
message(STATUS "release: ${dist}\n${sums}")
