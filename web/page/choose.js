// Choosing models, as the page offers it: files, a folder (its .3do
// files, subfolders included), the sample that ships with the tool, or
// files and folders dropped anywhere on the page.
//
//   var choice = TrimshiftChoose.attach(isBusy);
//   choice.current() -> {models: [{file, parts, path}...], folder}: those to shift
//   choice.downloaded(paths) -> remembers, for these models as chosen, that these were
//       shifted and downloaded
//
// The page remembers, for the tab (sessionStorage, which a reload keeps),
// which models of a choice were shifted and their zip downloaded: chosen
// again, the same models or the same folder, the page offers to shift only
// the others, as a browser that holds only part of a batch at once needs.
//
// Each model's path is its parts as chosen (its folders inside the chosen
// folder, and its name) joined by "/"; folder is the chosen folder's name,
// where they came from one. While isBusy() is true, a drop is turned away.
/* global TrimshiftFormat, TrimshiftSample */
/* exported TrimshiftChoose */
var TrimshiftChoose = (function () {
    "use strict";

    function attach(isBusy) {
        var $ = function (id) { return document.getElementById(id); };
        var F = TrimshiftFormat;
        var chosen = {models: [], folder: null};
        var before = new Set(); // the paths of the models chosen that were shifted and downloaded before

        // The choice, known by its folder and its models' paths, sizes and times.
        function keyOf(c) {
            var text = JSON.stringify([c.folder].concat(c.models.map(function (m) {
                return [m.path, m.file.size, m.file.lastModified];
            })));
            var hash = 2166136261;
            for (var i = 0; i < text.length; i++) hash = Math.imul(hash ^ text.charCodeAt(i), 16777619) >>> 0;
            return "trimshift-shifted-" + hash.toString(16) + "-" + c.models.length;
        }

        function recalled(c) {
            try {
                return new Set(JSON.parse(sessionStorage.getItem(keyOf(c)) || "[]"));
            } catch {
                return new Set(); // a browser that keeps nothing for the page
            }
        }

        function downloaded(paths) {
            paths.forEach(function (p) { before.add(p); });
            try {
                sessionStorage.setItem(keyOf(chosen), JSON.stringify(Array.from(before)));
            } catch {
                // Nothing is remembered: the next choice offers every model.
            }
        }

        function showRest() {
            var rest = chosen.models.length - before.size;
            $("rest-choice").hidden = before.size === 0 || rest === 0;
            $("rest-label").textContent = "Shift only the " + F.plural(rest, "model", "models") + " not yet " +
                "shifted: " + F.count(before.size) + " of these were shifted and downloaded before, in this tab";
        }

        function isModel(name) {
            return /\.3do$/i.test(name);
        }

        function byPath(a, b) {
            return a.path < b.path ? -1 : a.path > b.path ? 1 : 0;
        }

        // `list` holds {file, parts}; `folder` names the folder they came from;
        // `left`, how many of its files are not models.
        function choose(list, folder, left) {
            list.forEach(function (m) { m.path = m.parts.join("/"); });
            list.sort(byPath);
            chosen = {models: list, folder: folder || null};
            var size = list.reduce(function (n, m) { return n + m.file.size; }, 0);
            $("chosen").textContent = list.length === 0 ?
                (left ? "The folder holds no .3do file; " + F.plural(left, "other file was", "other files were") +
                        " left out." : "Choose one model or several, or a folder, or drop them anywhere on this page.") :
                list.length === 1 && !folder ? "Chosen: " + list[0].path + " (" + F.bytes(size) + ")" :
                "Chosen: " + F.plural(list.length, "model", "models") + (folder ? " from " + folder : "") +
                    " (" + F.bytes(size) + ")" + (left ? "; " + F.plural(left, "file", "files") +
                    " without the .3do ending left out" : "") + ".";
            $("hint").textContent = "";
            $("folder-name").textContent = folder ? folder : "No folder chosen";
            before = list.length ? recalled(chosen) : new Set();
            showRest();
        }

        function chooseFiles(files) {
            choose(Array.prototype.map.call(files, function (f) { return {file: f, parts: [f.name]}; }), null, 0);
        }

        // A folder's models are its .3do files, at their paths inside it; the
        // other files of a folder (textures, notes) are left out. `list` holds
        // {file, parts}, the parts from the chosen folder's own name on.
        function chooseTree(list) {
            var tops = new Set(list.map(function (m) { return m.parts[0]; }));
            var one = tops.size === 1 && list.every(function (m) { return m.parts.length > 1; });
            var models = list.filter(function (m) { return isModel(m.parts[m.parts.length - 1]); }).map(function (m) {
                return {file: m.file, parts: one ? m.parts.slice(1) : m.parts};
            });
            choose(models, one ? list[0].parts[0] : null, list.length - models.length);
        }

        // The parts of a file's path in a chosen folder. Some browsers write a
        // backslash in a name as a folder's slash in webkitRelativePath; the
        // file's own name is as it is, so the path is its folders, then that.
        function partsOf(f) {
            var path = f.webkitRelativePath || f.name, name = f.name, slashed = name.replace(/\\/g, "/");
            if (path === slashed) return [name];
            if (path.endsWith("/" + slashed))
                return path.slice(0, path.length - slashed.length - 1).split("/").concat([name]);
            return path.split("/");
        }

        // Loose files chosen other than by the file control (the sample, a drop)
        // are shown in it too, so that it says what the line under it says.
        function showInControl(files) {
            $("folder").value = "";
            try {
                var transfer = new DataTransfer();
                Array.prototype.forEach.call(files, function (f) { transfer.items.add(f); });
                $("file").files = transfer.files;
            } catch {
                $("file").value = ""; // a browser that cannot: at least nothing else
            }
        }

        // The sample that ships with the tool, chosen as a file of its name.
        $("sample").addEventListener("click", function () {
            var text = atob(TrimshiftSample.base64), bytes = new Uint8Array(text.length);
            for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
            var files = [new File([bytes], TrimshiftSample.name)];
            showInControl(files);
            chooseFiles(files);
        });

        $("file").addEventListener("change", function () {
            $("folder").value = "";
            chooseFiles($("file").files);
        });
        $("folder").addEventListener("change", function () {
            $("file").value = "";
            chooseTree(Array.prototype.map.call($("folder").files, function (f) {
                return {file: f, parts: partsOf(f)};
            }));
        });

        // Every file under the dropped entries, with the parts of its path
        // from the drop, each the entry's own name.
        function walk(entries) {
            var found = [];
            function visit(entry, parts) {
                parts = parts.concat([entry.name]);
                if (entry.isFile) {
                    return new Promise(function (resolve, reject) { entry.file(resolve, reject); })
                        .then(function (f) { found.push({file: f, parts: parts}); });
                }
                var reader = entry.createReader();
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

        var kBusy = "Models are being shifted: wait for them, or cancel, before you choose others.";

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
            var items = e.dataTransfer.items, entries = [];
            for (var i = 0; items && i < items.length; i++) {
                var entry = items[i].webkitGetAsEntry ? items[i].webkitGetAsEntry() : null;
                if (entry) entries.push(entry);
            }
            $("file").value = "";
            $("folder").value = "";
            if (entries.some(function (entry) { return entry.isDirectory; })) {
                walk(entries).then(function (list) {
                    if (isBusy()) $("hint").textContent = kBusy;
                    else chooseTree(list);
                }, function () {
                    $("hint").textContent = "The browser could not read the dropped folder; choose it with the button.";
                });
            } else if (e.dataTransfer.files.length) {
                showInControl(e.dataTransfer.files);
                chooseFiles(e.dataTransfer.files);
            }
        });

        function current() {
            if ($("rest-choice").hidden || !$("rest").checked) return chosen;
            return {models: chosen.models.filter(function (m) { return !before.has(m.path); }), folder: chosen.folder};
        }

        return {current: current, downloaded: downloaded};
    }

    return {attach: attach};
})();
