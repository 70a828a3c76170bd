// Calls of the npm package that TypeScript must take (tests/scripts/node-types.test.js),
// as require("trimshift") gives them: each as its README shows it.
import {main, run, setThreads, Result} from "trimshift";

async function shift(signal: AbortSignal): Promise<boolean> {
    const r: Result = await run("model.3do", "model-shifted.3do", 10, -2.5, 0.125);
    const first: number = r.records[0][4];
    const named: string | null = r.message;
    await run(new TextEncoder().encode("model.3do"), new URL("file:///tmp/out.3do"), "1e-3", "-0", 0, {signal});
    await run("model.3do", "out.3do", 1, 2, 3, {});
    setThreads(4);
    const status: number = await main(["model.3do", "out.3do", "1", "2", "3"]);
    return r.complete && first > 0 && named === null && r.status === status && r.stdout.length > r.stderr.length;
}

export {shift};
