// The scripts the build joins (cmake/web-compose.cmake, and the npm
// package's bundles, cmake/node-package.cmake), as their metafiles tell
// them: every module of web/ and node/ is in a script of where it runs,
// and none holds what another script gives it (the page's script no copy
// of the client or the engine).
//
//   TRIMSHIFT_WEB_BUILD=build-web node --test tests/scripts/
import test from "node:test";
import assert from "node:assert";
import fs from "node:fs";
import path from "node:path";
import url from "node:url";

const top = path.join(path.dirname(url.fileURLToPath(import.meta.url)), "..", "..");
const build = path.resolve(process.env.TRIMSHIFT_WEB_BUILD || path.join(top, "build-web"));

function inputs(file) {
    return Object.keys(JSON.parse(fs.readFileSync(file, "utf8")).inputs).map((p) => path.relative(top, path.resolve(top, p)));
}

function modules(folder) {
    return fs.readdirSync(path.join(top, folder), {recursive: true, withFileTypes: false})
        .filter((f) => /\.js$/.test(f) && !/\.test\.js$/.test(f))
        .map((f) => path.join(folder, f));
}

// Each script, and the folders (and the build's files) its modules may come from.
const scripts = {
    page: {file: path.join(build, "gen", "page.json"), from: ["web/page/", "web/shared/", "sample/model.3do"]},
    client: {file: path.join(build, "gen", "client.json"), from: ["web/client/", "web/shared/"]},
    worker: {file: path.join(build, "gen", "worker.json"), from: ["web/engine/", "web/shared/"]},
    cli: {file: path.join(build, "node", "cli.json"), from: ["node/", "web/shared/"]},
    trimshift: {file: path.join(build, "node", "trimshift.json"), from: ["node/", "web/shared/"]},
    nodeWorker: {file: path.join(build, "node", "worker.json"), from: ["node/", "web/shared/"]},
};

test("each script holds only the modules of where it runs", () => {
    for (const [name, s] of Object.entries(scripts)) {
        for (const input of inputs(s.file)) {
            const ours = !input.startsWith("..") && !path.isAbsolute(input) && !input.startsWith(path.relative(top, build));
            if (!ours) continue; // the engine, its WebAssembly, the worker's script: the build's own
            assert.ok(s.from.some((f) => input.startsWith(f)), name + " holds " + input);
        }
    }
    // The page takes the client and its engine from trimshift.js, never a copy of its own.
    assert.ok(!inputs(scripts.page.file).some((i) => i.includes("trimshift-engine") || i.includes("trimshift-worker")));
});

test("every module of web/ and node/ is in a script", () => {
    const held = new Set(Object.values(scripts).flatMap((s) => inputs(s.file)));
    for (const module of ["web/page", "web/client", "web/engine", "web/shared", "node"].flatMap(modules)) {
        assert.ok(held.has(module), module + " is in no script");
    }
});
