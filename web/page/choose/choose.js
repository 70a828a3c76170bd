// Choosing models, as the page lets the user: files, a folder (its .3do files,
// subfolders included), the sample that ships with the tool, or files and
// folders dropped anywhere on the page.
//
//   const choice = attachChoice(isBusy, offsets);
//   choice.current() -> {models: [{file, parts, path}...], folder, rest}: those to shift, and
//       whether they are the rest of a choice shifted before (a batch, however many)
//   choice.downloaded(paths) -> remembers, for these models as chosen, that these were
//       shifted, by the offsets now typed, and downloaded
//   choice.offsetsChanged() -> what it proposes, for the offsets now typed
//
// Chosen again, the same models or the same folder, the page proposes to
// shift only those not yet shifted and downloaded (remembered.js), where
// the offsets typed (offsets()) are those they were shifted by; with
// others, it says so, and Shift runs them all.
//
// Each model's path is its parts as chosen (its folders inside the chosen
// folder, and its name) joined by "/"; folder is the chosen folder's name,
// where they came from one. While isBusy() is true, a drop is turned away.
import sampleBytes from "../../../sample/model.3do";
import {$} from "../dom.js";
import {chosenLine, kBusy, kDropFailed, kNoFolder, restByOthers, restLabel} from "../words.js";
import {byPath} from "./order.js";
import {recalled, remember, sameOffsets} from "./remembered.js";

const kSampleName = "model.3do";

function isModel(name) {
    return /\.3do$/i.test(name);
}


// The parts of a file's path in a chosen folder. Some browsers write a
// backslash in a name as a folder's slash in webkitRelativePath; the file's
// own name is as it is, so the path is its folders, then that.
function partsOf(f) {
    const path = f.webkitRelativePath || f.name, name = f.name, slashed = name.replace(/\\/g, "/");
    if (path === slashed) return [name];
    if (path.endsWith("/" + slashed)) return path.slice(0, path.length - slashed.length - 1).split("/").concat([name]);
    return path.split("/");
}

// A folder's models are its .3do files, at their paths inside it; the
// other files of a folder (textures, notes) are left out. `list` holds
// {file, parts}, the parts from the chosen folder's own name on: {models,
// folder, left}.
function modelsOfTree(list) {
    const tops = new Set(list.map(function (m) { return m.parts[0]; }));
    const one = tops.size === 1 && list.every(function (m) { return m.parts.length > 1; });
    const models = list.filter(function (m) { return isModel(m.parts[m.parts.length - 1]); }).map(function (m) {
        return {file: m.file, parts: one ? m.parts.slice(1) : m.parts};
    });
    return {models, folder: one ? list[0].parts[0] : null, left: list.length - models.length};
}

// Every file under the dropped entries, with the parts of its path from
// the drop, each the entry's own name.
function walk(entries) {
    const found = [];
    function visit(entry, parts) {
        parts = parts.concat([entry.name]);
        if (entry.isFile) {
            return new Promise(function (resolve, reject) { entry.file(resolve, reject); })
                .then(function (f) { found.push({file: f, parts}); });
        }
        const reader = entry.createReader();
        function more() {
            return new Promise(function (resolve, reject) { reader.readEntries(resolve, reject); })
                .then(function (batch) {
                    if (!batch.length) return null;
                    return Promise.all(batch.map(function (e) { return visit(e, parts); })).then(more);
                });
        }
        return more();
    }
    return Promise.all(entries.map(function (e) { return visit(e, []); })).then(function () { return found; });
}

// Loose files chosen other than by the file control (the sample, a drop)
// are shown in it too, so that it says what the line under it says.
function showInControl(files) {
    $("folder").value = "";
    try {
        const transfer = new DataTransfer();
        Array.prototype.forEach.call(files, function (f) { transfer.items.add(f); });
        $("file").files = transfer.files;
    } catch {
        $("file").value = ""; // a browser that cannot: at least nothing else
    }
}

