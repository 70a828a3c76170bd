# The release's trial of each package it made (cmake/release.cmake), before
# any is counted: the package unpacked or installed as its README has it,
# and its own binary or entry run on the sample it carries, through the
# command that runs its machine's programs here. The output must be the
# shipped one byte for byte, the report the shipped report, the status 0
# and standard error empty.
#
#   trimshift_try_package(FILE KIND RUN FOLDER RESULT)
#
# FILE, in the folder `packed`, of kind KIND (cmake/packages.cmake's);
# RUN, the command that runs its binary here (the manifest's), empty where
# it runs as it is; FOLDER, a scratch folder of its own. A package that
# fails ends the release with a FATAL_ERROR that names it and says what it
# did. RESULT is "" where the package was tried, or why it could not be
# here: this machine has no program to run its binary with (no qemu-user
# for another machine, no wine for the exe).

find_program(TRIMSHIFT_TRY_NODE node)
find_program(TRIMSHIFT_TRY_NPM npm)

# Fails the release for the package `file`.
function(try_failed file why)
    message(FATAL_ERROR "release: ${file} does not run as shipped, so no package is released: ${why}")
endfunction()

# Runs `command...` on the model `model` into `folder`/out.3do, from
# `folder`, and checks the four things a user sees. `ends` is crlf where
# the report's lines end with CR LF (Windows).
# A file's bytes as hexadecimal, each followed by a space (CMake reads and
# writes text without its carriage returns, which the Windows report has).
function(bytes_of file out)
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "(..)" "\\1 " spaced "${hex}")
    set(${out} "${spaced}" PARENT_SCOPE)
endfunction()

function(try_sample file what ends folder model)
    set(out ${folder}/out.3do)
    file(REMOVE ${out})
    execute_process(COMMAND ${ARGN} ${model} ${out} 10 -2.5 0.125 WORKING_DIRECTORY ${folder}
                    OUTPUT_FILE ${folder}/report.txt ERROR_FILE ${folder}/errors.txt RESULT_VARIABLE status
                    TIMEOUT 300)
    file(READ ${folder}/errors.txt errors)
    if(NOT status STREQUAL "0")
        try_failed(${file} "${what}: status ${status}: ${errors}")
    endif()
    if(NOT errors STREQUAL "")
        try_failed(${file} "${what}: on standard error: ${errors}")
    endif()
    if(NOT EXISTS ${out})
        try_failed(${file} "${what}: no output file")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${out} ${SOURCE}/sample/model-shifted.3do
                    RESULT_VARIABLE differs)
    if(differs)
        try_failed(${file} "${what}: the output is not sample/model-shifted.3do")
    endif()
    bytes_of(${folder}/report.txt report)
    if(ends STREQUAL "crlf")
        string(REPLACE "0d 0a " "" bare "${report}")
        if(bare MATCHES "(^| )0a ")
            try_failed(${file} "${what}: a line of the report does not end with CR LF")
        endif()
        string(REPLACE "0d 0a " "0a " report "${report}")
    endif()
    bytes_of(${SOURCE}/sample/model-shifted.txt shipped)
    if(NOT report STREQUAL shipped)
        file(READ ${folder}/report.txt text)
        try_failed(${file} "${what}: the report is not sample/model-shifted.txt, but:\n${text}")
    endif()
endfunction()

function(try_unpacked file folder)
    file(REMOVE_RECURSE ${folder})
    file(MAKE_DIRECTORY ${folder})
    file(ARCHIVE_EXTRACT INPUT ${packed}/${file} DESTINATION ${folder})
endfunction()

