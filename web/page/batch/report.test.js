// The batch's report: a section for every model, its name as chosen and as
// stored, each name escaped so that no section breaks, the counts of what
// became of the models, the browser's own failures, and what the tool
// wrote as it wrote it.
import test from "node:test";
import assert from "node:assert";
import * as Report from "./report.js";

const report = "converting...\n00: (+1.000000, +0.000000, +0.000000)  ->  (+2.000000, +0.000000, +0.000000)\n";
// A run as the engine gives it (shared/result.js), whole where it chose no message.
function ran(fields) {
    const r = {status: 0, stdout: "", stderr: "", message: null, records: [], outputSize: null, readFailure: null,
               writeFailure: null, ...fields};
    r.complete = r.status === 0 && r.message === null;
    return r;
}
const batch = {
    folder: "ship",
    offsets: ["1", "abc", "0.5"],
    models: [
        {path: "complete.3do"},
        {path: "no tag.3do"},
        {path: "cut.3do"},
        {path: "line\nbreak.3do"},
        {path: "gone.3do"},
        {path: "back\\slash.3do"},
        {path: "later.3do"},
    ],
};
const results = [
    ran({stdout: report, records: [[0, 1, 0, 0, 2, 0, 0]], outputSize: 656}),
    ran({outputSize: 300}),
    ran({status: -1, stderr: "ERROR reading Helm Koordinates !\n Aborting...\n", message: "read-helm", outputSize: 64}),
    ran({stdout: report, records: [[0, 1, 0, 0, 2, 0, 0]], outputSize: 656}),
    ran({status: -1, stderr: "ERROR reading 3DO file !\n Aborting...\n", message: "read-file", outputSize: 0,
         readFailure: "NotReadableError"}),
    ran({stderr: "Offset out of range: 1e39\n", message: "out-of-range"}),
    {failure: "Cancelled", cancelled: true, explanation: "The run was stopped before it ended; nothing is offered."},
];
const stored = ["complete.3do", "no tag.3do", null, "line_break.3do", null, null, null];

test("the counts of what became of the models", () => {
    assert.deepStrictEqual(Report.counts(results), {shifted: 2, copied: 1, failed: 2, notRun: 2, dropped: 0});
    assert.strictEqual(Report.summary(Report.counts(results)),
                       "2 shifted, 1 copied unchanged (no SZYX tag), 2 failed, 2 not run");
});

test("a section for every model, as chosen and as stored", () => {
    const text = Report.reportText(batch, results, stored, [1, 0, 0.5]);
    assert.ok(text.startsWith("Trimshift: 7 models from ship, shifted by dx 1, dy abc, dz 0.5 (the tool read 1, 0, 0.5).\n" +
                              "2 shifted, 1 copied unchanged (no SZYX tag), 2 failed, 2 not run; the zip holds the 3 models " +
                              "that completed.\n"), text.slice(0, 300));
    const sections = text.split("\n== ").slice(1);
    assert.deepStrictEqual(sections.map((s) => s.split("\n")[0]), ["complete.3do", "no tag.3do", "cut.3do",
        "line\\nbreak.3do", "gone.3do", "back\\\\slash.3do", "later.3do"]);
    const section = (i) => sections[i];
    assert.ok(section(0).startsWith("complete.3do\nResult: Done, status 0\nIn the zip: complete.3do\n" +
                                    "Standard error: nothing\nStandard output:\n" + report), section(0));
    assert.ok(section(2).includes("Result: Failed, status -1\nIn the zip: not stored\nStandard error:\n" +
                                  "ERROR reading Helm Koordinates !\n Aborting...\nStandard output: nothing\n"));
    assert.ok(section(3).includes("In the zip: line_break.3do\n"));
    assert.ok(section(4).includes("The browser: The browser could not read the model to its end (NotReadableError"),
              section(4));
    assert.ok(section(5).startsWith("back\\\\slash.3do\nResult: Not run, status 0\n"));
    assert.ok(section(6).startsWith("later.3do\nResult: Not run\nIn the zip: not stored\nCancelled: The run was stopped"));
});

test("the report's bytes are its text in UTF-8, in parts", () => {
    const big = {...batch, models: []}, many = [], places = [];
    for (let i = 0; i < 8000; i++) {
        big.models.push({path: "\u043c\u043e\u0434\u0435\u043b\u044c-" + i + ".3do"});
        many.push(results[0]);
        places.push(null);
    }
    const text = Report.reportText(big, many, places, null);
    const parts = Report.reportBytes(big, many, places, null);
    assert.ok(parts.length > 1, "one part for " + text.length + " characters");
    const joined = Buffer.concat(parts);
    assert.strictEqual(joined.toString("utf-8"), text);
});

test("models of the batch in no zip of this part are named", () => {
    const part = {...batch, models: batch.models.slice(0, 1), dropped: [{path: "early.3do"}],
                  notRun: [{path: "huge\u202e.3do"}]};
    const text = Report.reportText(part, results.slice(0, 1), stored.slice(0, 1), null);
    assert.ok(text.includes("\nShifted in an earlier part, not downloaded: the page let go of them before their zip " +
                            "was downloaded, and holds no copy:\n  early.3do\n"), text.slice(0, 900));
    assert.ok(text.includes(" in no zip:\n  huge\\u202e.3do\n"));
});

test("names that could pass for others are written out, and a path too long for Windows is said", () => {
    const long = "deep/".repeat(52) + "m.3do"; // 265 characters
    const two = {folder: null, offsets: ["1", "2", "3"], models: [{path: "ab.3do"}, {path: "a\u200bb.3do"}, {path: long}]};
    const done = ran({stdout: report, records: [[0, 1, 0, 0, 2, 0, 0]], outputSize: 656});
    const text = Report.reportText(two, [done, done, done], ["ab.3do", "a\u200bb.3do", long], null);
    const heads = text.split("\n== ").slice(1).map((s) => s.split("\n")[0]);
    assert.deepStrictEqual(heads.slice(0, 2), ["ab.3do", "a\\u200bb.3do"]);
    assert.ok(text.includes("In the zip: " + long + "\nIts path in the zip is 265 characters, more than the 260 that " +
                            "Windows' own unzipping takes.\n"));
    assert.ok(!text.includes("Its path in the zip is 6"), "a short path is not said");
});
