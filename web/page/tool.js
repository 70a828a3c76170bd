// The tool as the page reaches it: Trimshift, the one global of
// trimshift.js, which the page loads before its own script. Asked for
// where it is used, so that a module of the page may be loaded (under
// Node, in its tests) without it.
export function tool() {
    return globalThis.Trimshift;
}