function(trimshift_try_package file kind run folder result)
    set(${result} "" PARENT_SCOPE)
    separate_arguments(runner UNIX_COMMAND "${run}")
    if(runner)
        list(GET runner 0 program)
        find_program(TRIMSHIFT_TRY_${program} ${program})
        if(NOT TRIMSHIFT_TRY_${program})
            set(${result} "no ${program} here to run its binary with" PARENT_SCOPE)
            return()
        endif()
    endif()
    if(kind STREQUAL "tgz")
        try_unpacked(${file} ${folder})
        string(REGEX REPLACE "[.]tar[.]gz$" "" top ${file})
        try_sample(${file} "bin/trimshift" lf ${folder} ${folder}/${top}/share/doc/trimshift/sample/model.3do
                   ${runner} ${folder}/${top}/bin/trimshift)
    elseif(kind STREQUAL "deb")
        file(REMOVE_RECURSE ${folder})
        execute_process(COMMAND ${DPKG_DEB} -x ${packed}/${file} ${folder} COMMAND_ERROR_IS_FATAL ANY)
        try_sample(${file} "usr/bin/trimshift" lf ${folder} ${folder}/usr/share/doc/trimshift/sample/model.3do
                   ${runner} ${folder}/usr/bin/trimshift)
    elseif(kind STREQUAL "zip")
        try_unpacked(${file} ${folder})
        string(REGEX REPLACE "[.]zip$" "" top ${file})
        # wine in a prefix of its own, made quietly before the run.
        set(ENV{WINEPREFIX} ${folder}/wine)
        set(ENV{WINEDEBUG} -all)
        execute_process(COMMAND wineboot -i OUTPUT_QUIET ERROR_QUIET TIMEOUT 300)
        try_sample(${file} "trimshift.exe" crlf ${folder} ${folder}/${top}/sample/model.3do
                   ${runner} ${folder}/${top}/trimshift.exe)
        execute_process(COMMAND wineserver -k OUTPUT_QUIET ERROR_QUIET)
        unset(ENV{WINEPREFIX})
    elseif(kind STREQUAL "web")
        if(NOT TRIMSHIFT_TRY_NODE)
            set(${result} "no node here to run the page's engine with" PARENT_SCOPE)
            return()
        endif()
        try_unpacked(${file} ${folder})
        string(REGEX REPLACE "[.]zip$" "" top ${file})
        try_sample(${file} "the page's engine, under Node" lf ${folder} ${folder}/${top}/sample/model.3do
                   ${TRIMSHIFT_TRY_NODE} ${SOURCE}/packaging/try-page.js ${folder}/${top}/trimshift.js)
    elseif(kind STREQUAL "npm")
        if(NOT TRIMSHIFT_TRY_NODE OR NOT TRIMSHIFT_TRY_NPM)
            set(${result} "no node and npm here" PARENT_SCOPE)
            return()
        endif()
        # The command as `npm install -g --prefix` installs it, and the
        # library as `npm install` puts it in a project, by require and by
        # import; offline, with a cache of its own.
        file(REMOVE_RECURSE ${folder})
        file(MAKE_DIRECTORY ${folder}/project)
        set(npm ${TRIMSHIFT_TRY_NPM} --offline --cache ${folder}/npm-cache --no-audit --no-fund --loglevel=error)
        execute_process(COMMAND ${npm} install -g --prefix ${folder}/prefix ${packed}/${file}
                        OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 300)
        if(NOT status STREQUAL "0")
            try_failed(${file} "npm install -g: ${errors}")
        endif()
        if(NOT EXISTS ${folder}/prefix/share/man/man1/trimshift.1)
            try_failed(${file} "npm install -g put no manual in share/man/man1")
        endif()
        set(installed ${folder}/prefix/lib/node_modules/trimshift)
        try_sample(${file} "the command" lf ${folder} ${installed}/sample/model.3do ${folder}/prefix/bin/trimshift)
        execute_process(COMMAND ${npm} install ${packed}/${file} WORKING_DIRECTORY ${folder}/project
                        OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 300)
        if(NOT status STREQUAL "0")
            try_failed(${file} "npm install: ${errors}")
        endif()
        # The library's report and message as the command prints them, its
        # status as the command's (scripts without a semicolon, which would
        # split a CMake argument).
        set(report "process.stdout.write(r.stdout), process.stderr.write(r.stderr), process.exitCode = r.status & 255")
        set(args "...process.argv.slice(1, 3), 10, -2.5, 0.125")
        try_sample(${file} "the library, by require" lf ${folder}/project ${installed}/sample/model.3do
                   ${TRIMSHIFT_TRY_NODE} -e "require('trimshift').run(${args}).then((r) => { ${report} })")
        try_sample(${file} "the library, by import" lf ${folder}/project ${installed}/sample/model.3do
                   ${TRIMSHIFT_TRY_NODE} --input-type=module -e
                   "import {run} from 'trimshift'\nconst r = await run(${args})\n${report}\n")
    else()
        try_failed(${file} "no trial for a package of the kind ${kind}")
    endif()
endfunction()
