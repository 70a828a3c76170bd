// How a model's bytes are read, wherever they are read: in the engine's
// worker where the browser lets it read a Blob, on the page where it does
// not (Safari's engine, for a page opened as a file). And the name of a
// browser's error, as the page tells it.
var TrimshiftRead = (function () {
    "use strict";

    // The browser's own name for why it failed (NotReadableError, ...).
    function errorName(e) {
        return String(e && e.name ? e.name : e);
    }

    // The bytes of `length` bytes of the model from `at` on: {at, bytes}
    // (an ArrayBuffer), or {at, failure} with the browser's name for why
    // it could not read them.
    function window(model, at, length) {
        return model.slice(at, at + length).arrayBuffer().then(function (bytes) {
            return {at: at, bytes: bytes};
        }, function (e) {
            return {at: at, failure: errorName(e)};
        });
    }

    // Small models, each read whole: an ArrayBuffer for each, or null for
    // one that could not be read (its run reads it again, and tells why).
    // A browser reads many small Files as one Blob of them in about half
    // the time it takes to read them one by one; where that read fails,
    // each is read alone, so that a failure stays with its own model.
    function whole(model) {
        return model.arrayBuffer().catch(function () { return null; });
    }

    function wholes(models) {
        if (models.length === 1) return Promise.all([whole(models[0])]);
        return new Blob(models).arrayBuffer().then(function (all) {
            var at = 0;
            return models.map(function (m) {
                at += m.size;
                return all.slice(at - m.size, at);
            });
        }, function () {
            return Promise.all(models.map(whole));
        });
    }

    return {errorName: errorName, window: window, wholes: wholes};
})();
if (typeof module === "object") module.exports = TrimshiftRead;
