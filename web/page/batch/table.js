// The table of a batch's models, a page of them at a time: a row for each
// model with its path (and its name in the zip, where that differs), what
// became of it, the tool's message and the sizes. Choosing a path shows
// that model's run. A table of tens of thousands of rows would cost the
// browser more time and memory than their runs; a page of them costs
// nothing.
//
//   const table = showTable(batch, state, onChoose);
//   table.update(i)       // model i's row, where shown, as the batch's state now has it
//   table.update()        // every row shown
//   clearTable()          // no batch shown
//   attachTable()         // its buttons' listeners, once
//
// Each row says what the batch's state (state.js) says of its model, and
// its path in the zip from the part that stored it, whatever part runs now.
import {$} from "../dom.js";
import {bytes} from "../format.js";
import {isDone} from "../outcome.js";
import {kDone} from "../states.js";
import {pageOfModels, rowMessage, storedNote} from "../words.js";
import {escaped, kLongPath} from "./names.js";
import {rowState} from "./state.js";

const kRows = 100; // rows on a page
let shown = null; // the table on the page

export function showTable(batch, state, onChoose) {
    const models = batch.models;
    let page = 0, only = "all", chosen = -1;
    const rows = new Map(); // model index -> its row, for the rows on the page

    // The models the table shows: all of them, or those not done.
    function listed() {
        if (only === "all") return null;
        const out = [];
        state.models.forEach(function (m, i) {
            const now = rowState(state, i);
            if (now !== null && now !== kDone) out.push(i);
        });
        return out;
    }

    function fill(tr, i) {
        const m = models[i], r = state.models[i].result, now = rowState(state, i);
        let note = tr.cells[0].querySelector(".stored");
        const path = state.models[i].stored; // in no zip: none
        const long = path !== null && path.length > kLongPath, renamed = path !== null && path !== m.path;
        if ((renamed || long) && !note) {
            note = document.createElement("span");
            note.className = "stored";
            tr.cells[0].appendChild(note);
        }
        if (note) {
            note.textContent = storedNote(path, renamed, long, kLongPath);
        }
        if (now === null) return;
        tr.cells[1].textContent = now;
        tr.cells[1].className = "state state-" + now.replace(/[ ,]+/g, "-");
        tr.cells[2].textContent = rowMessage(r, state.facts, now);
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
            if (rowState(state, i) === null) return;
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
            if (i === undefined) {
                rows.forEach(function (tr, k) { fill(tr, k); });
                return;
            }
            const tr = rows.get(i);
            if (tr) fill(tr, i);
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
