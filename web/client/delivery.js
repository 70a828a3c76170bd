// A run's result as Trimshift.run hands it to the caller, made from the
// result a worker posts (its records as their values, a small output as
// its bytes alone, where options.bytes asked for them).
//
// Its records are made from their values the first time they are asked
// for; a small output's Blob is made from a copy of its own the first time
// it is asked for, so that a caller who wants only the bytes never waits
// for one, and one who changes them does not change it. A batch of many
// models keeps its results in little memory so.
import {recordsOf} from "../shared/result.js";

// What a posted result carries for the run alone, never handed on.
const kOwn = ["id", "values", "output", "bytes", "stored"];

const kept = new WeakMap(); // result -> {values, records, own, bytes, blob}

function Result(posted) {
    const k = {values: posted.values, records: null, own: posted.bytes && new Uint8Array(posted.bytes),
               bytes: null, blob: posted.output};
    for (const name in posted) {
        if (kOwn.indexOf(name) < 0) this[name] = posted[name];
    }
    kept.set(this, k);
}
Object.defineProperty(Result.prototype, "records", {enumerable: true, get: function () {
    const k = kept.get(this);
    return k.records || (k.records = recordsOf(k.values));
}});
Object.defineProperty(Result.prototype, "bytes", {enumerable: true, get: function () {
    const k = kept.get(this);
    return k.own ? k.bytes || (k.bytes = k.own.slice()) : null;
}});
Object.defineProperty(Result.prototype, "output", {enumerable: true, get: function () {
    const k = kept.get(this);
    if (!k.blob && k.own) k.blob = new Blob([k.own], {type: "application/octet-stream"});
    return k.blob;
}});

// The result of Trimshift.run, from the result a worker posted.
export function resultFor(posted) {
    return new Result(posted);
}
