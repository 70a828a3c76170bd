# The release's packages, the one list of them: each KIND:TOOLCHAIN, the
# toolchain a file of cmake/toolchains or "native" for this machine's own
# compilers. cmake/release.cmake builds them in this order, names each for
# the machine its build states (cmake/machine.cmake), and lists them in
# dist/MANIFEST and dist/SHA256SUMS. The kinds:
#   tgz  the static Linux tool, unpacked anywhere: trimshift-VERSION-linux-MACHINE.tar.gz
#   deb  the Debian package: trimshift_VERSION_DEBIANMACHINE.deb
#   zip  the Windows exe and its papers: trimshift-VERSION-windows-MACHINE.zip
#   web  the page and the tool's script, for any browser: trimshift-VERSION-web.zip
# An entry whose package an entry before it has made is left out: on an
# ARM machine its own build stands for the cross build.
set(TRIMSHIFT_PACKAGES
    tgz:native deb:native   # this machine: Debian 12 on x86-64 for the published release
    tgz:aarch64 deb:aarch64 # Raspberry Pi OS 64-bit, ARM servers
    tgz:armhf deb:armhf     # Raspberry Pi OS 32-bit
    zip:mingw-w64           # Windows x86-64
    web:emscripten)         # the browser
