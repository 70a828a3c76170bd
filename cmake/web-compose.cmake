# Joins the browser build's scripts, with esbuild, from the ES modules of
# web/, once the engine is linked:
#
#   cmake -DNODE=node -DESBUILD=esbuild -DSOURCE=. -DENGINE=build-web -DGEN=build-web/gen -DOUT=build-web/web
#         -P web-compose.cmake
#
# First tools/check-scope: every module declares or imports what it uses
# of the others, so that a missing import fails here, not in a browser.
# Then, each a classic script, so that the page also works when opened as
# a file, where no module script runs:
#
#   GEN/trimshift-worker.txt  the worker's script: engine/worker.js with the
#                             engine (ENGINE/trimshift-engine.js) and its
#                             WebAssembly (.wasm) inside, as bytes
#   OUT/trimshift.js          client/trimshift.js, which gives the global
#                             Trimshift, the worker's script inside it as text, from which
#                             each worker is started (a page opened as a file
#                             may not start one from a file)
#   OUT/page.js               page/main.js, the sample model inside it
#
# with index.html and trimshift.d.ts beside them. esbuild's warnings fail
# the build as its errors do. esbuild names each module by its path from
# the tree's top where it puts it in a script; a file of the build is named
# build/NAME, wherever the build is, so that a page built in another folder
# (the release's, the web preset's) is the same bytes. Each bundle's metafile (GEN/NAME.json) says
# which modules it holds, by their paths in the tree, for
# web/bundles.test.js.
# A bundle of `entry` as `out`, its bare imports found in the folder `paths`.
function(bundle entry out name paths)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "NODE_PATH=${paths}" -- ${ESBUILD} ${SOURCE}/web/${entry}
                            --bundle --format=iife --target=es2020 --charset=utf8 --log-level=warning
                            --metafile=${GEN}/${name}.json --outfile=${out}.part ${ARGN}
                    WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status ERROR_VARIABLE said)
    if(NOT status EQUAL 0 OR NOT said STREQUAL "")
        message(FATAL_ERROR "web: esbuild, ${entry}:\n${said}")
    endif()
    file(READ ${out}.part text)
    file(RELATIVE_PATH build ${SOURCE} ${ENGINE})
    string(REPLACE "// ${build}/" "// build/" text "${text}")
    string(REPLACE "\"${build}/" "\"build/" text "${text}")
    file(WRITE ${out}.part "${text}")
    file(RENAME ${out}.part ${out})
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs -- ${NODE} ${SOURCE}/tools/check-scope
                        ${SOURCE}/web ${SOURCE}/node
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "web: tools/check-scope found the modules above wanting")
endif()
file(MAKE_DIRECTORY ${GEN} ${OUT})
bundle(engine/worker.js ${GEN}/trimshift-worker.txt worker ${ENGINE} --loader:.wasm=binary)
bundle(client/trimshift.js ${OUT}/trimshift.js client ${GEN} --loader:.txt=text)
bundle(page/main.js ${OUT}/page.js page "" --loader:.3do=binary)
file(COPY_FILE ${SOURCE}/web/page/index.html ${OUT}/index.html)
file(COPY_FILE ${SOURCE}/web/client/trimshift.d.ts ${OUT}/trimshift.d.ts)
