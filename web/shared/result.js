// A run's result as the engine gives it, wherever it runs (a worker of the
// page, Node): what the tool wrote to each stream, as it wrote it, and the
// same run as data, from the engine's own notes (src/core/notes.h), never
// read back from that text.
//
// status: what main returned (0, or -1 after a failed copy); message: the
// name of the message the run chose (src/core/messages.cpp names them), or
// null; records: each record it reported, [index, x, y, z before the
// shift, x, y, z after it], as numbers; complete: whether the output is
// the whole shifted copy, which is status 0 with no message (a message
// with status 0 refused the run before it wrote).

// The text of a stream's writes, each a Uint8Array.
function text(writes) {
    const all = new Uint8Array(writes.reduce(function (n, w) { return n + w.length; }, 0));
    writes.reduce(function (at, w) {
        all.set(w, at);
        return at + w.length;
    }, 0);
    return new TextDecoder().decode(all);
}

// The values of the records the run reported, six a record, in a
// Float32Array of their own.
export function recordValues(module) {
    const count = module._trimshift_records(), at = module._trimshift_values() >> 2;
    return module.HEAPF32.slice(at, at + 6 * count);
}

// Those values as records: [index, x, y, z before, x, y, z after].
export function recordsOf(values) {
    const out = [];
    for (let at = 0; at < values.length; at += 6) {
        out.push([at / 6, values[at], values[at + 1], values[at + 2], values[at + 3], values[at + 4],
                  values[at + 5]]);
    }
    return out;
}

// {status, stdout, stderr, message, records, complete} of the run that
// just returned `status`, from what it wrote to each stream.
export function resultOf(module, status, stdoutWrites, stderrWrites) {
    const message = module.UTF8ToString(module._trimshift_message()) || null;
    return {
        status,
        stdout: text(stdoutWrites),
        stderr: text(stderrWrites),
        message,
        records: recordsOf(recordValues(module)),
        complete: status === 0 && message === null,
    };
}
