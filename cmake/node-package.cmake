# Puts the npm package together and packs it:
#
#   cmake -DENGINE=... -DMANUAL=... -DSOURCE=. -DOUT=build-web/node -DVERSION=... -DNPM=npm -P node-package.cmake
#
# OUT/package/ holds what the package holds, with modes of its own (the
# command 0755, the rest 0644) whatever the umask; `npm pack` writes
# OUT/trimshift-VERSION.tgz from it, every entry with npm's own fixed time,
# so that one commit packs the same bytes anywhere.
#
# The package's files, each where it is in the package and what it is
# made from ("(engine)": ENGINE, the tool compiled by Emscripten;
# "(manual)": MANUAL, the build's manual, which npm links where man finds
# it): the one list of them, which packaging/check reads too.
set(TRIMSHIFT_NPM_FILES
    "package.json|node/package.json.in"
    "bin/trimshift.js|node/cli.js"
    "lib/trimshift.js|node/trimshift.js"
    "lib/trimshift.mjs|node/trimshift.mjs"
    "lib/instance.js|node/instance.js"
    "lib/worker.js|node/worker.js"
    "lib/engine.js|(engine)"
    "lib/errno.js|web/shared/errno.js"
    "lib/result.js|web/shared/result.js"
    "lib/run.js|web/shared/run.js"
    "man/trimshift.1|(manual)"
    "README.md|doc/node.md"
    "LICENSE|LICENSE"
    "sample/model.3do|sample/model.3do"
    "sample/model-shifted.3do|sample/model-shifted.3do"
    "sample/model-shifted.txt|sample/model-shifted.txt"
)
if(NOT NPM)
    message(FATAL_ERROR "node package: needs npm (Debian: apt-get install npm)")
endif()
set(root ${OUT}/package)
file(REMOVE_RECURSE ${root})
foreach(entry IN LISTS TRIMSHIFT_NPM_FILES)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 to)
    list(GET entry 1 from)
    get_filename_component(folder ${root}/${to} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    if(from STREQUAL "(engine)")
        file(COPY_FILE ${ENGINE} ${root}/${to})
    elseif(from STREQUAL "(manual)")
        file(COPY_FILE ${MANUAL} ${root}/${to})
    elseif(from MATCHES "[.]in$")
        configure_file(${SOURCE}/${from} ${root}/${to} @ONLY)
    else()
        file(COPY_FILE ${SOURCE}/${from} ${root}/${to})
    endif()
endforeach()
file(GLOB_RECURSE entries LIST_DIRECTORIES true ${root}/*)
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${entry})
        file(CHMOD ${entry} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
             WORLD_READ WORLD_EXECUTE)
    else()
        file(CHMOD ${entry} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
endforeach()
file(CHMOD ${root}/bin/trimshift.js PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(REMOVE ${OUT}/trimshift-${VERSION}.tgz)
# npm's own cache in the build, never the user's; nothing fetched, no
# script run.
execute_process(COMMAND ${NPM} pack ${root} --pack-destination ${OUT} --offline --ignore-scripts
                        --cache ${OUT}/npm-cache --loglevel=error --no-fund --no-audit
                OUTPUT_QUIET WORKING_DIRECTORY ${OUT} COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS ${OUT}/trimshift-${VERSION}.tgz)
    message(FATAL_ERROR "node package: npm pack wrote no ${OUT}/trimshift-${VERSION}.tgz")
endif()
