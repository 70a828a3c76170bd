// The zip's entry names: every part portable, one entry a model whatever
// the file system, the report's own name free.
import test from "node:test";
import assert from "node:assert";
import * as N from "./names.js";

const encoder = new TextEncoder();

test("each part becomes a name every system holds", () => {
    const table = [
        ["model.3do", "model.3do"],
        ["..", "__"],
        [".", "_"],
        ["", "_"],
        ["back\\slash.3do", "back_slash.3do"],
        ["colon:name.3do", "colon_name.3do"],
        ['a*b?c"d<e>f|g.3do', "a_b_c_d_e_f_g.3do"],
        ["tab\there.3do", "tab_here.3do"],
        ["line\nbreak.3do", "line_break.3do"],
        ["del\u007f.3do", "del_.3do"],
        ["c1\u0085.3do", "c1_.3do"],
        ["trailing.", "trailing_"],
        ["trailing. .", "trailing___"],
        ["space ", "space_"],
        [" leading.3do", " leading.3do"],
        ["CON", "CON_"],
        ["con.3do", "con_.3do"],
        ["NUL.tar.gz", "NUL_.tar.gz"],
        ["Com1.3do", "Com1_.3do"],
        ["LPT9", "LPT9_"],
        ["COM\u00b9.3do", "COM\u00b9_.3do"],
        ["CON .3do", "CON_ .3do"],
        ["CONSOLE.3do", "CONSOLE.3do"],
        ["com10.3do", "com10.3do"],
        ["\u043c\u043e\u0434\u0435\u043b\u044c.3do", "\u043c\u043e\u0434\u0435\u043b\u044c.3do"],
        ["\u6a21\u578b.3do", "\u6a21\u578b.3do"],
        ["\u{1f680} ship.3do", "\u{1f680} ship.3do"],
    ];
    for (const [part, want] of table) assert.strictEqual(N.portable(part), want, JSON.stringify(part));
});

test("a path that would leave its folder stays inside it", () => {
    const {paths} = N.entries([["..", "..", "evil.3do"], [".", "x.3do"], ["a", "", "b.3do"]]);
    assert.deepStrictEqual(paths, ["__/__/evil.3do", "_/x.3do", "a/_/b.3do"]);
    for (const path of paths) {
        for (const part of path.split("/")) assert.ok(part !== "" && part !== "." && part !== "..", path);
    }
});

test("two models never meet in one entry", () => {
    const models = [
        ["back", "slash.3do"], ["back\\slash.3do"],
        ["caf\u00e9.3do"], ["cafe\u0301.3do"],
        ["A.3do"], ["a.3do"],
        ["x.3do"], ["x.3do", "y.3do"], ["X.3DO", "z.3do"],
        ["Parts", "wing.3do"], ["parts", "wing.3do"], ["parts", "tail.3do"],
        ["same:name.3do"], ["same_name.3do"],
    ];
    const {paths, report} = N.entries(models);
    assert.deepStrictEqual(paths, [
        "back/slash.3do", "back_slash.3do",
        "caf\u00e9.3do", "cafe\u0301 (2).3do",
        "A.3do", "a (2).3do",
        "x.3do", "x (2).3do/y.3do", "X (3).3DO/z.3do",
        "Parts/wing.3do", "parts (2)/wing.3do", "parts (2)/tail.3do",
        "same_name.3do", "same_name (2).3do",
    ]);
    assert.strictEqual(report, "trimshift-report.txt");
    // No two entries are one name where case and normalization are folded,
    // and no entry is a file and a folder at once.
    const fold = (p) => p.normalize("NFC").toLowerCase();
    const files = new Set(paths.map(fold));
    assert.strictEqual(files.size, paths.length);
    for (const p of paths) {
        const parts = fold(p).split("/");
        for (let i = 1; i < parts.length; i++) assert.ok(!files.has(parts.slice(0, i).join("/")), p);
    }
});

test("the report's name is taken by no model and no folder", () => {
    for (const models of [[["trimshift-report.txt"]], [["trimshift-report.txt", "a.3do"]],
                          [["TRIMSHIFT-REPORT.TXT"], ["trimshift-report (2).txt"]]]) {
        const {paths, report} = N.entries(models);
        const taken = new Set(paths.flatMap((p) => {
            const parts = p.toLowerCase().split("/");
            return parts.map((_, i) => parts.slice(0, i + 1).join("/"));
        }));
        assert.ok(!taken.has(report.toLowerCase()), report);
        assert.ok(report.startsWith("trimshift-report"), report);
    }
});

