# Writes OUT, the script the page loads first: web/api.js and
# web/crc32.js, then the engine (ENGINE, the tool as Emscripten compiled
# it, and WASM, its WebAssembly, as base64 text) and web/worker.js inside
# one function, trimshiftWorkerScope. The page never calls that function: Trimshift.run
# hands its source to each new worker as the worker's script, since a page
# opened as a file may not start a worker from a file.
file(READ ${WEB}/api.js api)
file(READ ${WEB}/crc32.js crc32)
file(READ ${ENGINE} engine)
file(READ ${WEB}/worker.js worker)
execute_process(COMMAND ${PYTHON} -c "import base64, sys; print(base64.b64encode(open(sys.argv[1], 'rb').read()).decode(), end='')" ${WASM}
                OUTPUT_VARIABLE wasm COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${OUT}.part "${api}
${crc32}
// The worker's script: the engine, then web/worker.js.
function trimshiftWorkerScope() {
var trimshiftWasm = \"${wasm}\";
${engine}
${worker}
}
")
file(RENAME ${OUT}.part ${OUT})
