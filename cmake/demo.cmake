# The demo: the tool on the shipped sample, its report kept beside the
# output, and both compared with the shipped result, so that the demo
# itself says whether the build gives it.
#
#   cmake -DTOOL=build-demo/trimshift -DSAMPLE=sample -DOUT=build-demo -P demo.cmake
set(command ${TOOL} ${SAMPLE}/model.3do ${OUT}/model-shifted.3do 10 -2.5 0.125)
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE errors)
file(WRITE ${OUT}/model-shifted.txt "${report}")
message("trimshift sample/model.3do build-demo/model-shifted.3do 10 -2.5 0.125")
message("${report}${errors}")
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "demo: the tool ended with status ${status}")
endif()
foreach(file model-shifted.3do model-shifted.txt)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${file} ${SAMPLE}/${file}
                    RESULT_VARIABLE differs)
    if(differs)
        message(FATAL_ERROR "demo: build-demo/${file} differs from sample/${file}")
    endif()
endforeach()
message("demo: build-demo/model-shifted.3do is byte for byte sample/model-shifted.3do, "
        "and the report above is sample/model-shifted.txt")
