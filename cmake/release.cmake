# Builds the packages of VERSION into SOURCE/dist: the static Linux
# .tar.gz, the Debian package (its maintainer MAINTAINER) and the Windows
# .zip, each from a build of its own under BINARY, and SHA256SUMS for the
# three. The dist target runs it with the project's settings.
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
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "release: failed (${rc}): ${command}")
    endif()
endfunction()

# Configures and builds one package's tool, and installs it, stripped,
# into the empty folder `stage`.
function(build_and_stage package stage)
    set(folder ${BINARY}/${package})
    file(REMOVE_RECURSE ${folder} ${stage})
    run(${CMAKE_COMMAND} -S ${SOURCE} -B ${folder} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
        -DTRIMSHIFT_TESTS=OFF -DTRIMSHIFT_PACKAGE=${package} ${ARGN})
    run(${CMAKE_COMMAND} --build ${folder} --target trimshift)
    run(${CMAKE_COMMAND} --install ${folder} --strip --prefix ${stage})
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
file(REMOVE_RECURSE ${dist})
file(MAKE_DIRECTORY ${dist})

# Linux, any x86-64: the static tool.
set(name trimshift-${VERSION}-linux-x86_64)
build_and_stage(tgz ${BINARY}/stage/tgz/${name} -DTRIMSHIFT_STATIC=ON)
write_tgz(${BINARY}/stage/tgz ${name} ${dist}/${name}.tar.gz)

# Windows: the exe and its papers, CR LF text.
set(name trimshift-${VERSION}-windows-x86_64)
build_and_stage(zip ${BINARY}/stage/zip/${name}
                -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64.cmake)
write_zip(${BINARY}/stage/zip ${dist}/${name}.zip)

# Debian: the tool linked against the shared libraries that the package
# declares, installed under /usr.
# dpkg-shlibdeps finds the package by a debian/control beside its folder.
set(debian ${BINARY}/stage/deb/debian)
set(root ${debian}/trimshift)
file(REMOVE_RECURSE ${debian})
build_and_stage(deb ${root}/usr -DTRIMSHIFT_STATIC=OFF -DCMAKE_INSTALL_PREFIX=/usr
                "-DTRIMSHIFT_MAINTAINER=${MAINTAINER}")
# Stripped as Debian's own packages are: no compiler notes either.
run(strip --remove-section=.comment --remove-section=.note ${root}/usr/bin/trimshift)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(MAKE_DIRECTORY ${root}/DEBIAN)
file(WRITE ${debian}/control "Source: trimshift\n\nPackage: trimshift\nArchitecture: any\n")
execute_process(COMMAND ${DPKG_SHLIBDEPS} -O debian/trimshift/usr/bin/trimshift
                WORKING_DIRECTORY ${BINARY}/stage/deb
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
run(${DPKG_DEB} --root-owner-group -Zxz --build ${root} ${dist}/trimshift_${VERSION}_${arch}.deb)

set(sums "")
foreach(name trimshift-${VERSION}-linux-x86_64.tar.gz trimshift_${VERSION}_${arch}.deb
        trimshift-${VERSION}-windows-x86_64.zip)
    file(SHA256 ${dist}/${name} sum)
    string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${dist}/SHA256SUMS ${sums})
message(STATUS "release: ${dist}\n${sums}")
