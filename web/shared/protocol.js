// The messages between the page's client (client/api.js) and the engine's
// workers (engine/worker.js), declared once: each is {kind, ...fields},
// and this table names every kind, the side it comes from, the side it
// goes to and its fields. Every side sends with send(), which refuses a
// field the kind does not declare, and takes messages with handler(),
// which must be given a function for every kind that comes to it from
// that peer, and refuses any other kind.
export const kinds = {
    // The worker has started. canRead: whether it may read a Blob
    // itself; where it may not, the page reads every window for it.
    // canStore: whether it may write outputs into a folder of the
    // origin's private file system.
    ready: {from: "worker", to: "page", fields: ["canRead", "canStore"]},
    // Runs of the tool to queue, in order: runs is [{id, model (a
    // Blob), args (the offsets, as text), whole (an ArrayBuffer of the
    // model read ahead, or null), crc32 (sum the output's CRC), bytes
    // (the most output bytes to send as an ArrayBuffer too, 0 for
    // none), folder (the name of the page's folder of the origin's
    // private file system to write the output into, as a file, or
    // null)}]. A job of several is read and run together.
    runs: {from: "page", to: "worker", fields: ["runs"]},
    // A queued run taken out.
    drop: {from: "page", to: "worker", fields: ["id"]},
    // The worker asks for a window of a run's model that it may not read.
    read: {from: "worker", to: "page", fields: ["id", "at", "length"]},
    // The page's answer: bytes (an ArrayBuffer), or failure (the
    // browser's name for why it could not read them).
    window: {from: "page", to: "worker", fields: ["id", "at", "bytes", "failure"]},
    // Now and then, how far a run has read its model.
    progress: {from: "worker", to: "page", fields: ["id", "done", "total"]},
    // Runs that ended, in the order they were queued: each as
    // shared/result.js makes it, with its id, its records as their
    // values (a Float32Array, six a record) in place of `records`,
    // and whether the browser held every part of its output (`stored`;
    // null where the worker may read no Blob, and the page looks).
    results: {from: "worker", to: "page", fields: ["results"]},
    // A run that the engine could not carry out (text: why), or with
    // id null the worker itself.
    failed: {from: "worker", to: "page", fields: ["id", "text"]},
    // How the tool reads each text as an offset; the answer: each a
    // number, or null where the tool refuses it.
    readOffsets: {from: "page", to: "worker", fields: ["texts"]},
    offsetsRead: {from: "worker", to: "page", fields: ["values"]},
    // The CRC-32 of bytes (an ArrayBuffer, handed over) after crc32,
    // the CRC of the bytes before them, by the engine's own sum; the
    // answer.
    sumCrc: {from: "page", to: "worker", fields: ["bytes", "crc32"]},
    crcSummed: {from: "worker", to: "page", fields: ["crc32"]},
};

function declared(kind) {
    const k = kinds[kind];
    if (!k) throw new Error("no message kind " + kind);
    return k;
}

// Sends {kind, ...fields} to `target` (a Worker, or the worker's own
// scope), handing over the buffers in `transfer`.
export function send(target, kind, fields, transfer) {
    const k = declared(kind), message = {kind};
    for (const name in fields) {
        if (k.fields.indexOf(name) < 0) throw new Error(kind + " has no field " + name);
        message[name] = fields[name];
    }
    target.postMessage(message, transfer || []);
}

// The onmessage function of the side `side` ("page" or "worker") for
// what comes from `peer`: handlers holds a function for each kind that
// comes so.
export function handler(side, peer, handlers) {
    Object.keys(kinds).forEach(function (kind) {
        if (kinds[kind].to === side && kinds[kind].from === peer && typeof handlers[kind] !== "function")
            throw new Error("no handler for " + kind);
    });
    return function (event) {
        const m = event.data, k = declared(m.kind);
        if (k.to !== side || k.from !== peer) throw new Error(m.kind + " does not go from the " + peer +
                                                              " to the " + side);
        handlers[m.kind](m);
    };
}
