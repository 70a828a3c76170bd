# The browser build's targets, for a build with Emscripten
# (cmake/toolchains/emscripten.cmake): the same main and sources, in
# web/trimshift.js beside the page.
#
# The engine is a factory of instances (cmake/engine.cmake), linked as
# trimshift-engine.js and its .wasm; Trimshift.run (web/client/) starts
# Web Workers, each of which compiles it once and runs one model after
# another on an instance of its own (web/engine/worker.js), its files the
# worker's own (web/engine/modelfs.js). The `page` target joins the ES
# modules of web/ into the page's scripts with esbuild
# (cmake/web-compose.cmake), the engine and its WebAssembly inside.
#
# The tool reads its model synchronously, but a worker has the model's
# bytes only as they arrive, a window at a time, from the File or from the
# page: Asyncify lets the run sleep inside read() until the window it asks
# for arrives. Only the calls on the way to read() are rewritten for it.
set(web ${PROJECT_SOURCE_DIR}/web)
include(${PROJECT_SOURCE_DIR}/cmake/engine.cmake)
set_target_properties(trimshift PROPERTIES OUTPUT_NAME trimshift-engine SUFFIX .js)
target_sources(trimshift PRIVATE src/engine/engine_exports.cpp)
trimshift_engine(trimshift FACTORY TrimshiftModule SLEEPS OPTIONS -sENVIRONMENT=worker)

find_program(TRIMSHIFT_ESBUILD esbuild)
find_program(TRIMSHIFT_NODE node)
if(NOT TRIMSHIFT_ESBUILD OR NOT TRIMSHIFT_NODE)
    message(FATAL_ERROR "the browser build joins its scripts with esbuild, under Node "
                        "(Debian: apt-get install esbuild nodejs node-acorn node-eslint-scope)")
endif()
# The page's files (web/files.json), as the build and the web zip hold them.
file(READ ${web}/files.json files_json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${web}/files.json)
string(JSON count LENGTH "${files_json}" page)
math(EXPR last "${count} - 1")
set(TRIMSHIFT_WEB_PAGE "")
foreach(i RANGE ${last})
    string(JSON file GET "${files_json}" page ${i})
    list(APPEND TRIMSHIFT_WEB_PAGE ${PROJECT_BINARY_DIR}/web/${file})
endforeach()
file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS ${web}/*.js ${web}/*.json ${PROJECT_SOURCE_DIR}/node/*.js)
add_custom_command(OUTPUT ${TRIMSHIFT_WEB_PAGE}
    COMMAND ${CMAKE_COMMAND} -DNODE=${TRIMSHIFT_NODE} -DESBUILD=${TRIMSHIFT_ESBUILD} -DSOURCE=${PROJECT_SOURCE_DIR}
            -DENGINE=$<TARGET_FILE_DIR:trimshift> -DGEN=${PROJECT_BINARY_DIR}/gen -DOUT=${PROJECT_BINARY_DIR}/web
            -P ${PROJECT_SOURCE_DIR}/cmake/web-compose.cmake
    DEPENDS trimshift ${web_sources} ${web}/page/index.html ${web}/client/trimshift.d.ts
            ${PROJECT_SOURCE_DIR}/sample/model.3do ${PROJECT_SOURCE_DIR}/tools/check-scope
            ${PROJECT_SOURCE_DIR}/cmake/web-compose.cmake
    COMMENT "web/: the page and trimshift.js, the engine inside, joined by esbuild"
    VERBATIM)
add_custom_target(page ALL DEPENDS ${TRIMSHIFT_WEB_PAGE})
include(${PROJECT_SOURCE_DIR}/cmake/node.cmake)
