// The same calls by import, in a module (tests/scripts/node-types.test.js).
import trimshift, {run} from "trimshift";

const r = await run("model.3do", "model-shifted.3do", 10, -2.5, 0.125);
const again = await trimshift.run("model.3do", "again.3do", "10", "-2.5", "0.125");
export const complete: boolean = r.complete && again.complete;
