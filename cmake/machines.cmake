# The machines Trimshift is built for, as cmake/machines.json declares
# them (what each field is, is said there), for the toolchains, the
# release's packages and its manifest.
#
#   trimshift_machine(NAME PREFIX)        PREFIX_FIELD for each field of the machine NAME
#   trimshift_machine_names(OUT)          the names, in the table's order
#   trimshift_machine_of(PROCESSOR OUT)   the Linux machine that uname -m calls so, or ""
set(trimshift_machines_json_file ${CMAKE_CURRENT_LIST_DIR}/machines.json)
file(READ ${trimshift_machines_json_file} trimshift_machines_json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${trimshift_machines_json_file})
set(trimshift_machine_fields name processors triplet debian emulator packages needs kind)

# The value of a field as a CMake list: "" for null or none.
function(trimshift_machine_field i field out)
    string(JSON type TYPE "${trimshift_machines_json}" machines ${i} ${field})
    set(value "")
    if(type STREQUAL "ARRAY")
        string(JSON count LENGTH "${trimshift_machines_json}" machines ${i} ${field})
        if(count GREATER 0)
            math(EXPR last "${count} - 1")
            foreach(k RANGE ${last})
                string(JSON item GET "${trimshift_machines_json}" machines ${i} ${field} ${k})
                list(APPEND value ${item})
            endforeach()
        endif()
    elseif(type STREQUAL "STRING")
        string(JSON value GET "${trimshift_machines_json}" machines ${i} ${field})
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(trimshift_machine_names out)
    string(JSON count LENGTH "${trimshift_machines_json}" machines)
    math(EXPR last "${count} - 1")
    set(names "")
    foreach(i RANGE ${last})
        string(JSON name GET "${trimshift_machines_json}" machines ${i} name)
        list(APPEND names ${name})
    endforeach()
    set(${out} ${names} PARENT_SCOPE)
endfunction()

# Sets PREFIX_FIELD for each field of the machine `name`. A name not in the
# table is an error.
function(trimshift_machine name prefix)
    trimshift_machine_names(names)
    list(FIND names ${name} i)
    if(i EQUAL -1)
        message(FATAL_ERROR "machines: no machine ${name} in cmake/machines.json")
    endif()
    foreach(field IN LISTS trimshift_machine_fields)
        trimshift_machine_field(${i} ${field} value)
        set(${prefix}_${field} "${value}" PARENT_SCOPE)
    endforeach()
endfunction()

# The Linux machine that `uname -m` or CMAKE_SYSTEM_PROCESSOR calls
# `processor`, or "" for none of the table's.
function(trimshift_machine_of processor out)
    set(${out} "" PARENT_SCOPE)
    trimshift_machine_names(names)
    foreach(name IN LISTS names)
        trimshift_machine(${name} m)
        if(m_kind STREQUAL "linux" AND processor IN_LIST m_processors)
            set(${out} ${name} PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()
