# Puts the npm package together and packs it:
#
#   cmake -DBUILD=build-web -DSOURCE=. -DOUT=build-web/node -DVERSION=... -DNPM=npm -DESBUILD=esbuild
#         -P node-package.cmake
#
# OUT/package/ holds the files node/files.json lists, each made as it says:
# a bundle is the module of node/ with what it imports (web/shared/ by its
# path in the tree), joined by esbuild into one CommonJS file for Node 18,
# the engine (lib/engine.js) left to be required beside it. Every file has
# a mode of its own (the command 0755, the rest 0644) whatever the umask;
# each bundle's metafile, OUT/NAME.json, says which modules it holds;
# `npm pack` writes OUT/trimshift-VERSION.tgz from it, every entry with
# npm's own fixed time, so that one commit packs the same bytes anywhere.
if(NOT NPM)
    message(FATAL_ERROR "node package: needs npm (Debian: apt-get install npm)")
endif()
set(root ${OUT}/package)
file(REMOVE_RECURSE ${root})
file(READ ${SOURCE}/node/files.json json)
string(JSON count LENGTH "${json}" files)
math(EXPR last "${count} - 1")
set(executables "")
foreach(i RANGE ${last})
    string(JSON to GET "${json}" files ${i} path)
    string(JSON from GET "${json}" files ${i} from)
    string(JSON how GET "${json}" files ${i} how)
    string(JSON mode ERROR_VARIABLE none GET "${json}" files ${i} mode)
    if(mode STREQUAL "0755")
        list(APPEND executables ${root}/${to})
    endif()
    get_filename_component(folder ${root}/${to} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    if(how STREQUAL "engine" OR how STREQUAL "manual")
        file(COPY_FILE ${BUILD}/${from} ${root}/${to})
    elseif(how STREQUAL "configure")
        configure_file(${SOURCE}/${from} ${root}/${to} @ONLY)
    elseif(how STREQUAL "bundle")
        get_filename_component(name ${to} NAME_WE)
        # import.meta.url, where a module seeks the files beside it, is the
        # bundle's own file's URL (node/cjs-url.js).
        execute_process(COMMAND ${ESBUILD} ${SOURCE}/${from} --bundle --platform=node --format=cjs --target=node18
                                --charset=utf8 --log-level=warning --external:./engine.js
                                --define:import.meta.url=importMetaUrl --inject:${SOURCE}/node/cjs-url.js
                                --outfile=${root}/${to} --metafile=${OUT}/${name}.json
                        WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status ERROR_VARIABLE said)
        if(NOT status EQUAL 0 OR NOT said STREQUAL "")
            message(FATAL_ERROR "node package: esbuild, ${from}:\n${said}")
        endif()
    elseif(how STREQUAL "copy")
        file(COPY_FILE ${SOURCE}/${from} ${root}/${to})
    else()
        message(FATAL_ERROR "node package: ${to}: no way to make a file `${how}`")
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
foreach(file IN LISTS executables)
    file(CHMOD ${file} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
         WORLD_EXECUTE)
endforeach()
file(REMOVE ${OUT}/trimshift-${VERSION}.tgz)
# npm's own cache in the build, never the user's; nothing fetched, no
# script run.
execute_process(COMMAND ${NPM} pack ${root} --pack-destination ${OUT} --offline --ignore-scripts
                        --cache ${OUT}/npm-cache --loglevel=error --no-fund --no-audit
                OUTPUT_QUIET WORKING_DIRECTORY ${OUT} COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS ${OUT}/trimshift-${VERSION}.tgz)
    message(FATAL_ERROR "node package: npm pack wrote no ${OUT}/trimshift-${VERSION}.tgz")
endif()
