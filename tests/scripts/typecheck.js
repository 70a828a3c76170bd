// TypeScript's check of declarations (tsc --strict --noEmit, Debian's
// node-typescript), for the tests of the npm package's and the page's
// declarations: a file of right calls must compile, and each call of a
// file of wrong calls, marked `// @ts-expect-error`, must not (a mark
// whose line compiles fails the check).
//
//   typecheck(folder, files, options) -> {status, output}, or null where there is no tsc
//
// Where TRIMSHIFT_TYPES_NEEDED is set (CI), no tsc is a failure, not a skip.
import {spawnSync} from "node:child_process";
import process from "node:process";

export function typecheck(folder, files, options) {
    const args = ["--strict", "--noEmit", "--pretty", "false", "--target", "es2020", "--lib", "es2020,dom", ...options,
                  ...files];
    const r = spawnSync("tsc", args, {cwd: folder, encoding: "utf8"});
    if (r.error && r.error.code === "ENOENT") {
        if (process.env.TRIMSHIFT_TYPES_NEEDED) throw new Error("no tsc (Debian: apt-get install node-typescript)");
        return null;
    }
    return {status: r.status, output: r.stdout + r.stderr};
}
