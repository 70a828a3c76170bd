# The commit's time, which every time stamp of a release is: sets `var` to
# SOURCE_DATE_EPOCH where that is set, else to the time of the last commit
# of the git checkout at `source`, else (a source tree without git) to "".
function(trimshift_source_date_epoch source var)
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
    if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
        execute_process(COMMAND git -C ${source} log -1 --format=%ct RESULT_VARIABLE rc
                        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(NOT rc EQUAL 0)
            set(epoch "")
        endif()
    endif()
    if(NOT epoch MATCHES "^[0-9]+$")
        set(epoch "")
    endif()
    set(${var} "${epoch}" PARENT_SCOPE)
endfunction()
