// A run's result as Trimshift.run hands it to the caller, from the result
// a worker posts (its records as their values, a small output as its bytes
// alone, where options.bytes asked for them).
//
//   TrimshiftDelivery.result(posted) -> the result of Trimshift.run (api.js)
//
// Its records are made from their values the first time they are asked
// for; a small output's Blob is made from a copy of its own the first time
// it is asked for, so that a caller who wants only the bytes never waits
// for one, and one who changes them does not change it. A batch of many
// models keeps its results in little memory so.
/* global TrimshiftResult */
var TrimshiftDelivery = (function () {
    "use strict";

    // What a posted result carries for the run alone, never handed on.
    var kOwn = ["id", "values", "output", "bytes", "stored"];

    var kept = new WeakMap(); // result -> {values, records, own, bytes, blob}

    function Result(posted) {
        var k = {values: posted.values, records: null, own: posted.bytes && new Uint8Array(posted.bytes),
                 bytes: null, blob: posted.output};
        for (var name in posted) {
            if (kOwn.indexOf(name) < 0) this[name] = posted[name];
        }
        kept.set(this, k);
    }
    Object.defineProperty(Result.prototype, "records", {enumerable: true, get: function () {
        var k = kept.get(this);
        return k.records || (k.records = TrimshiftResult.records(k.values));
    }});
    Object.defineProperty(Result.prototype, "bytes", {enumerable: true, get: function () {
        var k = kept.get(this);
        return k.own ? k.bytes || (k.bytes = k.own.slice()) : null;
    }});
    Object.defineProperty(Result.prototype, "output", {enumerable: true, get: function () {
        var k = kept.get(this);
        if (!k.blob && k.own) k.blob = new Blob([k.own], {type: "application/octet-stream"});
        return k.blob;
    }});

    function result(posted) {
        return new Result(posted);
    }

    return {result: result};
})();
if (typeof module === "object") module.exports = TrimshiftDelivery;
