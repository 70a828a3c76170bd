// The page's script: choosing models, the offsets as the tool reads them,
// the runs through Trimshift.run (trimshift.js), and what they show: one
// model's result as it is, several as a table of models, one zip of the
// shifted copies (zip.js) and the views of each (views.js).
"use strict";
(function () {
    var $ = function (id) { return document.getElementById(id); };
    var models = [];      // what Shift runs: {file, path}, path inside the chosen folder or the file's name
    var folder = null;    // the chosen folder's name, when the models came from one
    var offered = null;   // the blob URL of the last file offered
    var kReportName = "trimshift-report.txt";

    // 1234567 as "1,234,567", as fast as a thousand rows need it.
    function count(n) {
        return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ",");
    }

    function bytes(n) {
        return count(n) + " bytes";
    }

    function plural(n, one, many) {
        return count(n) + " " + (n === 1 ? one : many);
    }

    // ---- Choosing models ----

    function isModel(name) {
        return /\.3do$/i.test(name);
    }

    // `list` holds {file, path}; `from` names the folder they came from.
    function choose(list, from, left) {
        models = list;
        folder = from || null;
        var size = list.reduce(function (n, m) { return n + m.file.size; }, 0);
        $("chosen").textContent = list.length === 0 ?
            (left ? "The folder holds no .3do file; " + plural(left, "other file was", "other files were") +
                    " left out." : "Choose one model or several, or a folder, or drop them anywhere on this page.") :
            list.length === 1 && !folder ? "Chosen: " + list[0].path + " (" + bytes(size) + ")" :
            "Chosen: " + plural(list.length, "model", "models") + (folder ? " from " + folder : "") +
                " (" + bytes(size) + ")" + (left ? "; " + plural(left, "file", "files") +
                " without the .3do ending left out" : "") + ".";
        $("hint").textContent = "";
    }

    function byPath(a, b) {
        return a.path < b.path ? -1 : a.path > b.path ? 1 : 0;
    }

    function chooseFiles(files) {
        choose(Array.prototype.map.call(files, function (f) { return {file: f, path: f.name}; }).sort(byPath),
               null, 0);
    }

    // A folder's models are its .3do files, at their paths inside it; the
    // other files of a folder (textures, notes) are left out.
    function chooseTree(list) {
        var tops = {};
        list.forEach(function (m) { tops[m.path.split("/")[0]] = true; });
        var names = Object.keys(tops);
        var one = names.length === 1 && list.every(function (m) { return m.path.indexOf("/") > 0; });
        var chosen = list.filter(function (m) { return isModel(m.path); }).map(function (m) {
            return {file: m.file, path: one ? m.path.slice(m.path.indexOf("/") + 1) : m.path};
        });
        chosen.sort(byPath);
        choose(chosen, one ? names[0] : null, list.length - chosen.length);
    }

    $("file").addEventListener("change", function () {
        $("folder").value = "";
        chooseFiles($("file").files);
    });
    $("folder").addEventListener("change", function () {
        $("file").value = "";
        chooseTree(Array.prototype.map.call($("folder").files, function (f) {
            return {file: f, path: f.webkitRelativePath || f.name};
        }));
    });

    // Every file under the dropped entries, with its path from the drop.
    function walk(entries) {
        var found = [];
        function visit(entry) {
            if (entry.isFile) {
                return new Promise(function (resolve, reject) { entry.file(resolve, reject); })
                    .then(function (f) { found.push({file: f, path: entry.fullPath.replace(/^\/+/, "")}); });
            }
            var reader = entry.createReader();
            function more() {
                return new Promise(function (resolve, reject) { reader.readEntries(resolve, reject); })
                    .then(function (batch) {
                        if (!batch.length) return null;
                        return Promise.all(batch.map(visit)).then(more);
                    });
            }
            return more();
        }
        return Promise.all(entries.map(visit)).then(function () { return found; });
    }

    // Files or folders dropped anywhere on the page are the models.
    document.addEventListener("dragover", function (e) {
        e.preventDefault();
        $("drop").classList.add("over");
    });
    document.addEventListener("dragleave", function () { $("drop").classList.remove("over"); });
    document.addEventListener("drop", function (e) {
        e.preventDefault();
        $("drop").classList.remove("over");
        var items = e.dataTransfer.items, entries = [];
        for (var i = 0; items && i < items.length; i++) {
            var entry = items[i].webkitGetAsEntry ? items[i].webkitGetAsEntry() : null;
            if (entry) entries.push(entry);
        }
        $("file").value = "";
        $("folder").value = "";
        if (entries.some(function (entry) { return entry.isDirectory; })) {
            walk(entries).then(chooseTree, function () {
                $("hint").textContent = "The browser could not read the dropped folder; choose it with the button.";
            });
        } else if (e.dataTransfer.files.length) {
            chooseFiles(e.dataTransfer.files);
        }
    });

    // ---- The offsets, as the tool reads them ----

    // The shortest decimal that is this single-precision value.
    function shortest(v) {
        if (v === 0) return 1 / v < 0 ? "-0" : "0";
        for (var p = 1; p < 9; p++) {
            var t = +v.toPrecision(p);
            if (Math.fround(t) === v) return String(t);
        }
        return String(v);
    }

    var fields = ["dx", "dy", "dz"];
    var reading = 0; // the last request, so that an older answer is dropped

    function showReadings() {
        var texts = fields.map(function (k) { return $(k).value; });
        var asked = ++reading;
        Trimshift.readOffsets(texts).then(function (values) {
            if (asked !== reading) return;
            values.forEach(function (v, i) {
                var out = $(fields[i] + "-read"), typed = texts[i].trim();
                out.className = "";
                if (v === null) {
                    out.textContent = "out of range: the tool refuses it";
                    out.className = "refused";
                    return;
                }
                out.textContent = "read as " + shortest(v);
                // Where the text is no plain number, or another one, say so.
                var plain = typed === "" || (isFinite(+typed) && Math.fround(+typed) === v &&
                                             !/^[-+]?0[xob]/i.test(typed));
                if (!plain) out.className = "differs";
            });
        }, function () {
            fields.forEach(function (k) { $(k + "-read").textContent = ""; });
        });
    }
    var readTimer = null;
    fields.forEach(function (k) {
        ["input", "change"].forEach(function (type) {
            $(k).addEventListener(type, function () {
                clearTimeout(readTimer);
                readTimer = setTimeout(showReadings, 120);
            });
        });
    });
    showReadings();

    // ---- What a run means ----

    // model.3do gives model-shifted.3do; a name without an extension gets
    // -shifted at its end.
    function shiftedName(name) {
        var dot = name.lastIndexOf(".");
        return dot > 0 ? name.slice(0, dot) + "-shifted" + name.slice(dot) : name + "-shifted";
    }

    function baseName(path) {
        return path.slice(path.lastIndexOf("/") + 1);
    }

    // Whether the tool made an output, and its size, without making a Blob
    // of an output that came as bytes.
    function made(r) {
        return Boolean(r.bytes || r.output);
    }

    function outputSize(r) {
        return r.bytes ? r.bytes.length : r.output.size;
    }

    function isDone(r) {
        return r.failure === undefined && r.status === 0 && r.stderr === "" && made(r);
    }

    // Done, Failed or Not run: a run refused before it wrote is not run.
    function stateOf(r) {
        if (isDone(r)) return "Done";
        if (r.failure !== undefined) return r.cancelled ? "Not run" : "Failed";
        return r.status === 0 && !r.readFailure && !r.writeFailure ? "Not run" : "Failed";
    }

    // What a run's outcome means, in plain words. The browser's own
    // failures come first: the tool reports them as failed reads or writes
    // of a model that may well be whole.
    function meaning(r) {
        if (r.failure !== undefined) return r.explanation;
        if (isDone(r))
            return r.stdout === "" ? "The file has no SZYX tag at a 4-byte boundary, so it is copied unchanged." :
                "The 32 records of the first SZYX block are shifted; every other byte is as it was.";
        if (r.readFailure)
            return "The browser could not read the model to its end (" + r.readFailure + ": it may have " +
                "changed or moved on the disk since it was chosen), so no shifted file is offered. The " +
                "model itself may be whole: choose it again and retry.";
        if (r.writeFailure)
            return "The browser could not store the shifted copy (" + r.writeFailure + "): its space for " +
                "downloads may be full. The command-line tool has no such limit. No shifted file is offered.";
        // The tool's message by its name (src/messages.cpp), as the engine tells it.
        var explained = meanings[r.message];
        if (explained) return explained;
        if (r.status !== 0) return "The tool failed, so no shifted file is offered.";
        return "The tool refused to run; nothing was written.";
    }
    var meanings = {
        "out-of-range": "An offset is infinite, not a number, or larger than the largest single-precision " +
            "value (about 3.4e38), so the tool did not run. Nothing was written. Change the offset " +
            "named in the message below.",
        "read-helm": "The file ends inside the Helm coordinate block: after its SZYX tag come fewer than " +
            "the 3 header words and 32 records (524 bytes, 528 with the tag) that a block holds. " +
            "The model is cut short or damaged, so no shifted file is offered.",
    };

    // The browser's own failures are told apart from the model's.
    function headline(r, name) {
        if (isDone(r)) return "Done: " + shiftedName(name);
        if (r.failure !== undefined) return r.failure;
        if (r.readFailure) return "Failed: the browser could not read " + name;
        if (r.writeFailure) return "Failed: the browser could not store the shifted copy";
        return r.status === 0 ? "Not run" : "Failed: " + name + " is not a complete model";
    }

    // What the page shows when Trimshift.run gave no result.
    function failure(error) {
        if (error.name === "AbortError")
            return {failure: "Cancelled", cancelled: true,
                    explanation: "The run was stopped before it ended; nothing is offered."};
        if (error.name === "StorageError")
            return {failure: "Failed: the browser could not store the shifted copy",
                    explanation: error.message + " No shifted file is offered."};
        return {failure: "Failed: the browser could not run the tool",
                explanation: "The browser stopped the tool before it could run (" + error.message + "). " +
                    (location.protocol === "file:" ?
                        "Some browsers run less from a page opened as a file: open it through a local " +
                        "server instead (in this page's folder, run python3 -m http.server 8000, then " +
                        "visit http://127.0.0.1:8000/), or use another browser." :
                        "Reload the page and try again, or use another browser.")};
    }

    var labels = ["", "old x", "old y", "old z", "new x", "new y", "new z"];

    // The tool's message, its report, the views and the records of one run.
    function showRun(r) {
        var failed = r.failure !== undefined;
        var stderr = failed ? "" : r.stderr;
        var stdout = failed ? "" : r.stdout;
        $("messages-part").hidden = stderr === "";
        $("messages").textContent = stderr;
        var rows = failed ? [] : r.records || [];
        $("report-part").hidden = stdout === "";
        $("report").textContent = stdout;
        var views = $("views");
        views.textContent = "";
        var tbody = $("records").tBodies[0];
        tbody.textContent = "";
        if (rows.length) {
            views.appendChild(TrimshiftViews.view(rows, 0, 1, "Top (x–y)"));
            views.appendChild(TrimshiftViews.view(rows, 0, 2, "Front (x–z)"));
            views.appendChild(TrimshiftViews.view(rows, 1, 2, "Side (y–z)"));
        }
        rows.forEach(function (row) {
            var tr = tbody.insertRow();
            row.forEach(function (v, i) {
                var cell = i === 0 ? document.createElement("th") : document.createElement("td");
                if (i === 0) cell.scope = "row";
                else cell.setAttribute("data-label", labels[i]);
                cell.textContent = v;
                tr.appendChild(cell);
            });
        });
    }

    function offer(blob, name, text) {
        if (offered) URL.revokeObjectURL(offered);
        offered = null;
        $("download").removeAttribute("href");
        $("offer").hidden = !blob;
        if (!blob) return;
        offered = URL.createObjectURL(blob);
        $("download").href = offered;
        $("download").download = name;
        $("download").textContent = text;
    }

    // Draws the result of one model's run: {status, stdout, stderr, output,
    // ...} from Trimshift.run, or {failure, explanation} when the browser
    // could not run the tool or the run was cancelled. Whatever the last
    // run showed goes first.
    function show(r, name, size) {
        var ok = isDone(r);
        $("result").hidden = false;
        $("batch-part").hidden = true;
        $("verdict").textContent = headline(r, name);
        $("verdict").className = ok ? "ok" : "failed";
        $("meaning").textContent = meaning(r);
        offer(ok ? r.output : null, shiftedName(name),
              ok ? "Download " + shiftedName(name) + " (" + bytes(r.output.size) + ")" : "");
        var wrote = r.failure === undefined && r.output !== null;
        $("sizes").textContent = "Model: " + bytes(size) + (wrote ? "; output: " + bytes(r.output.size) : "") +
            (ok ? "." : "; no file is offered.");
        showRun(r);
        (ok ? $("download") : $("verdict")).focus({preventScroll: false});
    }

    // ---- Runs ----

    $("verdict").tabIndex = -1;
    var running = null; // the AbortController of the runs under way

    function ready() {
        running = null;
        $("busy").hidden = true;
        $("cancel").hidden = true;
        $("shift").disabled = false;
    }

    function start() {
        var run = new AbortController();
        running = run;
        $("hint").textContent = "";
        $("shift").disabled = true;
        $("cancel").hidden = false;
        $("progress").removeAttribute("value");
        $("progress-label").textContent = "Shifting…";
        // Progress only for a run that takes longer than a moment.
        var timer = setTimeout(function () { $("busy").hidden = false; }, 300);
        return {signal: run.signal, end: function () { clearTimeout(timer); ready(); }};
    }

    function shiftOne(model, offsets) {
        var name = baseName(model.path), size = model.file.size;
        var run = start();
        Trimshift.run(model.file, offsets[0], offsets[1], offsets[2], {
            signal: run.signal,
            onProgress: function (done, total) {
                $("progress").max = total;
                $("progress").value = done;
                $("progress-label").textContent = "Shifting… " + Math.floor(100 * done / total) + " %";
            },
        }).then(function (r) {
            show(r, name, size);
        }, function (error) {
            show(failure(error), name, size);
        }).then(run.end);
    }

    // The same name twice in one zip would hide one of them: a second one
    // gets " (2)" before its extension.
    function unique(path, taken) {
        var name = path, n = 1;
        while (taken[name]) {
            n++;
            var dot = path.lastIndexOf("."), slash = path.lastIndexOf("/");
            name = dot > slash + 1 ? path.slice(0, dot) + " (" + n + ")" + path.slice(dot) : path + " (" + n + ")";
        }
        taken[name] = true;
        return name;
    }

    // The batch's text report: each model's path, its outcome, and what the
    // tool wrote to each stream, as it wrote it.
    function reportText(list, results, offsets, readings) {
        var done = results.filter(isDone).length;
        var out = "Trimshift: " + plural(list.length, "model", "models") + (folder ? " from " + folder : "") +
            ", shifted by dx " + offsets[0] + ", dy " + offsets[1] + ", dz " + offsets[2] +
            (readings ? " (the tool read " + readings.map(function (v) {
                return v === null ? "out of range" : shortest(v);
            }).join(", ") + ")" : "") + ".\n" + done + " completed, " + (list.length - done) +
            " did not; the zip holds those that completed, at their own paths.\n";
        list.forEach(function (m, i) {
            var r = results[i];
            out += "\n== " + m.path + "\n";
            out += "Result: " + stateOf(r) + (r.failure === undefined ? ", status " + r.status : "") + "\n";
            if (r.failure !== undefined) {
                out += r.failure + ": " + r.explanation + "\n";
                return;
            }
            out += "Standard error:" + (r.stderr === "" ? " nothing\n" : "\n" + r.stderr);
            out += "Standard output:" + (r.stdout === "" ? " nothing\n" : "\n" + r.stdout);
        });
        return out;
    }

    function makeZip(list, results, report) {
        var taken = {}, now = new Date(), files = [];
        list.forEach(function (m, i) {
            var r = results[i];
            if (isDone(r)) files.push({name: unique(m.path, taken), data: r.bytes || r.output, crc32: r.crc32, date: now});
        });
        var text = new TextEncoder().encode(report);
        files.push({name: unique(kReportName, taken), data: new Blob([text]), crc32: trimshiftCrc32(0, text),
                    date: now});
        return TrimshiftZip.make(files);
    }

    // One row for each model: its path, what became of it, the tool's
    // message and the sizes; choosing the path shows that model's run.
    function batchRows(list, results) {
        var tbody = $("models").tBodies[0];
        tbody.textContent = "";
        var rows = document.createDocumentFragment();
        list.forEach(function (m, i) {
            var tr = document.createElement("tr");
            var th = document.createElement("th");
            th.scope = "row";
            var button = document.createElement("button");
            button.type = "button";
            button.className = "row";
            button.textContent = m.path;
            button.addEventListener("click", function () { chooseRow(i); });
            th.appendChild(button);
            tr.appendChild(th);
            ["state", "message", "sizes"].forEach(function (k) {
                var td = document.createElement("td");
                td.className = k;
                tr.appendChild(td);
            });
            rows.appendChild(tr);
        });
        tbody.appendChild(rows);

        function chooseRow(i) {
            var r = results[i];
            if (!r) return;
            Array.prototype.forEach.call(tbody.rows, function (tr, k) { tr.classList.toggle("chosen", k === i); });
            $("detail-name").hidden = false;
            $("detail-name").textContent = list[i].path + ": " + stateOf(r);
            $("detail-meaning").hidden = false;
            $("detail-meaning").textContent = meaning(r);
            showRun(r);
        }
    }

    function fillRow(tr, model, r) {
        var state = stateOf(r);
        tr.cells[1].textContent = state;
        tr.cells[1].className = "state state-" + state.replace(" ", "-");
        tr.cells[2].textContent = r.failure !== undefined ? r.failure : r.stderr.replace(/\n$/, "") || "—";
        tr.cells[3].textContent = bytes(model.file.size) +
            (r.failure === undefined && made(r) ? " → " + bytes(outputSize(r)) : "");
    }

    function shiftMany(list, offsets) {
        var run = start();
        var results = new Array(list.length);
        var total = list.reduce(function (n, m) { return n + m.file.size; }, 0);
        var read = new Array(list.length).fill(0);
        var finished = 0, readBytes = 0;
        var readings = null;
        Trimshift.readOffsets(offsets).then(function (v) { readings = v; }, function () {});

        $("result").hidden = false;
        $("batch-part").hidden = false;
        $("verdict").textContent = "Shifting " + plural(list.length, "model", "models") + "…";
        $("verdict").className = "";
        $("meaning").textContent = "";
        $("sizes").textContent = "";
        $("summary").textContent = "";
        $("detail-name").hidden = true;
        $("detail-meaning").hidden = true;
        offer(null);
        showRun({failure: ""});
        batchRows(list, results);

        // The progress is drawn four times a second, and the rows of the
        // runs that ended once a second, however many end in between: each
        // change lays out the page, its table of models too, again.
        var changed = [], drawing = false, rowsDrawn = performance.now();
        function draw(last) {
            drawing = false;
            var now = performance.now();
            if (last || now - rowsDrawn >= 1000) {
                rowsDrawn = now;
                var tbody = $("models").tBodies[0];
                changed.splice(0).forEach(function (i) { fillRow(tbody.rows[i], list[i], results[i]); });
            }
            $("progress").max = Math.max(total, 1);
            $("progress").value = total ? readBytes : finished;
            $("progress-label").textContent = "Shifting… " + count(finished) + " of " +
                plural(list.length, "model", "models") + ", " + count(readBytes) + " of " +
                bytes(total) + (total ? " (" + Math.floor(100 * readBytes / total) + " %)" : "");
        }
        function redraw(i) {
            if (i !== undefined) changed.push(i);
            if (!drawing) {
                drawing = true;
                setTimeout(draw, 250);
            }
        }

        var runs = list.map(function (m, i) {
            return Trimshift.run(m.file, offsets[0], offsets[1], offsets[2], {
                signal: run.signal,
                crc32: true, // for the zip, with small outputs as bytes
                bytes: true,
                onProgress: function (done) {
                    readBytes += done - read[i];
                    read[i] = done;
                    redraw();
                },
            }).then(function (r) { return r; }, failure).then(function (r) {
                results[i] = r;
                readBytes += m.file.size - read[i];
                read[i] = m.file.size;
                finished++;
                redraw(i);
            });
        });
        Promise.all(runs).then(function () {
            draw(true);
            var done = results.filter(isDone).length;
            var cancelled = run.signal.aborted;
            var failedCount = results.filter(function (r) { return stateOf(r) === "Failed"; }).length;
            $("summary").textContent = count(done) + " completed, " + count(failedCount) +
                " failed, " + count(list.length - done - failedCount) + " not run." +
                " Choose a model to see its run.";
            var zipName = (folder || "models") + "-shifted.zip";
            if (cancelled || done === 0) {
                $("verdict").textContent = cancelled ? "Cancelled" : "Failed: no model was shifted";
                $("verdict").className = "failed";
                $("meaning").textContent = cancelled ? "The runs were stopped before they ended; nothing is offered." :
                    "No model completed, so no zip is offered; the table says what became of each.";
                $("sizes").textContent = "Models: " + bytes(total) + "; no file is offered.";
                offer(null);
                $("verdict").focus({preventScroll: false});
                return;
            }
            var zip = makeZip(list, results, reportText(list, results, offsets, readings));
            $("verdict").textContent = done === list.length ? "Done: all " + plural(done, "model", "models") + " shifted" :
                "Done: " + count(done) + " of " + plural(list.length, "model", "models") + " shifted";
            $("verdict").className = done === list.length ? "ok" : "partial";
            $("meaning").textContent = "The zip holds every model that completed, at its own path" +
                (folder ? " in " + folder : "") + ", and " + kReportName + ": the tool's messages and report" +
                " for every model. " + (done === list.length ? "" :
                "A model that failed or was not run is not in the zip.");
            $("sizes").textContent = "Models: " + bytes(total) + "; the zip: " + bytes(zip.size) + ".";
            offer(zip, zipName, "Download " + zipName + " (" + plural(done, "model", "models") + ", " +
                  bytes(zip.size) + ")");
            $("download").focus({preventScroll: false});
        }).then(run.end);
    }

    $("form").addEventListener("submit", function (e) {
        e.preventDefault();
        if (running) return;
        if (!models.length) {
            $("hint").textContent = "Choose a model file first.";
            $("file").focus();
            return;
        }
        var offsets = fields.map(function (k) { return $(k).value; });
        showReadings();
        if (models.length === 1 && !folder) shiftOne(models[0], offsets);
        else shiftMany(models.slice(), offsets);
    });

    $("cancel").addEventListener("click", function () {
        if (running) running.abort();
    });
})();
