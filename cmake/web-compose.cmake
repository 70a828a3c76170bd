# Puts the browser build's two scripts together, as the page loads them:
#
#   cmake -DENGINE=... -DWASM=... -DPYTHON=... -DWEB=web -DOUT=build-web/web -P web-compose.cmake
#
# OUT/trimshift.js: the files of web/shared/ and web/client/api.js (the
# engine's client, Trimshift.run), then, inside one function,
# trimshiftWorkerScope, the engine (ENGINE, the tool as Emscripten
# compiled it, and WASM, its WebAssembly, as base64 text), web/shared/
# again and web/engine/'s scripts. The page never calls that function:
# Trimshift.run hands its source to each new worker as its script, since
# a page opened as a file may not start a worker from a file.
#
# OUT/page.js: the page's scripts, web/page/*.js, in the order of
# TRIMSHIFT_WEB_SCRIPTS (cmake/web.cmake passes it as SCRIPTS).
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

set(shared shared/limits.js shared/read.js shared/protocol.js shared/result.js shared/run.js)
joined(client ${shared} client/api.js)
joined(worker ${shared} engine/modelfs.js engine/worker.js)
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

string(REPLACE "," ";" SCRIPTS "${SCRIPTS}")
list(TRANSFORM SCRIPTS PREPEND page/)
joined(page ${SCRIPTS})
file(WRITE ${OUT}/page.js.part "${page}")
file(RENAME ${OUT}/page.js.part ${OUT}/page.js)

get_filename_component(sample_name ${SAMPLE} NAME)
execute_process(COMMAND ${PYTHON} -c "import base64, sys; print(base64.b64encode(open(sys.argv[1], 'rb').read()).decode(), end='')" ${SAMPLE}
                OUTPUT_VARIABLE sample COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${OUT}/sample.js.part "// The sample model that ships with the tool, for the page to offer.
var TrimshiftSample = {name: \"${sample_name}\", base64: \"${sample}\"};
")
file(RENAME ${OUT}/sample.js.part ${OUT}/sample.js)