export function attachChoice(isBusy, offsets) {
    let chosen = {models: [], folder: null};
    // The paths of the models chosen that were shifted and downloaded
    // before, and the offsets they were shifted by.
    let before = {paths: new Set(), offsets: null};

    function same() {
        return sameOffsets(before.offsets, offsets());
    }

    function showRest() {
        const count = before.paths.size, rest = chosen.models.length - count;
        $("rest-choice").hidden = count === 0 || rest === 0 || !same();
        $("rest-label").textContent = restLabel(rest, count);
        $("rest-other").hidden = count === 0 || same();
        $("rest-other").textContent = count === 0 ? "" : restByOthers(count, before.offsets);
    }

    // `list` holds {file, parts}; `folder` names the folder they came from;
    // `left`, how many of its files are not models.
    function choose(list, folder, left) {
        list.forEach(function (m) { m.path = m.parts.join("/"); });
        list.sort(byPath);
        chosen = {models: list, folder: folder || null};
        $("chosen").textContent = chosenLine(list, folder, left);
        $("hint").textContent = "";
        $("folder-name").textContent = folder ? folder : kNoFolder;
        before = list.length ? recalled(chosen) : {paths: new Set(), offsets: null};
        showRest();
    }

    function chooseFiles(files) {
        choose(Array.prototype.map.call(files, function (f) { return {file: f, parts: [f.name]}; }), null, 0);
    }

    function chooseTree(list) {
        const tree = modelsOfTree(list);
        choose(tree.models, tree.folder, tree.left);
    }

    // The sample that ships with the tool, chosen as a file of its name.
    $("sample").addEventListener("click", function () {
        const files = [new File([sampleBytes], kSampleName)];
        showInControl(files);
        chooseFiles(files);
    });

    $("file").addEventListener("change", function () {
        $("folder").value = "";
        chooseFiles($("file").files);
    });
    $("folder").addEventListener("change", function () {
        $("file").value = "";
        chooseTree(Array.prototype.map.call($("folder").files, function (f) { return {file: f, parts: partsOf(f)}; }));
    });

    // Files or folders dropped anywhere on the page are the models.
    document.addEventListener("dragover", function (e) {
        e.preventDefault();
        if (!isBusy()) $("drop").classList.add("over");
    });
    document.addEventListener("dragleave", function () { $("drop").classList.remove("over"); });
    document.addEventListener("drop", function (e) {
        e.preventDefault();
        $("drop").classList.remove("over");
        if (isBusy()) {
            $("hint").textContent = kBusy;
            return;
        }
        const items = e.dataTransfer.items, entries = [];
        for (let i = 0; items && i < items.length; i++) {
            const entry = items[i].webkitGetAsEntry ? items[i].webkitGetAsEntry() : null;
            if (entry) entries.push(entry);
        }
        $("file").value = "";
        $("folder").value = "";
        if (entries.some(function (entry) { return entry.isDirectory; })) {
            walk(entries).then(function (list) {
                if (isBusy()) $("hint").textContent = kBusy;
                else chooseTree(list);
            }, function () {
                $("hint").textContent = kDropFailed;
            });
        } else if (e.dataTransfer.files.length) {
            showInControl(e.dataTransfer.files);
            chooseFiles(e.dataTransfer.files);
        }
    });

    function current() {
        if ($("rest-choice").hidden || !$("rest").checked || !same())
            return {models: chosen.models, folder: chosen.folder, rest: false};
        return {models: chosen.models.filter(function (m) { return !before.paths.has(m.path); }), folder: chosen.folder,
                rest: true};
    }

    // Models shifted by other offsets than those remembered start the
    // memory again.
    function downloaded(paths) {
        const now = offsets();
        if (!same()) before = {paths: new Set(), offsets: now};
        paths.forEach(function (p) { before.paths.add(p); });
        remember(chosen, before.paths, now);
        showRest();
    }

    return {current, downloaded, offsetsChanged: showRest};
}
