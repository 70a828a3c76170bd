// The page's folder for its copies on disk: made and held while the page
// is open, and the folders of closed pages, and only those, removed as a
// page starts; without a browser, on a file system and locks of the
// test's own.
import test from "node:test";
import assert from "node:assert";
import {File} from "node:buffer";

// A folder of the origin's private file system: entries by name.
function folder(entries) {
    const map = new Map(Object.entries(entries || {}));
    return {
        kind: "directory",
        map,
        keys() {
            const names = [...map.keys()];
            let i = 0;
            return {next: () => Promise.resolve(i < names.length ? {done: false, value: names[i++]} : {done: true})};
        },
        getDirectoryHandle(name, options) {
            if (!map.has(name) && options && options.create) map.set(name, folder());
            return map.has(name) ? Promise.resolve(map.get(name)) : Promise.reject(new Error("NotFoundError"));
        },
        getFileHandle(name, options) {
            if (!map.has(name) && options && options.create) map.set(name, {kind: "file"});
            return map.has(name) ? Promise.resolve(map.get(name)) : Promise.reject(new Error("NotFoundError"));
        },
        removeEntry(name) {
            return map.delete(name) ? Promise.resolve() : Promise.reject(new Error("NotFoundError"));
        },
    };
}

// Locks by name, as navigator.locks holds them: a lock is held until the
// Promise its callback gave ends.
function locks(held) {
    return {
        held,
        request(name, options, callback) {
            if (typeof options === "function") [callback, options] = [options, {}];
            if (held.has(name)) {
                if (options.ifAvailable) return Promise.resolve(callback(null));
                return new Promise(() => {}); // waits for a page that never closes here
            }
            held.add(name);
            return Promise.resolve(callback({name})).finally(() => held.delete(name));
        },
    };
}

// A copy on disk is a File, as disk.js tells it from a Blob (global from
// Node 20 on, in node:buffer before).
globalThis.File = globalThis.File || File;

// disk.js as a page that starts loads it: a module of its own each time.
let loads = 0;

function fresh(root, held, stores) {
    Object.defineProperty(globalThis, "navigator", {
        value: {storage: {getDirectory: () => Promise.resolve(root)}, locks: locks(held)},
        configurable: true, writable: true,
    });
    globalThis.Trimshift = {storesOnDisk: () => Promise.resolve(stores)};
    return import("./disk.js?" + ++loads);
}

const closedPage = "trimshift-copies-closed", openPage = "trimshift-copies-open";

test("a page's folder is made and held; closed pages' folders go, an open one's and others stay", async () => {
    const root = folder({[closedPage]: folder({"1.3do": {}}), [openPage]: folder({"1.3do": {}}), "notes": folder(),
                         "trimshift-copies": {kind: "file"}});
    const held = new Set([openPage]);
    const disk = await fresh(root, held, true);
    await disk.sweep(0);
    const name = await disk.folder();
    assert.match(name, /^trimshift-copies-./);
    assert.ok(held.has(name), "its lock is held while the page is open");
    assert.deepStrictEqual([...root.map.keys()].sort(), [name, "notes", "trimshift-copies", openPage].sort());
    assert.strictEqual(await disk.folder(), name, "one folder for the page");
});

test("where the workers may not store on disk there is no folder; where no lock is offered, nothing goes", async () => {
    for (const [stores, withLocks, left] of [[false, true, []], [true, false, [closedPage]]]) {
        const root = folder({[closedPage]: folder({"1.3do": {}})});
        const disk = await fresh(root, new Set(), stores);
        if (!withLocks) globalThis.navigator.locks = undefined;
        await disk.sweep(0);
        assert.strictEqual(await disk.folder(), null);
        assert.deepStrictEqual([...root.map.keys()], left);
    }
});

