#!/usr/bin/env node
// Runs the page's engine under Node, as the page runs it: the browser
// build's trimshift.js loaded as a page loads it, and Trimshift.run on a
// model, its workers Node's own threads started from the worker text the
// script holds, as a browser starts them from a blob: URL.
//
//   node packaging/try-page.js TRIMSHIFT_JS IN OUT dx dy dz
//
// Writes the output the run gave to OUT (none where it gave none), the
// tool's report to standard output and its message to standard error, and
// exits with the tool's status (255 for -1); a run that the page's engine
// could not carry out at all exits with 3 and says why.
"use strict";
const fs = require("node:fs");
const vm = require("node:vm");
const {resolveObjectURL} = require("node:buffer");
const threads = require("node:worker_threads");

// What a worker's scope has that a Node thread lacks: `self`, its
// location (the blob: URL of its script), its postMessage and onmessage.
const kScope = `
const {parentPort, workerData} = require("node:worker_threads");
globalThis.self = globalThis;
globalThis.location = {href: workerData};
globalThis.postMessage = (message, transfer) => parentPort.postMessage(message, transfer);
parentPort.on("message", (data) => { if (typeof globalThis.onmessage === "function") globalThis.onmessage({data}); });
`;

// A Web Worker of a blob: URL's script, as a thread: what is posted before
// the script is read waits for it.
class Worker {
    constructor(url) {
        this.onmessage = null;
        this.onerror = null;
        this.waiting = [];
        this.thread = null;
        this.ended = false;
        resolveObjectURL(url).text().then((source) => {
            if (this.ended) return;
            this.thread = new threads.Worker(kScope + source, {eval: true, workerData: url});
            this.thread.on("message", (data) => { if (this.onmessage) this.onmessage({data}); });
            this.thread.on("error", (error) => { if (this.onerror) this.onerror({message: error.message}); });
            this.waiting.splice(0).forEach(([message, transfer]) => this.thread.postMessage(message, transfer));
        });
    }

    postMessage(message, transfer) {
        if (this.thread) this.thread.postMessage(message, transfer);
        else this.waiting.push([message, transfer]);
    }

    terminate() {
        this.ended = true;
        if (this.thread) this.thread.terminate();
    }
}

function fail(why) {
    process.stderr.write("try-page: " + why + "\n");
    process.exit(3);
}

const [script, input, output, ...offsets] = process.argv.slice(2);
if (!script || !input || !output) fail("usage: try-page.js TRIMSHIFT_JS IN OUT dx dy dz");
globalThis.Worker = Worker;
if (typeof navigator === "undefined") globalThis.navigator = {hardwareConcurrency: 1};
vm.runInThisContext(fs.readFileSync(script, "utf8"), {filename: script});
const model = new Blob([fs.readFileSync(input)]);
globalThis.Trimshift.run(model, ...offsets, {bytes: true}).then(async (r) => {
    fs.rmSync(output, {force: true});
    if (r.output) fs.writeFileSync(output, Buffer.from(await r.output.arrayBuffer()));
    process.stdout.write(r.stdout);
    process.stderr.write(r.stderr);
    process.exit(r.status & 255);
}, (error) => fail("the run failed: " + (error && error.stack ? error.stack : error)));
