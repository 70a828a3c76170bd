# Puts the browser build's two scripts together, as the page loads them:
#
#   cmake -DENGINE=... -DWASM=... -DPYTHON=... -DWEB=web -DOUT=build-web/web -DBUNDLES=web-bundles.cmake \
#         -DSAMPLE=... -P web-compose.cmake
#
# The bundles' scripts are BUNDLES's lists (cmake/web-bundles.cmake).
#
# OUT/trimshift.js: the client's scripts (Trimshift.run and what it uses),
# then, inside one function, trimshiftWorkerScope, the engine (ENGINE, the
# tool as Emscripten compiled it, and WASM, its WebAssembly, as base64
# text) and the worker's scripts. The page never calls that function:
# Trimshift.run hands its source to each new worker as its script, since
# a page opened as a file may not start a worker from a file.
#
# OUT/page.js: the page's scripts.
#
# OUT/sample.js: the sample model (SAMPLE) as base64 text, for the page to
# offer on its first screen: a page opened as a file may read no other
# file of its folder.
function(joined out)
    set(text "")
    foreach(file IN LISTS ARGN)
        file(READ ${WEB}/${file} part)
        string(APPEND text "${part}")
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

include(${BUNDLES})
joined(client ${TRIMSHIFT_BUNDLE_CLIENT})
joined(worker ${TRIMSHIFT_BUNDLE_WORKER})
file(READ ${ENGINE} engine)
execute_process(COMMAND ${PYTHON} -c "import base64, sys; print(base64.b64encode(open(sys.argv[1], 'rb').read()).decode(), end='')" ${WASM}
                OUTPUT_VARIABLE wasm COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${OUT}/trimshift.js.part "${client}
// The worker's script: the engine, then the scripts of the worker.
function trimshiftWorkerScope() {
var trimshiftWasm = \"${wasm}\";
${engine}
${worker}
}
")
file(RENAME ${OUT}/trimshift.js.part ${OUT}/trimshift.js)

joined(page ${TRIMSHIFT_BUNDLE_PAGE})
file(WRITE ${OUT}/page.js.part "${page}")
file(RENAME ${OUT}/page.js.part ${OUT}/page.js)

get_filename_component(sample_name ${SAMPLE} NAME)
execute_process(COMMAND ${PYTHON} -c "import base64, sys; print(base64.b64encode(open(sys.argv[1], 'rb').read()).decode(), end='')" ${SAMPLE}
                OUTPUT_VARIABLE sample COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${OUT}/sample.js.part "// The sample model that ships with the tool, for the page to offer.
var TrimshiftSample = {name: \"${sample_name}\", base64: \"${sample}\"};
")
file(RENAME ${OUT}/sample.js.part ${OUT}/sample.js)