test("a renamed name stays within 255 bytes", () => {
    const long = "\u6a21".repeat(83) + ".3do"; // 253 bytes
    const {paths} = N.entries([[long], [long], ["y".repeat(255)], ["y".repeat(255)]]);
    assert.strictEqual(paths[0], long);
    for (const p of paths) assert.ok(encoder.encode(p).length <= 255, p);
    assert.ok(paths[1].endsWith(" (2).3do"), paths[1]);
    assert.ok(paths[3].endsWith(" (2)"), paths[3]);
    assert.notStrictEqual(paths[2], paths[3]);
});

test("escaped text cannot break a line, and says what it held", () => {
    const table = [
        ["plain name.3do", "plain name.3do"],
        ["back\\slash", "back\\\\slash"],
        ["two\nlines\r\n", "two\\nlines\\r\\n"],
        ["tab\t", "tab\\t"],
        ["bell\u0007", "bell\\x07"],
        ["c1\u0085", "c1\\u0085"],
        ["sep\u2028", "sep\\u2028"],
        ["\u6a21\u578b \u{1f680}", "\u6a21\u578b \u{1f680}"],
    ];
    for (const [text, want] of table) {
        assert.strictEqual(N.escaped(text), want);
        assert.ok(!/[\n\r\u2028\u2029]/.test(N.escaped(text)));
    }
});

test("names that could pass for others: full case folding, direction and invisible characters", () => {
    // ẞ, ß and ss are one name to a file system that ignores case.
    assert.deepStrictEqual(N.entries([["\u1e9e.3do"], ["ss.3do"], ["\u00df.3do"], ["SS.3do"]]).paths,
                           ["\u1e9e.3do", "ss (2).3do", "\u00df (3).3do", "SS (4).3do"]);
    // A direction override would show photo\u202egpj.3do as photood3.jpg:
    // in the zip it is replaced; shown, it is written out, as an invisible
    // space is, so that ab.3do and a\u200bb.3do never look alike.
    assert.strictEqual(N.portable("photo\u202egpj.3do"), "photo_gpj.3do");
    assert.strictEqual(N.portable("r\u2067tl\u2069.3do"), "r_tl_.3do");
    assert.strictEqual(N.escaped("photo\u202egpj.3do"), "photo\\u202egpj.3do");
    assert.strictEqual(N.escaped("a\u200bb.3do"), "a\\u200bb.3do");
    assert.notStrictEqual(N.escaped("a\u200bb.3do"), N.escaped("ab.3do"));
    assert.strictEqual(N.escaped("soft\u00adhyphen \ufeff"), "soft\\u00adhyphen \\ufeff");
});

test("a name cut to 255 bytes keeps its extension, and ends in no dot or space", () => {
    for (const name of ["x".repeat(300) + ".3do", "x".repeat(250) + " ".repeat(20) + ".3do", "\u00e9".repeat(200) + ".3do",
                        "CON" + ".".repeat(300) + ".3do"]) {
        const got = N.portable(name);
        assert.ok(encoder.encode(got).length <= 255, got.length);
        assert.ok(got.endsWith(".3do"), JSON.stringify(got.slice(-10)));
        assert.doesNotMatch(got.slice(0, -4), /[. ]$/, JSON.stringify(got.slice(-10)));
    }
});

test("the parts of one batch take names none of the others takes, and reports of their own", () => {
    const namer = N.namer();
    const one = namer.entries([["ship", "P.3do"], ["ship", "a.3do"]], "trimshift-report-1-of-2.txt");
    const two = namer.entries([["ship", "p.3do"], ["other", "A.3do"]], "trimshift-report-2-of-2.txt");
    assert.deepStrictEqual(one, {paths: ["ship/P.3do", "ship/a.3do"], report: "trimshift-report-1-of-2.txt"});
    assert.deepStrictEqual(two, {paths: ["ship/p (2).3do", "other/A.3do"], report: "trimshift-report-2-of-2.txt"});
});
