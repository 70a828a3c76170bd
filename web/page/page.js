// The page's script: the offsets as the tool reads them, the runs through
// Trimshift.run (trimshift.js), and what they show: one model's result as
// it is, several as a table of models (table.js) with one zip of the
// shifted copies, in parts (batch.js). Choosing models is choose.js's;
// what an outcome means is outcome.js's; the zip's names are names.js's,
// its report report.js's, the zip zip.js's.
/* global Trimshift, TrimshiftBatch, TrimshiftChoose, TrimshiftFormat, TrimshiftOffer, TrimshiftDisk, TrimshiftOutcome, TrimshiftViews, TrimshiftTable, TrimshiftStorage, TrimshiftReport, TrimshiftNames */
"use strict";
(function () {
    var $ = function (id) { return document.getElementById(id); };
    var F = TrimshiftFormat, O = TrimshiftOutcome, B = TrimshiftBatch;
    var offerable = TrimshiftOffer.offerable, offer = TrimshiftOffer.offer, gone = TrimshiftOffer.gone;
    var running = null; // the AbortController of the runs under way
    // What Shift runs (choose.js): nothing may be chosen while runs go on.
    var choice = TrimshiftChoose.attach(function () { return running !== null; });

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

    // The last run's copies on disk (TrimshiftDisk), each {file, offered}.
    var copies = [];
    // The copies on disk of pages closed since go as the page starts.
    TrimshiftDisk.sweep();

    function keep(r, offered) {
        if (r.output instanceof File) copies.push({file: r.output, offered: offered});
    }

    // What the last run showed and offered goes, and the browser may let
    // go of its storage: nothing of it is referred to any more. Its copies
    // on disk go too, but for those offered in a download already started,
    // which may still be reading them: they go when the page next starts.
    function forget() {
        var last = TrimshiftOffer.current(), pressed = last !== null && last.pressed;
        TrimshiftDisk.remove(copies.filter(function (c) { return !pressed || !c.offered; }).map(function (c) {
            return c.file;
        }));
        copies = [];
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
                folder: room.folder,
                onProgress: function (done, total) {
                    $("progress").max = total;
                    $("progress").value = done;
                    $("progress-label").textContent = "Shifting… " + Math.floor(100 * done / total) + " %";
                },
            });
        }).then(function (r) {
            keep(r, O.isDone(r));
            return show(r, name, size);
        }).catch(function (error) {
            show(error.failure !== undefined ? error : O.failure(error), name, size);
        }).then(run.end, run.end);
    }

    // ---- Many models ----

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
        function runPart(indices, room) {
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
                    folder: room.folder,
                    onProgress: function (done) {
                        readBytes += done - read;
                        read = done;
                        redraw();
                    },
                }).then(function (r) { return r; }, O.failure).then(function (r) {
                    keep(r, O.isDone(r));
                    results[i] = r;
                    readBytes += m.file.size - read;
                    finished++;
                    redraw(i);
                });
            }));
        }

        // A part's outputs, once the next part runs: the page lets go of
        // them, so that the browser can too. Those of a zip not downloaded
        // are shifted, not downloaded, from then on: never Done.
        function letGo(indices, downloaded) {
            indices.forEach(function (i) {
                var r = results[i];
                if (r.failure !== undefined) return;
                if (!downloaded && O.isDone(r)) dropped.push(i);
                results[i] = {status: r.status, stdout: r.stdout, stderr: r.stderr, message: r.message,
                              records: r.records, complete: r.complete, outputSize: r.outputSize, crc32: r.crc32,
                              bytes: null,
                              output: null, readFailure: r.readFailure, writeFailure: r.writeFailure,
                              storageLost: r.storageLost, letGo: true, downloaded: downloaded};
            });
        }

        var zipBase = batch.folder || "models";
        var namer = TrimshiftNames.namer(); // the zips' names, unique in the whole batch
        var dropped = []; // the models shifted in a part let go of before its zip was downloaded
        var parts = []; // the parts the batch runs in, once planned
        TrimshiftStorage.capacity().then(function (room) {
            var planned = B.plan(list.map(function (m) { return m.file.size; }), room);
            planned.tooLarge.forEach(function (i) {
                results[i] = O.tooLarge(room, list[i].file.size);
                table.update(i);
            });
            planned.tooLargeInParts.forEach(function (i) {
                results[i] = O.tooLargeForParts(room, list[i].file.size);
                table.update(i);
            });
            planned.notHeld.forEach(function (i) {
                results[i] = O.notHeld(room);
                table.update(i);
            });
            parts = planned.parts;
            function part(k) {
                var indices = parts[k], named = parts.length > 1;
                var zipName = B.zipName(zipBase, k, parts.length);
                $("next-part").hidden = true;
                if (named) $("verdict").textContent = "Shifting part " + (k + 1) + " of " + parts.length + "…";
                return runPart(indices, room).then(function () {
                    draw(true);
                    var c = TrimshiftReport.counts(results.filter(function (r) { return r; }));
                    $("summary").textContent = TrimshiftReport.summary(c) + ". Choose a model to see its run.";
                    var done = indices.filter(function (i) { return O.isDone(results[i]); }).length;
                    if (run.signal.aborted) return finish(done, k);
                    // A part that kept nothing offers nothing; the next goes on.
                    if (done === 0) return k + 1 < parts.length ? part(k + 1) : finish(0, k);
                    var notRun = planned.tooLarge.concat(planned.tooLargeInParts, planned.notHeld);
                    return B.makeZip(Object.assign({part: named ? [k + 1, parts.length] : null, namer: namer,
                                                    dropped: dropped.slice(), notRun: notRun}, batch),
                                     indices, results, readings, offerable).then(function (made) {
                        table.stored(made.stored);
                        return Promise.resolve(made.zip !== null).then(function (held) {
                            if (!held) return finish(0, k, true);
                            offerPart(made, zipName, indices, done, k, parts.length, room, notRun);
                            // Nothing that waits for the next part may refer
                            // to this one's zip, or the browser keeps it.
                            made = null;
                            if (k + 1 === parts.length) return null;
                            return new Promise(function (resolve) {
                                function stop() { resolve(finish(0, k)); }
                                var next = "Shift part " + (k + 2) + " of " + parts.length;
                                $("next-part").hidden = false;
                                $("next-part").textContent = next;
                                // A zip not downloaded goes only once the user has said so.
                                var warned = false;
                                $("next-part").onclick = function () {
                                    // This part's zip is the one offered until the next part starts;
                                    // nothing here may keep a reference to it.
                                    var offered = TrimshiftOffer.current();
                                    var downloaded = offered !== null && offered.pressed;
                                    if (!downloaded && !warned) {
                                        warned = true;
                                        $("next-warning").hidden = false;
                                        $("next-warning").textContent = "The zip of part " + (k + 1) + " (" +
                                            F.plural(done, "model", "models") + ") has not been downloaded: the " +
                                            "page lets go of it as the next part starts. Download it first, or " +
                                            "press again to go on without it.";
                                        $("next-part").textContent = "Let part " + (k + 1) + " go undownloaded, " +
                                            "and shift part " + (k + 2);
                                        return;
                                    }
                                    $("next-part").onclick = null;
                                    $("next-warning").hidden = true;
                                    run.signal.removeEventListener("abort", stop);
                                    letGo(indices, downloaded);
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
            $("next-warning").hidden = true;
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
            $("summary").textContent = TrimshiftReport.summary(c) + ". Choose a model to see its run.";
            var words = B.endWords({cancelled: run.signal.aborted, gone: gone, k: k, count: parts.length,
                                    before: c.shifted + c.copied, dropped: dropped.length});
            $("verdict").textContent = words.verdict;
            $("verdict").className = "failed";
            $("meaning").textContent = words.meaning;
            $("sizes").textContent = "Models: " + F.bytes(total) + "; no file is offered.";
            offer(null);
            $("verdict").focus({preventScroll: false});
            return null;
        }

        function offerPart(made, zipName, indices, done, k, count, room, notRun) {
            // A model without the tag is done, but copied, not shifted.
            var words = B.partWords({
                k: k, count: count, models: list.length, inPart: indices.length, done: done, room: room,
                dropped: dropped.length, notRun: notRun.map(function (i) { return list[i].path; }),
                copied: indices.filter(function (i) { return O.isCopied(results[i]); }).length,
                folder: batch.folder, report: made.report,
                renamed: Object.keys(made.stored).some(function (i) { return made.stored[i] !== list[i].path; }),
            });
            $("verdict").textContent = words.verdict;
            $("verdict").className = words.className;
            $("meaning").textContent = words.meaning;
            $("sizes").textContent = "Models: " + F.bytes(total) + "; the zip: " + F.bytes(made.zip.size) + ".";
            offer(made.zip, zipName, "Download " + zipName + " (" + F.plural(done, "model", "models") + ", " +
                  F.bytes(made.zip.size) + ")", function () {
                choice.downloaded(indices.filter(function (i) { return O.isDone(results[i]); }).map(function (i) {
                    return list[i].path;
                }));
            });
            $("download").focus({preventScroll: false});
        }
    }

    $("form").addEventListener("submit", function (e) {
        e.preventDefault();
        if (running) return;
        var chosen = choice.current();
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
