// The bundles as cmake/web-bundles.cmake declares them: every script of
// web/ is in the bundle of the place it runs (page/ in page.js; client/ on
// the page and engine/ in the workers, both in trimshift.js; shared/ in
// both of those), once, and every script a bundle names is there.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");

const web = __dirname;
const text = fs.readFileSync(path.join(web, "..", "cmake", "web-bundles.cmake"), "utf8");

// A bundle's list: its scripts, and those of a list it starts with.
function bundle(name) {
    const body = new RegExp("set\\(TRIMSHIFT_BUNDLE_" + name + "\\b([^)]*)\\)").exec(text);
    assert.ok(body, "no TRIMSHIFT_BUNDLE_" + name);
    return body[1].split(/\s+/).filter(Boolean).flatMap((word) => {
        const list = /^\$\{TRIMSHIFT_BUNDLE_(\w+)\}$/.exec(word);
        return list ? bundle(list[1]) : [word];
    });
}

test("every script is in the bundles of where it runs, once", () => {
    const wanted = {page: ["PAGE"], client: ["CLIENT"], engine: ["WORKER"], shared: ["CLIENT", "WORKER"]};
    const bundles = {PAGE: bundle("PAGE"), CLIENT: bundle("CLIENT"), WORKER: bundle("WORKER")};
    for (const [name, scripts] of Object.entries(bundles)) {
        assert.strictEqual(new Set(scripts).size, scripts.length, name + " names a script twice");
        for (const script of scripts) assert.ok(fs.existsSync(path.join(web, script)), name + ": no " + script);
    }
    for (const folder of Object.keys(wanted)) {
        for (const file of fs.readdirSync(path.join(web, folder))) {
            if (!/\.js$/.test(file) || /\.test\.js$/.test(file)) continue;
            const script = folder + "/" + file;
            for (const [name, scripts] of Object.entries(bundles)) {
                assert.strictEqual(scripts.includes(script), wanted[folder].includes(name),
                                   script + (scripts.includes(script) ? " is in " : " is not in ") + name);
            }
        }
    }
});
