// The tool, compiled from its C++ sources by Emscripten. Everything from here
// to the matching end in api.js is the body of one function, so that the
// page can hand the very same code to a Web Worker as text: a page opened as
// a file may not load a worker's script from a file, but it may start one
// from text it already holds.
function trimshiftEngine() {
