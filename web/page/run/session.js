// The page runs one thing at a time, one model or one batch: while it
// runs, nothing else can be chosen, and what the page shows and offers is
// what ran. Each starts by letting go of what the last one showed and
// offered, so that the browser may let go of its storage too.
//
//   isBusy()              // whether a run is under way
//   begin() -> {signal, end()}: the run's AbortSignal, and its end
//   cancel()              // stops the run under way
import {$} from "../dom.js";
import {clearTable} from "../batch/table.js";
import {current, offer} from "../download/offer.js";
import {removeCopies} from "../storage/copies.js";
import {tool} from "../tool.js";
import {showRun} from "./shown.js";

let running = null; // the AbortController of the run under way

export function isBusy() {
    return running !== null;
}

function lock(locked) {
    $("file").disabled = locked;
    $("folder").disabled = locked;
    $("sample").disabled = locked;
    $("shift").disabled = locked;
    $("cancel").hidden = !locked;
}

// What the last run showed and offered goes. Its copies on disk go too,
// but for those offered in a download already started, which may still be
// reading them: they go when the page next starts.
function forget() {
    const last = current();
    removeCopies(last !== null && last.pressed);
    offer(null);
    clearTable();
    showRun({failure: ""});
    tool().release();
}

export function begin() {
    const run = new AbortController();
    running = run;
    $("hint").textContent = "";
    lock(true);
    $("progress").removeAttribute("value");
    $("progress-label").textContent = "Shifting…";
    // Progress only for a run that takes longer than a moment.
    const timer = setTimeout(function () { $("busy").hidden = false; }, 300);
    forget();
    return {
        signal: run.signal,
        end: function () {
            clearTimeout(timer);
            running = null;
            $("busy").hidden = true;
            lock(false);
        },
    };
}

export function cancel() {
    if (running) running.abort();
}
