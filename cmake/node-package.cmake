# Puts the npm package together and packs it:
#
#   cmake -DENGINE=... -DSOURCE=. -DOUT=build-web/node -DVERSION=... -DNPM=npm -P node-package.cmake
#
# OUT/package/ holds what the package holds, with modes of its own (the
# command 0755, the rest 0644) whatever the umask; `npm pack` writes
# OUT/trimshift-VERSION.tgz from it, every entry with npm's own fixed time,
# so that one commit packs the same bytes anywhere.
#
#   package.json          node/package.json.in, the version filled in
#   bin/trimshift.js      the command (node/cli.js)
#   lib/trimshift.js      the library, run() (node/trimshift.js); .mjs, its import form
#   lib/engine.js         the tool, compiled by Emscripten (ENGINE)
#   lib/result.js         a run's result as data (web/shared/result.js)
#   README.md             doc/node.md, the Node face's reference
#   LICENSE, sample/
if(NOT NPM)
    message(FATAL_ERROR "node package: needs npm (Debian: apt-get install npm)")
endif()
set(root ${OUT}/package)
file(REMOVE_RECURSE ${root})
file(MAKE_DIRECTORY ${root}/bin ${root}/lib ${root}/sample)
configure_file(${SOURCE}/node/package.json.in ${root}/package.json @ONLY)
function(place from to)
    file(COPY_FILE ${from} ${root}/${to})
endfunction()
place(${SOURCE}/node/cli.js bin/trimshift.js)
place(${SOURCE}/node/trimshift.js lib/trimshift.js)
place(${SOURCE}/node/trimshift.mjs lib/trimshift.mjs)
place(${ENGINE} lib/engine.js)
place(${SOURCE}/web/shared/result.js lib/result.js)
place(${SOURCE}/doc/node.md README.md)
place(${SOURCE}/LICENSE LICENSE)
foreach(file model.3do model-shifted.3do model-shifted.txt)
    place(${SOURCE}/sample/${file} sample/${file})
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
