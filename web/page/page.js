// The page's script: choosing models, the offsets as the tool reads them,
// the runs through Trimshift.run (trimshift.js), and what they show: one
// model's result as it is, several as a table of models (table.js) with
// one zip of the shifted copies. What an outcome means is outcome.js's;
// the zip's names are names.js's, its report report.js's, the zip
// zip.js's.
/* global Trimshift, TrimshiftFormat, TrimshiftOutcome, TrimshiftSample, TrimshiftViews, TrimshiftRead, TrimshiftTable, TrimshiftStorage, TrimshiftNames, TrimshiftReport, TrimshiftZip */
"use strict";
(function () {
    var $ = function (id) { return document.getElementById(id); };
    var F = TrimshiftFormat, O = TrimshiftOutcome;
    // What Shift runs: models [{file, parts, path}], each path's parts as
    // chosen (its folders inside the chosen folder, and its name); folder,
    // the chosen folder's name, where they came from one.
    var chosen = {models: [], folder: null};
    var offered = null; // the file offered: {blob, url, checked}
    var running = null; // the AbortController of the runs under way

    // ---- Choosing models ----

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
        if (!running) $("drop").classList.add("over");
    });
    document.addEventListener("dragleave", function () { $("drop").classList.remove("over"); });
    document.addEventListener("drop", function (e) {
        e.preventDefault();
        $("drop").classList.remove("over");
        if (running) {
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
                if (running) $("hint").textContent = kBusy;
                else chooseTree(list);
            }, function () {
                $("hint").textContent = "The browser could not read the dropped folder; choose it with the button.";
            });
        } else if (e.dataTransfer.files.length) {
            showInControl(e.dataTransfer.files);
            chooseFiles(e.dataTransfer.files);
        }
    });

    // ---- The offsets, as the tool reads them ----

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
                out.textContent = "read as " + F.shortest(v);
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

    // ---- One run, shown ----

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
                var cell = document.createElement(i === 0 ? "th" : "td");
                if (i === 0) {
                    cell.scope = "row";
                    cell.textContent = String(v).padStart(2, "0");
                } else {
                    cell.setAttribute("data-label", labels[i]);
                    cell.textContent = F.printed(v);
                }
                tr.appendChild(cell);
            });
        });
    }

    // What the page offers: a Blob, by a blob: URL of its own, and a check
    // that the browser still holds every part of it (TrimshiftRead.holds,
    // the Blob's `spans` where it has them). Where the browser is found not
    // to hold it already, nothing: null.
    function offerable(blob, spans) {
        return TrimshiftRead.holds(blob, spans).then(function (held) {
            if (!held) return null;
            return {url: URL.createObjectURL(blob), size: blob.size, blob: blob,
                    check: function () { return TrimshiftRead.holds(blob, spans); }};
        });
    }

    // Offers what offerable() made, or nothing.
    function offer(made, name, text) {
        if (offered) URL.revokeObjectURL(offered.made.url);
        offered = null;
        $("download").removeAttribute("href");
        $("offer").hidden = !made;
        if (!made) return;
        offered = {made: made, checked: false};
        $("download").href = made.url;
        $("download").download = name;
        $("download").textContent = text;
    }

    // Says that the browser no longer holds what it was to offer.
    function gone(what) {
        offer(null);
        $("verdict").textContent = "Failed: the browser no longer holds the shifted " + what;
        $("verdict").className = "failed";
        $("meaning").textContent = "The browser no longer holds the shifted " + what + ": shift again, or fewer " +
            "at once. Nothing is offered.";
        $("verdict").focus({preventScroll: false});
    }

    // The file offered goes only while the browser still holds every part
    // of it: the link is checked as it is pressed, and the download starts
    // once it is found whole; otherwise the page says so and offers nothing.
    $("download").addEventListener("click", function (e) {
        var o = offered;
        if (!o) return;
        if (o.checked) {
            o.checked = false; // the check's own click: the download goes
            return;
        }
        e.preventDefault();
        o.made.check().then(function (held) {
            if (offered !== o) return;
            if (!held) {
                gone("copies");
                return;
            }
            o.checked = true;
            $("download").click();
        });
    });

    // Draws the result of one model's run: {status, stdout, stderr, output,
    // ...} from Trimshift.run, or {failure, explanation} when the browser
    // could not run the tool or the run was cancelled. Whatever the last
    // run showed goes first.
    function show(r, name, size) {
        var ok = O.isDone(r);
        $("result").hidden = false;
        $("batch-part").hidden = true;
        $("next-part").hidden = true;
        $("verdict").textContent = O.headline(r, name);
        $("verdict").className = ok ? "ok" : "failed";
        $("meaning").textContent = O.meaning(r);
        var shifted = O.shiftedName(name);
        offer(null);
        $("sizes").textContent = "Model: " + F.bytes(size) + (ok ? "; output: " + F.bytes(r.outputSize) + "." :
            "; no file is offered.");
        showRun(r);
        if (!ok) {
            $("verdict").focus({preventScroll: false});
            return null;
        }
        // Offered once the browser is found to hold every part of it.
        return offerable(r.output).then(function (made) {
            if (!made) {
                gone("copy");
                return;
            }
            offer(made, shifted, "Download " + shifted + " (" + F.bytes(made.size) + ")");
            $("download").focus({preventScroll: false});
        });
    }

    // ---- Runs ----

    $("verdict").tabIndex = -1;

    // While models are shifted, nothing else can be chosen: what the page
    // shows and offers is the batch that ran.
    function lock(locked) {
        $("file").disabled = locked;
        $("folder").disabled = locked;
        $("sample").disabled = locked;
        $("shift").disabled = locked;
        $("cancel").hidden = !locked;
    }

    function ready() {
        running = null;
        $("busy").hidden = true;
        lock(false);
    }

    function start() {
        var run = new AbortController();
        running = run;
        $("hint").textContent = "";
        lock(true);
        $("progress").removeAttribute("value");
        $("progress-label").textContent = "Shifting…";
        // Progress only for a run that takes longer than a moment.
        var timer = setTimeout(function () { $("busy").hidden = false; }, 300);
        return {signal: run.signal, end: function () { clearTimeout(timer); ready(); }};
    }

    // What the last run showed and offered goes, and the browser may let
    // go of its storage: nothing of it is referred to any more.
    function forget() {
        offer(null);
        TrimshiftTable.clear();
        showRun({failure: ""});
        Trimshift.release();
    }

    function shiftOne(model, offsets) {
        var name = model.parts[model.parts.length - 1], size = model.file.size;
        var run = start();
        forget();
        TrimshiftStorage.capacity().then(function (room) {
            if (size > room.bytes) throw O.tooLarge(room, size);
            return Trimshift.run(model.file, offsets[0], offsets[1], offsets[2], {
                signal: run.signal,
                onProgress: function (done, total) {
                    $("progress").max = total;
                    $("progress").value = done;
                    $("progress-label").textContent = "Shifting… " + Math.floor(100 * done / total) + " %";
                },
            });
        }).then(function (r) {
            return show(r, name, size);
        }).catch(function (error) {
            show(error.failure !== undefined ? error : O.failure(error), name, size);
        }).then(run.end, run.end);
    }

    // ---- Many models ----

    // The zip of the models of `indices` that completed, and the report of
    // them; names.js gives each its entry. A Promise of {zip (offerable's,
    // or null where the browser no longer holds it all), stored, report},
    // stored by model index.
    function makeZip(batch, indices, results, readings) {
        var done = indices.filter(function (i) { return O.isDone(results[i]); });
        var names = TrimshiftNames.entries(done.map(function (i) { return batch.models[i].parts; }));
        var stored = {};
        done.forEach(function (i, k) { stored[i] = names.paths[k]; });
        var part = {folder: batch.folder, offsets: batch.offsets, part: batch.part,
                    models: indices.map(function (i) { return batch.models[i]; })};
        var parts = TrimshiftReport.bytes(part, indices.map(function (i) { return results[i]; }),
                                          indices.map(function (i) { return i in stored ? stored[i] : null; }),
                                          readings);
        var report = new Blob(parts, {type: "text/plain"}); // before the parts go to have their CRC summed
        var summed = parts.reduce(function (crc, piece) {
            return crc.then(function (value) { return Trimshift.crc32(piece, value); });
        }, Promise.resolve(0));
        return summed.then(function (crc) {
            var now = new Date();
            var files = done.map(function (i) {
                var r = results[i];
                return {name: stored[i], data: r.bytes || r.output, crc32: r.crc32, date: now};
            });
            files.push({name: names.report, data: report, crc32: crc, date: now});
            var zip = TrimshiftZip.make(files);
            return offerable(zip, zip.spans).then(function (made) {
                return {zip: made, stored: stored, report: names.report};
            });
        });
    }

    // The parts a batch runs in, in order, each of models whose shifted
    // copies come to at most `room` bytes: [[index...]...] (a model larger
    // than that alone in a part of its own), and the models larger than
    // `most`, more than the browser holds at all.
    function plan(models, room, most) {
        var parts = [], tooLarge = [], part = [], bytes = 0;
        models.forEach(function (m, i) {
            var size = m.file.size;
            if (size > most) {
                tooLarge.push(i);
                return;
            }
            if (part.length && bytes + size > room) {
                parts.push(part);
                part = [];
                bytes = 0;
            }
            part.push(i);
            bytes += size;
        });
        if (part.length) parts.push(part);
        return {parts: parts, tooLarge: tooLarge};
    }

    function shiftMany(batch) {
        var list = batch.models, offsets = batch.offsets;
        var run = start();
        forget();
        var results = new Array(list.length);
        var total = list.reduce(function (n, m) { return n + m.file.size; }, 0);
        var readings = null;
        Trimshift.readOffsets(offsets).then(function (v) { readings = v; }, function () {});

        $("result").hidden = false;
        $("batch-part").hidden = false;
        $("verdict").textContent = "Shifting " + F.plural(list.length, "model", "models") + "…";
        $("verdict").className = "";
        $("meaning").textContent = "";
        $("sizes").textContent = "";
        $("summary").textContent = "";
        $("detail-name").hidden = true;
        $("detail-meaning").hidden = true;
        offer(null);
        showRun({failure: ""});
        var table = TrimshiftTable.show(batch, results, function (i) {
            var r = results[i];
            $("detail-name").hidden = false;
            $("detail-name").textContent = list[i].path + ": " + O.stateOf(r);
            $("detail-meaning").hidden = false;
            $("detail-meaning").textContent = O.meaning(r);
            showRun(r);
        });

        // The progress is drawn four times a second, and the rows of the
        // runs that ended once a second, however many end in between: each
        // change lays out the page, its table of models too, again.
        var changed = [], drawing = false, rowsDrawn = performance.now();
        var partTotal = 0, partModels = 0, finished = 0, readBytes = 0;
        function draw(last) {
            drawing = false;
            var now = performance.now();
            if (last || now - rowsDrawn >= 1000) {
                rowsDrawn = now;
                changed.splice(0).forEach(table.update);
            }
            $("progress").max = Math.max(partTotal, 1);
            $("progress").value = partTotal ? readBytes : finished;
            $("progress-label").textContent = "Shifting… " + F.count(finished) + " of " +
                F.plural(partModels, "model", "models") + ", " + F.count(readBytes) + " of " +
                F.bytes(partTotal) + (partTotal ? " (" + Math.floor(100 * readBytes / partTotal) + " %)" : "");
        }
        function redraw(i) {
            if (i !== undefined) changed.push(i);
            if (!drawing) {
                drawing = true;
                setTimeout(draw, 250);
            }
        }

        // Runs the models of one part; a Promise that ends with the last.
        function runPart(indices) {
            partTotal = indices.reduce(function (n, i) { return n + list[i].file.size; }, 0);
            partModels = indices.length;
            finished = 0;
            readBytes = 0;
            return Promise.all(indices.map(function (i) {
                var m = list[i], read = 0;
                return Trimshift.run(m.file, offsets[0], offsets[1], offsets[2], {
                    signal: run.signal,
                    crc32: true, // for the zip, with small outputs as bytes
                    bytes: true,
                    onProgress: function (done) {
                        readBytes += done - read;
                        read = done;
                        redraw();
                    },
                }).then(function (r) { return r; }, O.failure).then(function (r) {
                    results[i] = r;
                    readBytes += m.file.size - read;
                    finished++;
                    redraw(i);
                });
            }));
        }

        // A part's outputs, once its zip is downloaded and the next part
        // runs: the page lets go of them, so that the browser can too.
        function letGo(indices) {
            indices.forEach(function (i) {
                var r = results[i];
                if (r.failure !== undefined) return;
                results[i] = {status: r.status, stdout: r.stdout, stderr: r.stderr, message: r.message,
                              records: r.records, outputSize: r.outputSize, crc32: r.crc32, bytes: null,
                              output: null, readFailure: r.readFailure, writeFailure: r.writeFailure,
                              storageLost: r.storageLost, downloaded: true};
            });
        }

        var zipBase = batch.folder || "models";
        var parts = []; // the parts the batch runs in, once planned
        TrimshiftStorage.capacity().then(function (room) {
            // A browser that frees what the page lets go of may do so only a
            // while after the next part has started (Firefox held two parts
            // at once), so where one part will not do, a part is at most
            // half of what it holds.
            var whole = total <= room.bytes * 0.85 || !room.frees;
            var planned = plan(list, whole ? room.bytes * 0.85 : room.bytes / 2, room.bytes);
            planned.tooLarge.forEach(function (i) {
                results[i] = O.tooLarge(room, list[i].file.size);
                table.update(i);
            });
            parts = planned.parts;
            if (!room.frees) {
                parts.slice(1).forEach(function (indices) {
                    indices.forEach(function (i) {
                        results[i] = O.notHeld(room);
                        table.update(i);
                    });
                });
                parts = parts.slice(0, 1);
            }
            function part(k) {
                var indices = parts[k], named = parts.length > 1;
                var zipName = zipBase + "-shifted" + (named ? "-" + (k + 1) + "-of-" + parts.length : "") + ".zip";
                $("next-part").hidden = true;
                if (named) $("verdict").textContent = "Shifting part " + (k + 1) + " of " + parts.length + "…";
                return runPart(indices).then(function () {
                    draw(true);
                    var c = TrimshiftReport.counts(results.filter(function (r) { return r; }));
                    $("summary").textContent = TrimshiftReport.summary(c) + ". Choose a model to see its run.";
                    var done = indices.filter(function (i) { return O.isDone(results[i]); }).length;
                    if (run.signal.aborted) return finish(done, k);
                    // A part that kept nothing offers nothing; the next goes on.
                    if (done === 0) return k + 1 < parts.length ? part(k + 1) : finish(0, k);
                    return makeZip(Object.assign({part: named ? [k + 1, parts.length] : null}, batch), indices,
                                   results, readings).then(function (made) {
                        table.stored(made.stored);
                        return Promise.resolve(made.zip !== null).then(function (held) {
                            if (!held) return finish(0, k, true);
                            offerPart(made, zipName, indices, done, k, parts.length, room);
                            // Nothing that waits for the next part may refer
                            // to this one's zip, or the browser keeps it.
                            made = null;
                            if (k + 1 === parts.length) return null;
                            return new Promise(function (resolve) {
                                function stop() { resolve(finish(0, k)); }
                                $("next-part").hidden = false;
                                $("next-part").textContent = "Shift part " + (k + 2) + " of " + parts.length;
                                $("next-part").onclick = function () {
                                    $("next-part").onclick = null;
                                    run.signal.removeEventListener("abort", stop);
                                    letGo(indices);
                                    offer(null);
                                    Trimshift.release();
                                    resolve(part(k + 1));
                                };
                                run.signal.addEventListener("abort", stop);
                            });
                        });
                    });
                });
            }
            if (!parts.length) return finish(0, -1);
            return part(0);
        }).catch(function (error) {
            $("verdict").textContent = "Failed: the zip could not be made";
            $("verdict").className = "failed";
            $("meaning").textContent = "The page could not put the shifted copies together (" + error.message +
                "), so nothing is offered. Shift again, or fewer models at once.";
            offer(null);
        }).then(function () {
            $("next-part").hidden = true;
            run.end();
        }, run.end);

        // The verdict where nothing more is offered: cancelled, nothing
        // completed, or the browser no longer holds the copies.
        function finish(done, k, gone) {
            results.forEach(function (r, i) {
                if (!r) {
                    results[i] = O.failure(new DOMException("not run", "AbortError"));
                    table.update(i);
                }
            });
            var c = TrimshiftReport.counts(results);
            var before = k > 0 && c.shifted + c.copied > 0; // in the parts downloaded before
            $("summary").textContent = TrimshiftReport.summary(c) + ". Choose a model to see its run.";
            $("verdict").textContent = run.signal.aborted ? "Cancelled" : gone ?
                "Failed: the browser no longer holds the shifted copies" :
                before ? "Failed: no model of part " + (k + 1) + " of " + parts.length + " was shifted" :
                "Failed: no model was shifted";
            $("verdict").className = "failed";
            $("meaning").textContent = run.signal.aborted ?
                "The runs were stopped before they ended; nothing more is offered." : gone ?
                "The browser no longer holds the shifted copies: shift again, or fewer at once." :
                "No model " + (before ? "of this part " : "") + "completed, so no zip is offered" +
                (before ? " for it" : "") + "; the table says what became of each.";
            $("sizes").textContent = "Models: " + F.bytes(total) + "; no file is offered.";
            offer(null);
            $("verdict").focus({preventScroll: false});
            return null;
        }

        function offerPart(made, zipName, indices, done, k, count, room) {
            var all = done === indices.length;
            var named = count > 1;
            // A model without the tag is done, but copied, not shifted.
            var copied = indices.filter(function (i) { return O.isCopied(results[i]); }).length;
            var shifted = done - copied, also = copied ? ", " + F.count(copied) + " copied unchanged" : "";
            $("verdict").textContent = named ?
                "Done: part " + (k + 1) + " of " + count + ", " + F.count(shifted) + " of " +
                F.plural(indices.length, "model", "models") + " shifted" + also :
                all && done === list.length ? "Done: all " + F.plural(done, "model", "models") +
                    (copied ? ": " + F.count(shifted) + " shifted" + also : " shifted") :
                "Done: " + F.count(shifted) + " of " + F.plural(list.length, "model", "models") + " shifted" + also;
            $("verdict").className = all ? "ok" : "partial";
            $("meaning").textContent = (named ? "This browser holds about " + F.size(room.bytes) +
                " of shifted copies at once, in " + room.where + ", so the models are shifted in " + count +
                " parts, each a zip of its own: download this one" +
                (k + 1 < count ? ", then shift the next; the page lets go of this part's copies as it does. " :
                    ". ") : "") +
                "The zip holds every model of " + (named ? "the part" : "the batch") + " that completed, at its " +
                "own path" + (batch.folder ? " in " + batch.folder : "") + ", and " + made.report + ": the " +
                "tool's messages and report for each. " + (all ? "" :
                "A model that failed or was not run is not in the zip. ") +
                (Object.keys(made.stored).some(function (i) { return made.stored[i] !== list[i].path; }) ?
                    "Names that not every system can hold, or that would meet another's, are changed in " +
                    "the zip; their rows and the report say how." : "");
            $("sizes").textContent = "Models: " + F.bytes(total) + "; the zip: " + F.bytes(made.zip.size) + ".";
            offer(made.zip, zipName, "Download " + zipName + " (" + F.plural(done, "model", "models") + ", " +
                  F.bytes(made.zip.size) + ")");
            $("download").focus({preventScroll: false});
        }
    }

    $("form").addEventListener("submit", function (e) {
        e.preventDefault();
        if (running) return;
        if (!chosen.models.length) {
            $("hint").textContent = "Choose a model file first.";
            $("file").focus();
            return;
        }
        var offsets = fields.map(function (k) { return $(k).value; });
        showReadings();
        if (chosen.models.length === 1 && !chosen.folder) shiftOne(chosen.models[0], offsets);
        else shiftMany({models: chosen.models.slice(), folder: chosen.folder, offsets: offsets});
    });

    $("cancel").addEventListener("click", function () {
        if (running) running.abort();
    });
})();
