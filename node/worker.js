// One of the library's threads (trimshift.js starts them, runs.js keeps
// them): the tool's runs, one after another, on one instance of the
// engine, off the caller's event loop. Each message asks for one run and
// is answered by one:
//
//   {id, args, control}  ->  {id, result}  or  {id, error: {name, message, stack}}
//
// control: the run's control block on shared memory (control.js), through
// which the caller stops it.
//
// An instance whose run failed (the engine itself, not the tool) is let
// go, and the next run gets a new one.
import {parentPort} from "node:worker_threads";
import {instance} from "./instance.js";

let engine = null;

parentPort.on("message", function (m) {
    engine = engine || instance({kept: true});
    const used = engine;
    used.then(function (e) {
        return e.run(m.args, {control: m.control});
    }).then(function (result) {
        parentPort.postMessage({id: m.id, result});
    }, function (error) {
        if (engine === used) engine = null;
        const e = error instanceof Error ? error : new Error(String(error));
        parentPort.postMessage({id: m.id, error: {name: e.name, message: e.message, stack: e.stack}});
    });
});
