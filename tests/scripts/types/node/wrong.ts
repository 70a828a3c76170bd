// Calls of the npm package that TypeScript must refuse (tests/scripts/node-types.test.js):
// each is marked as an error TypeScript must find, and a mark it does not
// find fails the check.
import {main, run, setThreads} from "trimshift";

// @ts-expect-error: paths are text, bytes or file: URLs
run(1, 2, 3, 4, 5);
// @ts-expect-error: two arguments, of five
run("model.3do", "out.3do");
// @ts-expect-error: an offset missing
run("model.3do", "out.3do", 1, 2);
// @ts-expect-error: an offset is a number or text
run("model.3do", "out.3do", 1, 2, true);
// @ts-expect-error: an option it does not take
run("model.3do", "out.3do", 1, 2, 3, {signl: new AbortController().signal});
// @ts-expect-error: a signal is an AbortSignal
run("model.3do", "out.3do", 1, 2, 3, {signal: true});
// @ts-expect-error: a result has no such field
run("model.3do", "out.3do", 1, 2, 3).then((r) => r.output);
// @ts-expect-error: main takes the arguments as a list
main("model.3do", "out.3do", "1", "2", "3");
// @ts-expect-error: a count is a number
setThreads("4");
