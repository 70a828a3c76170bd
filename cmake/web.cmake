# The browser build's targets, for a build with Emscripten
# (cmake/toolchains/emscripten.cmake): the same main and sources, in
# web/trimshift.js beside the page.
#
# One script, the WebAssembly inside it as text, so that the page also
# works when opened as a file, where a separate .wasm cannot be fetched.
# The engine is a factory that gives a fresh instance for each run, which
# Trimshift.run (web/client/api.js) starts in a Web Worker on files of the
# worker's own (web/engine/). cmake/web-compose.cmake puts the scripts
# together, and the page's own into page.js.
#
# The tool reads its model synchronously, but some browsers let the worker
# have the model only as messages from the page: Asyncify lets the run
# sleep inside read() until the bytes it asks for arrive. Only the calls
# on the way to read() are rewritten for it.
#
# An instance's memory starts at 1 MiB: the tool's buffer, its stack and
# what the C library allocates, all a run needs whatever the model's size.
# A worker keeps one instance and runs one model after another on it
# (web/engine/worker.js).
set(web ${PROJECT_SOURCE_DIR}/web)
find_package(Python3 REQUIRED COMPONENTS Interpreter) # Emscripten's own driver needs it too
set_target_properties(trimshift PROPERTIES OUTPUT_NAME trimshift-engine SUFFIX .js)
target_sources(trimshift PRIVATE src/engine_exports.cpp)
# What a run's result reads from the engine (web/shared/result.js), in
# the browser and in Node alike.
set(TRIMSHIFT_RESULT_EXPORTS _trimshift_message,_trimshift_records,_trimshift_values)
set(TRIMSHIFT_ENGINE_EXPORTS
    _main,_fflush,_malloc,_free,${TRIMSHIFT_RESULT_EXPORTS},_trimshift_read_offset,_trimshift_crc32)
target_link_options(trimshift PRIVATE
    -sMODULARIZE=1 -sEXPORT_NAME=TrimshiftModule -sINVOKE_RUN=0
    -sASYNCIFY=1 -sASYNCIFY_IMPORTS=wasi_snapshot_preview1.fd_read
    -sEXPORTED_FUNCTIONS=${TRIMSHIFT_ENGINE_EXPORTS}
    -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString,FS,Asyncify
    -sINITIAL_MEMORY=1MB -sTOTAL_STACK=128KB -sALLOW_MEMORY_GROWTH=1
    -sENVIRONMENT=worker)
# The page's scripts, in the order page.js holds them: each may use those
# before it.
set(TRIMSHIFT_WEB_SCRIPTS format.js outcome.js names.js report.js zip.js views.js table.js storage.js page.js)
list(TRANSFORM TRIMSHIFT_WEB_SCRIPTS PREPEND ${web}/page/ OUTPUT_VARIABLE page_scripts)
file(GLOB engine_scripts CONFIGURE_DEPENDS ${web}/shared/*.js ${web}/client/*.js ${web}/engine/*.js)
list(JOIN TRIMSHIFT_WEB_SCRIPTS "," scripts)
add_custom_command(TARGET trimshift POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DENGINE=$<TARGET_FILE:trimshift>
            -DWASM=$<TARGET_FILE_DIR:trimshift>/trimshift-engine.wasm -DPYTHON=${Python3_EXECUTABLE}
            -DWEB=${web} -DOUT=${PROJECT_BINARY_DIR}/web -DSCRIPTS=${scripts}
            -DSAMPLE=${PROJECT_SOURCE_DIR}/sample/model.3do
            -P ${PROJECT_SOURCE_DIR}/cmake/web-compose.cmake
    COMMENT "web/trimshift.js, web/page.js and web/sample.js: the engine with its client and worker, the page's scripts, the sample"
    VERBATIM)
set_property(TARGET trimshift APPEND PROPERTY LINK_DEPENDS ${engine_scripts} ${page_scripts}
             ${PROJECT_SOURCE_DIR}/sample/model.3do)
# The page beside its scripts, as the build and the web zip hold them.
set(TRIMSHIFT_WEB_PAGE index.html page.js sample.js trimshift.js)
configure_file(${web}/page/index.html ${PROJECT_BINARY_DIR}/web/index.html COPYONLY)
include(${PROJECT_SOURCE_DIR}/cmake/node.cmake)
