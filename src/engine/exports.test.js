// The engine's boundary, as built: each engine (the page's, Node's) gives
// every function and runtime method that src/engine/exports.json declares,
// and the scripts read nothing off an instance that it does not declare.
//
//   TRIMSHIFT_WEB_BUILD=build-web node --test src/engine/
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const root = path.join(__dirname, "..", "..");
const declared = JSON.parse(fs.readFileSync(path.join(__dirname, "exports.json"), "utf8"));
const build = path.resolve(process.env.TRIMSHIFT_WEB_BUILD || path.join(root, "build-web"));

// Every name the scripts read off an instance of the engine: `module.NAME`
// where the instance is `module`, `Module["NAME"]` inside the engine.
function namesUsed() {
    const files = ["web/shared", "web/engine", "node"].flatMap((dir) =>
        fs.readdirSync(path.join(root, dir)).filter((f) => /\.js$/.test(f) && !/\.test\.js$/.test(f))
            .map((f) => path.join(dir, f)));
    files.push("src/os/fileio_node.js");
    const used = new Map();
    for (const file of files) {
        const text = fs.readFileSync(path.join(root, file), "utf8");
        for (const m of text.matchAll(/\bmodule\.(\w+)|\bModule\["(\w+)"\]/g)) {
            const name = m[1] || m[2];
            if (name !== "exports") used.set(name, file); // CommonJS's own
        }
    }
    return used;
}

test("the scripts read off an instance only what the engine declares", () => {
    const all = new Set([].concat(declared.functions, declared.runtime, declared.sleeps, declared.settings));
    const used = namesUsed();
    assert.ok(used.size > 10, "the scripts' uses were found");
    for (const [name, file] of used) assert.ok(all.has(name), file + " uses " + name + ", which exports.json does not declare");
});

function hasEvery(module, names, which) {
    for (const name of names) assert.notStrictEqual(module[name], undefined, which + " has no " + name);
}

test("the Node engine gives every declared function and runtime method", async () => {
    const file = path.join(build, "trimshift-node-engine.js");
    const factory = require(file);
    // Its factory gives the instance, or a Promise of it, or the instance
    // with its `ready`, as its Emscripten makes it (node/instance.js).
    const made = factory({});
    const module = await (made.ready || made);
    hasEvery(module, declared.functions.concat(declared.runtime), "the Node engine");
});

test("the page's engine gives them too, and what it sleeps by", async () => {
    // Loaded as a worker loads it, its WebAssembly given as the worker gives it.
    const context = vm.createContext({self: {location: {href: "file:///engine/"}}, WebAssembly: WebAssembly,
                                      console: console, TextDecoder: TextDecoder, performance: performance,
                                      setTimeout: setTimeout, clearTimeout: clearTimeout});
    vm.runInContext(fs.readFileSync(path.join(build, "trimshift-engine.js"), "utf8") + "\nself.factory = TrimshiftModule;",
                    context);
    const wasm = fs.readFileSync(path.join(build, "trimshift-engine.wasm"));
    // Its factory gives a Promise of the instance.
    const module = await context.self.factory({
        instantiateWasm: function (imports, done) {
            WebAssembly.instantiate(wasm, imports).then((r) => done(r.instance, r.module));
            return {};
        },
    });
    hasEvery(module, declared.functions.concat(declared.runtime, declared.sleeps), "the page's engine");
});
