// The library's import form: `import {run} from "trimshift"`.
import trimshift from "./trimshift.js";

export const run = trimshift.run;
export default trimshift;
