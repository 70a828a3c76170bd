# The release's packages, from the table of machines (cmake/machines.cmake):
# TRIMSHIFT_PACKAGES, each KIND:MACHINE, in the order cmake/release.cmake
# builds them, names each for the machine its build states
# (cmake/machine.cmake), and lists them in dist/MANIFEST and
# dist/SHA256SUMS. The kinds:
#   tgz  the static Linux tool, unpacked anywhere: trimshift-VERSION-linux-MACHINE.tar.gz
#   deb  the Debian package: trimshift_VERSION_DEBIANMACHINE.deb
#   zip  the Windows exe and its papers: trimshift-VERSION-windows-MACHINE.zip
#   web  the page and the tool's script, for any browser: trimshift-VERSION-web.zip
#   npm  the command and library for Node, packed by npm: trimshift-VERSION.tgz
# This machine's own come first, built with its own compilers; the others
# with their toolchains.
include(${CMAKE_CURRENT_LIST_DIR}/machines.cmake)
function(trimshift_packages processor out)
    trimshift_machine_of(${processor} native)
    trimshift_machine_names(names)
    if(native)
        list(REMOVE_ITEM names ${native})
        list(PREPEND names ${native})
    endif()
    set(packages "")
    foreach(name IN LISTS names)
        trimshift_machine(${name} m)
        foreach(kind IN LISTS m_packages)
            list(APPEND packages ${kind}:${name})
        endforeach()
    endforeach()
    set(${out} ${packages} PARENT_SCOPE)
endfunction()
