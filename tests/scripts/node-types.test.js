// The package's declarations (index.d.ts), as TypeScript reads them where
// the package is installed: the README's calls compile, by require and by
// import, and wrong calls do not.
import test from "node:test";
import assert from "node:assert";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import url from "node:url";
import {typecheck} from "./typecheck.js";

const here = path.dirname(url.fileURLToPath(import.meta.url));
const packageDir = path.resolve(process.env.TRIMSHIFT_NODE_PACKAGE ||
                                path.join(here, "..", "..", "build-web", "node", "package"));

test("the declarations take the package's calls, by require and by import, and refuse wrong ones", (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "trimshift-types-"));
    t.after(() => fs.rmSync(dir, {recursive: true, force: true}));
    fs.mkdirSync(path.join(dir, "node_modules"));
    fs.symlinkSync(packageDir, path.join(dir, "node_modules", "trimshift"));
    const files = ["right.ts", "right.mts", "wrong.ts"];
    for (const f of files) fs.copyFileSync(path.join(here, "types", "node", f), path.join(dir, f));
    const r = typecheck(dir, files, ["--module", "node16", "--moduleResolution", "node16"]);
    if (r === null) return t.skip("no tsc (Debian: node-typescript)");
    assert.strictEqual(r.status, 0, r.output);
    // Without their marks, the wrong calls are an error each.
    const wrong = fs.readFileSync(path.join(dir, "wrong.ts"), "utf8");
    const marks = wrong.split("\n").filter((line) => line.startsWith("// @ts-expect-error")).length;
    fs.writeFileSync(path.join(dir, "wrong.ts"), wrong.replace(/^\/\/ @ts-expect-error.*\n/gm, ""));
    const unmarked = typecheck(dir, ["wrong.ts"], ["--module", "node16", "--moduleResolution", "node16"]);
    assert.strictEqual(unmarked.output.split("\n").filter((line) => /error TS/.test(line)).length, marks,
                       unmarked.output);
});
