# Builds the packages of VERSION that cmake/packages.cmake lists, each
# from a build of its own under BINARY, the Debian ones with MAINTAINER as
# their maintainer; tries each as its user would (cmake/try-package.cmake);
# and only once every one has given the shipped result, puts them in
# SOURCE/dist with dist/SHA256SUMS, and dist/MANIFEST, a line for each
# package: its file, its kind, its machine (Debian's name for a .deb) and
# the command that runs its binary on this machine (empty where it runs as
# it is, or in a browser). A package that does not run leaves dist/ empty.
# The dist target runs it with the project's settings.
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
include(${CMAKE_CURRENT_LIST_DIR}/epoch.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/packages.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/try-package.cmake)

trimshift_source_date_epoch(${SOURCE} epoch)
if(NOT epoch)
    message(FATAL_ERROR "release: set SOURCE_DATE_EPOCH, or build from a git checkout")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${epoch}) # for every build and packer below
set(ENV{TZ} UTC)
string(TIMESTAMP mtime "%Y-%m-%d %H:%M:%S UTC" UTC)
message(STATUS "release: time stamps from SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH} (${mtime})")

foreach(tool tar gzip zip touch)
    string(TOUPPER ${tool} var)
    find_program(${var} ${tool} REQUIRED)
endforeach()
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps REQUIRED)
find_program(DPKG_GENCONTROL dpkg-gencontrol REQUIRED)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "release: failed (${rc}): ${command}")
    endif()
endfunction()

# Configures the build of one package in `folder`, for the machine
# `machine` of cmake/machines.cmake: with this machine's own compilers where
# it is this machine, else with the toolchain of its kind.
cmake_host_system_information(RESULT host QUERY OS_PLATFORM)
trimshift_machine_of(${host} native)
function(configure folder machine)
    trimshift_machine(${machine} m)
    set(toolchain "")
    if(machine STREQUAL native)
    elseif(m_kind STREQUAL "linux")
        set(toolchain -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/toolchains/linux.cmake -DTRIMSHIFT_TARGET=${machine})
    elseif(m_kind STREQUAL "windows")
        set(toolchain -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/toolchains/mingw-w64.cmake)
    else()
        set(toolchain -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/toolchains/emscripten.cmake)
    endif()
    file(REMOVE_RECURSE ${folder})
    run(${CMAKE_COMMAND} -S ${SOURCE} -B ${folder} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
        -DTRIMSHIFT_TESTS=OFF -DTRIMSHIFT_REPRODUCIBLE=ON ${toolchain} ${ARGN})
endfunction()

# Builds the tool and its papers in `folder` and installs them, the tool
# stripped, into the empty folder `stage`.
function(build_and_stage folder stage)
    file(REMOVE_RECURSE ${stage})
    run(${CMAKE_COMMAND} --build ${folder})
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

# Each kind of package: the options of its build, the name of its file, and
# the function that writes it from the configured build in `folder`, whose
# cache entries the loop below has read as build_*.

# The static Linux tool, unpacked anywhere on a machine of its kind.
set(options_tgz -DTRIMSHIFT_STATIC=ON)
set(name_tgz "trimshift-${VERSION}-linux-@machine@.tar.gz")
function(package_tgz folder name)
    string(REGEX REPLACE "[.]tar[.]gz$" "" top ${name})
    set(stage ${BINARY}/stage/${top})
    build_and_stage(${folder} ${stage}/${top})
    write_tgz(${stage} ${top} ${dist}/${name})
endfunction()

# Debian: the tool linked against the shared libraries that the package
# declares, installed under /usr, and the package put together by Debian's
# own tools from packaging/control.in and the build's changelog:
# dpkg-shlibdeps finds those libraries for the package's machine among the
# machine's own (for another machine, Debian's multiarch packages, whose
# architecture DEB_HOST_ARCH names), and dpkg-gencontrol writes the control
# file, its version, Depends and Installed-Size filled in.
set(options_deb -DTRIMSHIFT_STATIC=OFF -DTRIMSHIFT_DEB=ON -DCMAKE_INSTALL_PREFIX=/usr
    "-DTRIMSHIFT_MAINTAINER=${MAINTAINER}")
