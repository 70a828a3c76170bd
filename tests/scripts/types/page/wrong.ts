// Calls of Trimshift on a page that TypeScript must refuse
// (tests/scripts/page-types.test.js): each is marked as an error TypeScript must
// find, and a mark it does not find fails the check.
/// <reference path="../../../../web/client/trimshift.d.ts" />

// @ts-expect-error: a model is a Blob or bytes, not its name
Trimshift.run("model.3do", 1, 2, 3);
// @ts-expect-error: an offset missing
Trimshift.run(new Blob([]), 1, 2);
// @ts-expect-error: an option it does not take
Trimshift.run(new Blob([]), 1, 2, 3, {signl: new AbortController().signal});
// @ts-expect-error: crc32 is whether to sum it
Trimshift.run(new Blob([]), 1, 2, 3, {crc32: "yes"});
// @ts-expect-error: the texts are given as a list
Trimshift.readOffsets("1", "2");
// @ts-expect-error: a result has no such field
Trimshift.run(new Blob([]), 1, 2, 3).then((r) => r.outputs);
// @ts-expect-error: no such function
Trimshift.shift(new Blob([]), 1, 2, 3);
