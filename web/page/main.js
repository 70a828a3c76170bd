// The page's script: the build joins this module and what it imports into
// page.js, which the page loads after trimshift.js (tool.js). The page
// shifts what is chosen (choose/): one model as it is (run/one.js),
// several as a batch, in parts, with a zip of the shifted copies of each
// (batch/runner.js); what it offers for download is download/'s, and how
// much the browser holds and where is storage/'s. words.js holds the
// page's words.
import {$} from "./dom.js";
import {attachTable} from "./batch/table.js";
import {shiftMany} from "./batch/runner.js";
import {attachChoice} from "./choose/choose.js";
import {attachOffer, current, lastDownload} from "./download/offer.js";
import {asks} from "./leaving.js";
import {shiftOne} from "./run/one.js";
import {attachReadings, offsetTexts, showReadings} from "./run/offsets.js";
import {cancel, isBusy} from "./run/session.js";
import {sweep} from "./storage/disk.js";
import {holdPage} from "./storage/others.js";
import {kChooseFirst} from "./words.js";

// What Shift runs: nothing may be chosen while runs go on; the rest of a
// choice shifted before, only by the offsets it was shifted by.
const choice = attachChoice(isBusy, offsetTexts);
attachReadings(choice.offsetsChanged);
attachOffer();
attachTable();
// The copies on disk of pages closed since go as the page starts; the page
// holds its own lock, by which the others count it.
sweep();
holdPage();

$("verdict").tabIndex = -1;

$("form").addEventListener("submit", function (e) {
    e.preventDefault();
    if (isBusy()) return;
    const chosen = choice.current();
    if (!chosen.models.length) {
        $("hint").textContent = kChooseFirst;
        $("file").focus();
        return;
    }
    const offsets = offsetTexts();
    showReadings();
    if (chosen.models.length === 1 && !chosen.folder && !chosen.rest) shiftOne(chosen.models[0], offsets);
    else shiftMany({models: chosen.models.slice(), folder: chosen.folder, offsets}, choice.downloaded);
});

$("cancel").addEventListener("click", cancel);

// A reload or a closed tab lets go of what the page holds and stops what it
// runs: while it runs, holds a copy not yet downloaded, or a download of
// its copies may still be reading them, the browser asks first.
window.addEventListener("beforeunload", function (e) {
    const o = current();
    if (!asks({busy: isBusy(), offered: o !== null && !o.pressed, download: lastDownload()}, Date.now())) return;
    e.preventDefault();
    e.returnValue = "";
});
