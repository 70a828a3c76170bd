// The page's script: the form, the run through Trimshift.run (trimshift.js),
// and the one function that draws its result.
"use strict";
(function () {
    var $ = function (id) { return document.getElementById(id); };
    var model = null;     // the chosen File
    var offered = null;   // the blob URL of the last output offered

    function choose(file) {
        model = file || null;
        $("chosen").textContent = model ? "Chosen: " + model.name + " (" + model.size.toLocaleString("en") +
            " bytes)" : "Choose a file, or drop one anywhere on this page.";
        $("hint").textContent = "";
    }
    $("file").addEventListener("change", function () { choose($("file").files[0]); });

    // A file dropped anywhere on the page is the model.
    document.addEventListener("dragover", function (e) {
        e.preventDefault();
        $("drop").classList.add("over");
    });
    document.addEventListener("dragleave", function () { $("drop").classList.remove("over"); });
    document.addEventListener("drop", function (e) {
        e.preventDefault();
        $("drop").classList.remove("over");
        if (e.dataTransfer.files.length) {
            $("file").files = e.dataTransfer.files;
            choose(e.dataTransfer.files[0]);
        }
    });

    // model.3do gives model-shifted.3do; a name without an extension gets
    // -shifted at its end.
    function shiftedName(name) {
        var dot = name.lastIndexOf(".");
        return dot > 0 ? name.slice(0, dot) + "-shifted" + name.slice(dot) : name + "-shifted";
    }

    // What a run's outcome means, in plain words. The browser's own
    // failures come first: the tool reports them as failed reads or writes
    // of a model that may well be whole.
    function meaning(status, stderr, readFailure, writeFailure) {
        if (readFailure)
            return "The browser could not read the model to its end (" + readFailure + ": it may have " +
                "changed or moved on the disk since it was chosen), so no shifted file is offered. The " +
                "model itself may be whole: choose it again and retry.";
        if (writeFailure)
            return "The browser could not store the shifted copy (" + writeFailure + "): its space for " +
                "downloads may be full. The command-line tool has no such limit. No shifted file is offered.";
        if (stderr.indexOf("Offset out of range") === 0)
            return "An offset is infinite, not a number, or larger than the largest single-precision " +
                "value (about 3.4e38), so the tool did not run. Nothing was written. Change the offset " +
                "named in the message below.";
        if (stderr.indexOf("ERROR reading Helm Koordinates") === 0)
            return "The file ends inside the Helm coordinate block: after its SZYX tag come fewer than " +
                "the 3 header words and 32 records (524 bytes, 528 with the tag) that a block holds. " +
                "The model is cut short or damaged, so no shifted file is offered.";
        if (status !== 0) return "The tool failed, so no shifted file is offered.";
        return "The tool refused to run; nothing was written.";
    }

    // The report's record lines: index, three old values, three new ones.
    var line = /^(\d+): \(([^,]+), ([^,]+), ([^)]+)\)  ->  \(([^,]+), ([^,]+), ([^)]+)\)$/;
    function records(report) {
        var rows = [];
        report.split("\n").forEach(function (text) {
            var m = line.exec(text);
            if (m) rows.push(m.slice(1));
        });
        return rows;
    }

    var SVG = "http://www.w3.org/2000/svg";
    function node(name, attributes, parent) {
        var n = document.createElementNS(SVG, name);
        for (var k in attributes) n.setAttribute(k, attributes[k]);
        if (parent) parent.appendChild(n);
        return n;
    }

    // One view of the 32 points before and after: axes a and b of x, y, z.
    function view(rows, a, b, caption) {
        var names = ["x", "y", "z"];
        var points = rows.map(function (r) {
            return [[+r[1 + a], +r[1 + b]], [+r[4 + a], +r[4 + b]]];
        }).filter(function (p) {
            return isFinite(p[0][0]) && isFinite(p[0][1]) && isFinite(p[1][0]) && isFinite(p[1][1]);
        });
        var lo = [Infinity, Infinity], hi = [-Infinity, -Infinity];
        points.forEach(function (p) {
            p.forEach(function (q) {
                for (var k = 0; k < 2; k++) { lo[k] = Math.min(lo[k], q[k]); hi[k] = Math.max(hi[k], q[k]); }
            });
        });
        for (var k = 0; k < 2; k++) {
            if (!(hi[k] > lo[k])) { lo[k] = (isFinite(lo[k]) ? lo[k] : 0) - 1; hi[k] = lo[k] + 2; }
            var pad = (hi[k] - lo[k]) * 0.06;
            lo[k] -= pad; hi[k] += pad;
        }
        var W = 240, H = 200, M = 24;
        function sx(v) { return M + (v - lo[0]) / (hi[0] - lo[0]) * (W - 2 * M); }
        function sy(v) { return H - M - (v - lo[1]) / (hi[1] - lo[1]) * (H - 2 * M); }
        var figure = document.createElement("figure");
        var svg = node("svg", {viewBox: "0 0 " + W + " " + H, role: "img",
            "aria-label": caption + ": " + points.length + " points before and after"});
        node("rect", {x: M, y: M, width: W - 2 * M, height: H - 2 * M, fill: "none", stroke: "#d0d7de"}, svg);
        var tx = node("text", {x: W / 2, y: H - 6, "text-anchor": "middle", "font-size": 11}, svg);
        tx.textContent = names[a];
        var ty = node("text", {x: 8, y: H / 2, "text-anchor": "middle", "font-size": 11}, svg);
        ty.textContent = names[b];
        points.forEach(function (p) {
            node("line", {x1: sx(p[0][0]), y1: sy(p[0][1]), x2: sx(p[1][0]), y2: sy(p[1][1]),
                stroke: "#8c959f", "stroke-width": 0.6}, svg);
            node("circle", {cx: sx(p[0][0]), cy: sy(p[0][1]), r: 3, fill: "none", stroke: "#57606a"}, svg);
            node("circle", {cx: sx(p[1][0]), cy: sy(p[1][1]), r: 2.6, fill: "#0a58ca"}, svg);
        });
        var fc = document.createElement("figcaption");
        fc.textContent = caption;
        figure.appendChild(fc);
        figure.appendChild(svg);
        return figure;
    }

    function bytes(n) {
        return n.toLocaleString("en") + " bytes";
    }

    // Draws the result of a run: {status, stdout, stderr, output, ...} from
    // Trimshift.run, or {failure} when the browser could not run the tool
    // or the run was cancelled. Whatever the last run showed goes first.
    function show(result, name, size) {
        var failed = result.failure !== undefined;
        var ok = !failed && result.status === 0 && result.stderr === "" && result.output !== null;
        $("result").hidden = false;
        // The browser's own failures are told apart from the model's.
        $("verdict").textContent = ok ? "Done: " + shiftedName(name) :
            failed ? result.failure :
            result.readFailure ? "Failed: the browser could not read " + name :
            result.writeFailure ? "Failed: the browser could not store the shifted copy" :
            result.status === 0 ? "Not run" : "Failed: " + name + " is not a complete model";
        $("verdict").className = ok ? "ok" : "failed";
        var stderr = failed ? "" : result.stderr;
        var stdout = failed ? "" : result.stdout;
        $("messages-part").hidden = stderr === "";
        $("messages").textContent = stderr;
        if (offered) URL.revokeObjectURL(offered);
        offered = null;
        $("download").removeAttribute("href");
        if (ok) {
            $("meaning").textContent = stdout === "" ?
                "The file has no SZYX tag at a 4-byte boundary, so it is copied unchanged." :
                "The 32 records of the first SZYX block are shifted; every other byte is as it was.";
            offered = URL.createObjectURL(result.output);
            $("download").href = offered;
            $("download").download = shiftedName(name);
            $("download").textContent = "Download " + shiftedName(name) + " (" + bytes(result.output.size) + ")";
        } else if (failed) {
            $("meaning").textContent = result.explanation;
        } else {
            $("meaning").textContent = meaning(result.status, stderr, result.readFailure, result.writeFailure);
        }
        $("offer").hidden = !ok;
        $("sizes").textContent = "Model: " + bytes(size) + (failed || result.output === null ? "" :
            "; output: " + bytes(result.output.size)) + ".";
        var rows = records(stdout);
        $("report-part").hidden = stdout === "";
        $("report").textContent = stdout;
        var views = $("views");
        views.textContent = "";
        var tbody = $("records").tBodies[0];
        tbody.textContent = "";
        if (rows.length) {
            views.appendChild(view(rows, 0, 1, "Top (x–y)"));
            views.appendChild(view(rows, 0, 2, "Front (x–z)"));
            views.appendChild(view(rows, 1, 2, "Side (y–z)"));
        }
        rows.forEach(function (r) {
            var tr = tbody.insertRow();
            r.forEach(function (v, i) {
                var cell = i === 0 ? document.createElement("th") : document.createElement("td");
                if (i === 0) cell.scope = "row";
                cell.textContent = v;
                tr.appendChild(cell);
            });
        });
        (ok ? $("download") : $("verdict")).focus({preventScroll: false});
    }

    // What the page shows when Trimshift.run gave no result.
    function failure(error) {
        if (error.name === "AbortError")
            return {failure: "Cancelled", explanation: "The run was stopped before it ended; nothing is offered."};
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

    $("verdict").tabIndex = -1;
    var running = null; // the AbortController of the run under way

    function ready() {
        running = null;
        $("busy").hidden = true;
        $("cancel").hidden = true;
        $("shift").disabled = false;
    }

    $("form").addEventListener("submit", function (e) {
        e.preventDefault();
        if (running) return;
        if (!model) {
            $("hint").textContent = "Choose a model file first.";
            $("file").focus();
            return;
        }
        var name = model.name, size = model.size;
        var run = new AbortController();
        running = run;
        $("hint").textContent = "";
        $("shift").disabled = true;
        $("cancel").hidden = false;
        $("progress").removeAttribute("value");
        $("progress-label").textContent = "Shifting…";
        // Progress only for a run that takes longer than a moment.
        var timer = setTimeout(function () { $("busy").hidden = false; }, 300);
        Trimshift.run(model, $("dx").value, $("dy").value, $("dz").value, {
            signal: run.signal,
            onProgress: function (done, total) {
                $("progress").max = total;
                $("progress").value = done;
                $("progress-label").textContent = "Shifting… " + Math.floor(100 * done / total) + " %";
            },
        }).then(function (result) {
            show(result, name, size);
        }, function (error) {
            show(failure(error), name, size);
        }).then(function () {
            clearTimeout(timer);
            ready();
        });
    });

    $("cancel").addEventListener("click", function () {
        if (running) running.abort();
    });
})();
