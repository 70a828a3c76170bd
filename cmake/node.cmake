# The engine for Node, built beside the browser's by Emscripten: the same
# main and sources, its file layer Node's own `fs` (src/os/fileio_node.cpp
# and the calls of src/os/fileio_node.js), so that a model of any size is
# read and written a buffer at a time, as the native tool does. One
# script, its WebAssembly inside it, compiled when the script is loaded; a
# factory of instances (cmake/engine.cmake), one of which node/instance.js
# keeps and runs one model after another on.
#
# `cmake --build build-web --target node_package` puts the npm package
# together in build-web/node/ from node/files.json (cmake/node-package.cmake)
# and packs it there: trimshift-VERSION.tgz.
add_executable(trimshift-node src/core/main.cpp src/os/main_posix.cpp src/engine/engine_exports.cpp ${TRIMSHIFT_SOURCES}
               src/os/fileio_node.cpp src/os/console_posix.cpp)
target_include_directories(trimshift-node PRIVATE src/core src/os)
target_link_libraries(trimshift-node PRIVATE trimshift_warnings)
set_target_properties(trimshift-node PROPERTIES OUTPUT_NAME trimshift-node-engine SUFFIX .js)
trimshift_engine(trimshift-node FACTORY TrimshiftNodeEngine OPTIONS
    -sENVIRONMENT=node -sSINGLE_FILE=1 -sWASM_ASYNC_COMPILATION=0 -sFORCE_FILESYSTEM=1
    -sNODEJS_CATCH_EXIT=0 -sNODEJS_CATCH_REJECTION=0
    --js-library ${PROJECT_SOURCE_DIR}/src/os/fileio_node.js)
set_property(TARGET trimshift-node APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/os/fileio_node.js)

find_program(TRIMSHIFT_NPM npm)
# What the package is made from: the files node/files.json names, and the
# modules of node/ and web/shared/ that its bundles take in.
file(READ ${PROJECT_SOURCE_DIR}/node/files.json node_files_json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/node/files.json)
string(JSON count LENGTH "${node_files_json}" files)
math(EXPR last "${count} - 1")
set(node_inputs "")
foreach(i RANGE ${last})
    string(JSON how GET "${node_files_json}" files ${i} how)
    string(JSON from GET "${node_files_json}" files ${i} from)
    if(how STREQUAL "engine" OR how STREQUAL "manual")
        list(APPEND node_inputs ${PROJECT_BINARY_DIR}/${from})
    else()
        list(APPEND node_inputs ${PROJECT_SOURCE_DIR}/${from})
    endif()
endforeach()
file(GLOB node_modules CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/node/*.js ${PROJECT_SOURCE_DIR}/web/shared/*.js)
set(TRIMSHIFT_NODE_PACKAGE ${PROJECT_BINARY_DIR}/node/trimshift-${PROJECT_VERSION}.tgz)
add_custom_command(OUTPUT ${TRIMSHIFT_NODE_PACKAGE}
    COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DSOURCE=${PROJECT_SOURCE_DIR}
            -DOUT=${PROJECT_BINARY_DIR}/node -DVERSION=${PROJECT_VERSION} -DNPM=${TRIMSHIFT_NPM}
            -DESBUILD=${TRIMSHIFT_ESBUILD} -P ${PROJECT_SOURCE_DIR}/cmake/node-package.cmake
    DEPENDS trimshift-node page ${node_inputs} ${node_modules} ${PROJECT_SOURCE_DIR}/node/files.json
            ${PROJECT_SOURCE_DIR}/cmake/node-package.cmake
    COMMENT "node/trimshift-${PROJECT_VERSION}.tgz: the npm package"
    VERBATIM)
add_custom_target(node_package DEPENDS ${TRIMSHIFT_NODE_PACKAGE})