set(name_deb "trimshift_${VERSION}_@deb_machine@.deb")
function(package_deb folder name)
    get_filename_component(build ${folder} NAME)
    set(top ${BINARY}/stage/${build})
    set(root ${top}/debian/trimshift)
    file(REMOVE_RECURSE ${top})
    build_and_stage(${folder} ${root}/usr)
    set(binary ${root}/usr/bin/trimshift)
    # Stripped as Debian's own packages are: no compiler notes either, by
    # the strip of the binary's own toolchain.
    run(${build_CMAKE_STRIP} --remove-section=.comment --remove-section=.note ${binary})
    file(MAKE_DIRECTORY ${root}/DEBIAN) # where dpkg-shlibdeps sees the package's root
    configure_file(${SOURCE}/packaging/control.in ${top}/debian/control @ONLY)
    file(COPY_FILE ${folder}/changelog ${top}/debian/changelog)
    set(env ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${build_TRIMSHIFT_DEB_MACHINE})
    execute_process(COMMAND ${env} ${DPKG_SHLIBDEPS} -Tdebian/substvars debian/trimshift/usr/bin/trimshift
                    WORKING_DIRECTORY ${top} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${env} ${DPKG_GENCONTROL} -ptrimshift -Pdebian/trimshift -Tdebian/substvars
                    WORKING_DIRECTORY ${top} COMMAND_ERROR_IS_FATAL ANY)
    # The sums of the files, which dpkg checks (dpkg --verify) once it is
    # installed; and modes that do not depend on the umask.
    files_under(${root} files)
    list(FILTER files EXCLUDE REGEX "^DEBIAN/")
    set(md5sums "")
    foreach(file IN LISTS files)
        file(MD5 ${root}/${file} sum)
        string(APPEND md5sums "${sum}  ${file}\n")
    endforeach()
    file(WRITE ${root}/DEBIAN/md5sums ${md5sums})
    file(GLOB_RECURSE folders LIST_DIRECTORIES true ${root}/*)
    foreach(entry IN LISTS folders ITEMS ${root})
        if(IS_DIRECTORY ${entry})
            file(CHMOD ${entry} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                 WORLD_READ WORLD_EXECUTE)
        endif()
    endforeach()
    file(CHMOD ${root}/DEBIAN/control ${root}/DEBIAN/md5sums PERMISSIONS OWNER_READ OWNER_WRITE
         GROUP_READ WORLD_READ)
    stamp(${root})
    run(${DPKG_DEB} --root-owner-group -Zxz --build ${root} ${dist}/${name})
endfunction()

# Windows: the exe and its papers, CR LF text.
set(options_zip "")
set(name_zip "trimshift-${VERSION}-windows-@machine@.zip")
function(package_zip folder name)
    string(REGEX REPLACE "[.]zip$" "" top ${name})
    set(stage ${BINARY}/stage/${top})
    build_and_stage(${folder} ${stage}/${top})
    write_zip(${stage} ${dist}/${name})
endfunction()

# The browser: the page and the tool in one script.
set(options_web "")
set(name_web "trimshift-${VERSION}-web.zip")
function(package_web folder name)
    package_zip(${folder} ${name})
endfunction()

# Node: the command and the library, packed by npm from the engine built
# for Node (cmake/node.cmake), with npm's own fixed times and modes.
set(options_npm "")
set(name_npm "trimshift-${VERSION}.tgz")
function(package_npm folder name)
    run(${CMAKE_COMMAND} --build ${folder} --target node_package)
    file(COPY_FILE ${folder}/node/${name} ${dist}/${name})
endfunction()

# The packages are made in `packed`, and go to dist once each has run.
set(dist ${BINARY}/packed)
set(packed ${dist})
file(REMOVE_RECURSE ${SOURCE}/dist ${dist} ${BINARY}/stage ${BINARY}/try) # nothing left from a release before
file(MAKE_DIRECTORY ${dist})
set(packages "")
set(manifest "# file\tkind\tmachine\trun: the packages, and how this machine runs each one's binary\n")
trimshift_packages(${host} entries)
foreach(entry IN LISTS entries)
    string(REPLACE ":" ";" entry ${entry})
    list(GET entry 0 kind)
    list(GET entry 1 target)
    set(folder ${BINARY}/${kind}-${target})
    configure(${folder} ${target} ${options_${kind}})
    load_cache(${folder} READ_WITH_PREFIX build_ TRIMSHIFT_MACHINE TRIMSHIFT_DEB_MACHINE TRIMSHIFT_RUN
               CMAKE_STRIP)
    set(machine ${build_TRIMSHIFT_MACHINE})
    set(deb_machine ${build_TRIMSHIFT_DEB_MACHINE})
    if(kind STREQUAL "deb" AND deb_machine STREQUAL "")
        message(FATAL_ERROR "release: no Debian name for the machine ${machine} (${target})")
    endif()
    string(CONFIGURE "${name_${kind}}" name @ONLY)
    cmake_language(CALL package_${kind} ${folder} ${name})
    list(APPEND packages ${name})
    if(kind STREQUAL "deb")
        set(machine ${deb_machine})
    endif()
    if(kind STREQUAL "npm")
        set(machine node) # wherever Node runs
    endif()
    string(APPEND manifest "${name}\t${kind}\t${machine}\t${build_TRIMSHIFT_RUN}\n")
    list(APPEND tries "${name}|${kind}|${build_TRIMSHIFT_RUN}")
endforeach()

# Every package run on its sample before any is released.
set(untried "")
foreach(try IN LISTS tries)
    string(REPLACE "|" ";" try "${try}")
    list(GET try 0 name)
    list(GET try 1 kind)
    list(GET try 2 run)
    trimshift_try_package(${name} ${kind} "${run}" ${BINARY}/try/${name} why)
    if(why STREQUAL "")
        message(STATUS "release: ${name}: tried on its sample, it gives the shipped result")
    else()
        message(STATUS "release: ${name}: not tried, ${why}")
        list(APPEND untried ${name})
    endif()
endforeach()

set(dist ${SOURCE}/dist)
file(COPY ${packed}/ DESTINATION ${dist})
list(SORT packages)
set(sums "")
foreach(name IN LISTS packages)
    file(SHA256 ${dist}/${name} sum)
    string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${dist}/SHA256SUMS ${sums})
file(WRITE ${dist}/MANIFEST ${manifest})
list(LENGTH packages count)
list(LENGTH untried left)
math(EXPR tried "${count} - ${left}")
set(said "")
if(untried)
    list(JOIN untried ", " said)
    set(said "; not tried here: ${said}")
endif()
message(STATUS "release: ${dist}: ${tried} of ${count} packages tried on the sample${said}\n${sums}")
