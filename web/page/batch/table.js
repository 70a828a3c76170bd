// The table of a batch's models, a page of them at a time: a row for each
// model with its path (and its name in the zip, where that differs), what
// became of it, the tool's message and the sizes. Choosing a path shows
// that model's run. A table of tens of thousands of rows would cost the
// browser more time and memory than their runs; a page of them costs
// nothing.
//
//   const table = showTable(batch, results, onChoose);
//   table.update(i)       // model i's run has ended: its row, where shown
//   table.stored(paths)   // each model's path in the zip, or null
//   clearTable()          // no batch shown
//   attachTable()         // its buttons' listeners, once
import {$} from "../dom.js";
import {bytes} from "../format.js";
import {isDone, stateOf} from "../outcome.js";
import {pageOfModels, storedNote} from "../words.js";
import {escaped, kLongPath} from "./names.js";

const kRows = 100; // rows on a page
let shown = null; // the table on the page

export function showTable(batch, results, onChoose) {
    const models = batch.models;
    let stored = null;
    let page = 0, only = "all", chosen = -1;
    const rows = new Map(); // model index -> its row, for the rows on the page

    // The models the table shows: all of them, or those not done.
    function listed() {
        if (only === "all") return null;
        const out = [];
        results.forEach(function (r, i) { if (r && !isDone(r)) out.push(i); });
        return out;
    }

    function fill(tr, i) {
        const m = models[i], r = results[i];
        let note = tr.cells[0].querySelector(".stored");
        const path = stored && typeof stored[i] === "string" ? stored[i] : null; // in no zip: none
        const long = path !== null && path.length > kLongPath, renamed = path !== null && path !== m.path;
        if ((renamed || long) && !note) {
            note = document.createElement("span");
            note.className = "stored";
            tr.cells[0].appendChild(note);
        }
        if (note) {
            note.textContent = storedNote(path, renamed, long, kLongPath);
        }
        if (!r) return;
        const state = stateOf(r);
        tr.cells[1].textContent = state;
        tr.cells[1].className = "state state-" + state.replace(" ", "-");
        tr.cells[2].textContent = r.failure !== undefined ? r.failure : r.stderr.replace(/\n$/, "") || "—";
        tr.cells[3].textContent = bytes(m.file.size) + (isDone(r) ? " → " + bytes(r.outputSize) : "");
    }

    function row(i) {
        const tr = document.createElement("tr");
        const th = document.createElement("th");
        th.scope = "row";
        const button = document.createElement("button");
        button.type = "button";
        button.className = "row";
        button.textContent = escaped(models[i].path); // no name may pass for another
        button.addEventListener("click", function () {
            if (!results[i]) return;
            chosen = i;
            rows.forEach(function (other, k) { other.classList.toggle("chosen", k === i); });
            onChoose(i);
        });
        th.appendChild(button);
        tr.appendChild(th);
        // Each cell's heading, said beside it where the headings are hidden (narrow screens).
        [["state", "Result"], ["message", "The tool's message"], ["sizes", "Sizes"]].forEach(function (c) {
            const td = document.createElement("td");
            td.className = c[0];
            td.dataset.label = c[1];
            tr.appendChild(td);
        });
        if (i === chosen) tr.classList.add("chosen");
        fill(tr, i);
        return tr;
    }

    function draw() {
        const list = listed(), count = list ? list.length : models.length;
        const pages = Math.max(1, Math.ceil(count / kRows));
        page = Math.min(page, pages - 1);
        const from = page * kRows, to = Math.min(count, from + kRows);
        const tbody = $("models").tBodies[0], part = document.createDocumentFragment();
        rows.clear();
        for (var k = from; k < to; k++) {
            const i = list ? list[k] : k, tr = row(i);
            rows.set(i, tr);
            part.appendChild(tr);
        }
        tbody.textContent = "";
        tbody.appendChild(part);
        $("pages").hidden = models.length <= kRows;
        $("page-label").textContent = pageOfModels(from, to, count, list !== null);
        $("previous").disabled = page === 0;
        $("next").disabled = page >= pages - 1;
    }

    const table = {
        update: function (i) {
            const tr = rows.get(i);
            if (tr) fill(tr, i);
        },
        stored: function (paths) {
            stored = paths;
            rows.forEach(function (tr, i) { fill(tr, i); });
        },
        turn: function (by) {
            page = Math.max(0, page + by);
            draw();
        },
        only: function (which) {
            only = which;
            page = 0;
            draw();
        },
    };
    shown = table;
    $("only").value = "all";
    draw();
    return table;
}

export function attachTable() {
    $("previous").addEventListener("click", function () { if (shown) shown.turn(-1); });
    $("next").addEventListener("click", function () { if (shown) shown.turn(1); });
    $("only").addEventListener("change", function () { if (shown) shown.only($("only").value); });
}

// The table forgets its batch, whose results it referred to.
export function clearTable() {
    shown = null;
    $("models").tBodies[0].textContent = "";
}
