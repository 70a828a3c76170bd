// What the page shows of one run: the tool's message, its report, the
// three views and the table of the records. A run is what Trimshift.run
// gave, or {failure} where it gave nothing, which shows none of them.
import {$} from "../dom.js";
import {printed} from "../format.js";
import {view} from "./views.js";

const kLabels = ["", "old x", "old y", "old z", "new x", "new y", "new z"];

function recordsTable(rows) {
    const tbody = $("records").tBodies[0];
    tbody.textContent = "";
    rows.forEach(function (row) {
        const tr = tbody.insertRow();
        row.forEach(function (v, i) {
            const cell = document.createElement(i === 0 ? "th" : "td");
            if (i === 0) {
                cell.scope = "row";
                cell.textContent = String(v).padStart(2, "0");
            } else {
                cell.setAttribute("data-label", kLabels[i]);
                cell.textContent = printed(v);
            }
            tr.appendChild(cell);
        });
    });
}

export function showRun(r) {
    const failed = r.failure !== undefined;
    const stderr = failed ? "" : r.stderr;
    const stdout = failed ? "" : r.stdout;
    $("messages-part").hidden = stderr === "";
    $("messages").textContent = stderr;
    const rows = failed ? [] : r.records || [];
    $("report-part").hidden = stdout === "";
    $("report").textContent = stdout;
    const views = $("views");
    views.textContent = "";
    if (rows.length) {
        views.appendChild(view(rows, 0, 1, "Top (x–y)"));
        views.appendChild(view(rows, 0, 2, "Front (x–z)"));
        views.appendChild(view(rows, 1, 2, "Side (y–z)"));
    }
    recordsTable(rows);
}