test("remove() takes the copies given from the page's own folder, and from no other page's", async () => {
    const other = folder({"1.3do": {}, "3.3do": {}});
    const root = folder({[openPage]: other});
    const disk = await fresh(root, new Set([openPage]), true);
    const mine = root.map.get(await disk.folder());
    mine.map.set("1.3do", {}).set("2.3do", {}).set("3.3do", {});
    await disk.remove([new File(["a"], "1.3do"), new Blob(["b"]), new File(["c"], "3.3do")]);
    assert.deepStrictEqual([...mine.map.keys()], ["2.3do"]);
    assert.deepStrictEqual([...other.map.keys()], ["1.3do", "3.3do"]);
});

test("a folder whose page lets go of it only after this one started is removed at the second look", async () => {
    const root = folder({[openPage]: folder({"1.3do": {}})});
    const held = new Set([openPage]);
    const disk = await fresh(root, held, true);
    const swept = disk.sweep(20);
    setTimeout(() => held.delete(openPage), 5); // the page before goes
    await swept;
    assert.deepStrictEqual([...root.map.keys()], []);
});

test("a closed page's folder that a download may still read stays until it may no more", async () => {
    const soon = Date.now() + 150;
    const read = folder({"1.3do": {}, [".read-until-" + soon]: {kind: "file"}});
    const past = folder({"1.3do": {}, [".read-until-" + (Date.now() - 1)]: {kind: "file"}});
    const root = folder({"trimshift-copies-read": read, "trimshift-copies-past": past});
    const disk = await fresh(root, new Set(), true);
    await disk.sweep(0);
    assert.deepStrictEqual([...root.map.keys()], ["trimshift-copies-read"], "the one still read stays");
    await new Promise((resolve) => setTimeout(resolve, 1300)); // looked at again once it may be read no more
    assert.deepStrictEqual([...root.map.keys()], []);
});

test("what runs that did not complete left goes; the copies offered, and the mark of a download, stay", async () => {
    const root = folder();
    const disk = await fresh(root, new Set(), true);
    const mine = root.map.get(await disk.folder());
    await disk.markRead(Date.now() + 60e3);
    for (const name of ["1.3do", "2.3do", "3.3do"]) mine.map.set(name, {});
    await disk.removeAllBut([new File(["a"], "2.3do"), new Blob(["b"])]);
    assert.deepStrictEqual([...mine.map.keys()].filter((n) => !n.startsWith(".read-until-")), ["2.3do"]);
    assert.strictEqual([...mine.map.keys()].filter((n) => n.startsWith(".read-until-")).length, 1);
});

test("a folder let go of after this page started, and still read by a download then, goes once it may no more", async () => {
    const read = folder({"1.3do": {}, [".read-until-" + (Date.now() + 150)]: {kind: "file"}});
    const root = folder({[openPage]: read});
    const held = new Set([openPage]);
    const disk = await fresh(root, held, true);
    const swept = disk.sweep(20);
    setTimeout(() => held.delete(openPage), 5); // the page before goes, its download still reading
    await swept;
    assert.deepStrictEqual([...root.map.keys()], [openPage], "the one still read stays");
    await new Promise((resolve) => setTimeout(resolve, 1300)); // looked at again once it may be read no more
    assert.deepStrictEqual([...root.map.keys()], []);
});

test("each closed page's folder still read goes once its own download may read it no more, not the last's", async () => {
    const soon = folder({"1.3do": {}, [".read-until-" + (Date.now() + 150)]: {kind: "file"}});
    const late = folder({"1.3do": {}, [".read-until-" + (Date.now() + 3000)]: {kind: "file"}});
    const root = folder({"trimshift-copies-soon": soon, "trimshift-copies-late": late});
    const disk = await fresh(root, new Set(), true);
    await disk.sweep(0);
    assert.deepStrictEqual([...root.map.keys()].sort(), ["trimshift-copies-late", "trimshift-copies-soon"]);
    await new Promise((resolve) => setTimeout(resolve, 1300));
    assert.deepStrictEqual([...root.map.keys()], ["trimshift-copies-late"], "the one read soonest went first");
});
