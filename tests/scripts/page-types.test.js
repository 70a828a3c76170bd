// The page's declarations of Trimshift (trimshift.d.ts), as TypeScript
// reads them: right calls compile, and wrong calls do not.
import test from "node:test";
import assert from "node:assert";
import path from "node:path";
import url from "node:url";
import {typecheck} from "./typecheck.js";

const here = path.dirname(url.fileURLToPath(import.meta.url));

test("the declarations take right calls of Trimshift and refuse wrong ones", (t) => {
    const r = typecheck(path.join(here, "types", "page"), ["right.ts", "wrong.ts"], ["--module", "es2020"]);
    if (r === null) return t.skip("no tsc (Debian: node-typescript)");
    assert.strictEqual(r.status, 0, r.output);
});
