# The browser build's targets, for a build with Emscripten
# (cmake/toolchains/emscripten.cmake): the same main and sources, in
# web/trimshift.js beside the page.
#
# One script, the WebAssembly inside it as text, so that the page also
# works when opened as a file, where a separate .wasm cannot be fetched.
# The engine is a factory of instances (cmake/engine.cmake); Trimshift.run
# (web/client/api.js) starts Web Workers, each of which compiles it once
# and runs one model after another on an instance of its own
# (web/engine/worker.js), its files the worker's own (web/engine/modelfs.js).
# cmake/web-compose.cmake puts the scripts together, and the page's own
# into page.js.
#
# The tool reads its model synchronously, but a worker has the model's
# bytes only as they arrive, a window at a time, from the File or from the
# page: Asyncify lets the run sleep inside read() until the window it asks
# for arrives. Only the calls on the way to read() are rewritten for it.
set(web ${PROJECT_SOURCE_DIR}/web)
include(${PROJECT_SOURCE_DIR}/cmake/engine.cmake)
find_package(Python3 REQUIRED COMPONENTS Interpreter) # Emscripten's own driver needs it too
set_target_properties(trimshift PROPERTIES OUTPUT_NAME trimshift-engine SUFFIX .js)
target_sources(trimshift PRIVATE src/engine/engine_exports.cpp)
trimshift_engine(trimshift FACTORY TrimshiftModule SLEEPS OPTIONS -sENVIRONMENT=worker)
# The scripts of each bundle (cmake/web-bundles.cmake), which the build
# puts together (cmake/web-compose.cmake) after the engine is linked.
include(${PROJECT_SOURCE_DIR}/cmake/web-bundles.cmake)
set(web_scripts ${TRIMSHIFT_BUNDLE_CLIENT} ${TRIMSHIFT_BUNDLE_WORKER} ${TRIMSHIFT_BUNDLE_PAGE})
list(REMOVE_DUPLICATES web_scripts)
list(TRANSFORM web_scripts PREPEND ${web}/)
add_custom_command(TARGET trimshift POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DENGINE=$<TARGET_FILE:trimshift>
            -DWASM=$<TARGET_FILE_DIR:trimshift>/trimshift-engine.wasm -DPYTHON=${Python3_EXECUTABLE}
            -DWEB=${web} -DOUT=${PROJECT_BINARY_DIR}/web -DBUNDLES=${PROJECT_SOURCE_DIR}/cmake/web-bundles.cmake
            -DSAMPLE=${PROJECT_SOURCE_DIR}/sample/model.3do
            -P ${PROJECT_SOURCE_DIR}/cmake/web-compose.cmake
    COMMENT "web/trimshift.js, web/page.js and web/sample.js: the engine with its client and worker, the page's scripts, the sample"
    VERBATIM)
set_property(TARGET trimshift APPEND PROPERTY LINK_DEPENDS ${web_scripts} ${PROJECT_SOURCE_DIR}/cmake/web-bundles.cmake
             ${PROJECT_SOURCE_DIR}/sample/model.3do)
# The page beside its scripts, as the build and the web zip hold them.
set(TRIMSHIFT_WEB_PAGE index.html page.js sample.js trimshift.js)
configure_file(${web}/page/index.html ${PROJECT_BINARY_DIR}/web/index.html COPYONLY)
include(${PROJECT_SOURCE_DIR}/cmake/node.cmake)
