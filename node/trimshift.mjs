// The library's import form: `import {run, main, setThreads} from "trimshift"`, or the
// default export, the same object as require("trimshift").
import trimshift from "./trimshift.js";

export const run = trimshift.run;
export const main = trimshift.main;
export const setThreads = trimshift.setThreads;
export default trimshift;
