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
import {attachOffer} from "./download/offer.js";
import {shiftOne} from "./run/one.js";
import {attachReadings, offsetTexts, showReadings} from "./run/offsets.js";
import {cancel, isBusy} from "./run/session.js";
import {sweep} from "./storage/disk.js";
import {kChooseFirst} from "./words.js";

// What Shift runs: nothing may be chosen while runs go on.
const choice = attachChoice(isBusy);
attachReadings();
attachOffer();
attachTable();
// The copies on disk of pages closed since go as the page starts.
sweep();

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
    if (chosen.models.length === 1 && !chosen.folder) shiftOne(chosen.models[0], offsets);
    else shiftMany({models: chosen.models.slice(), folder: chosen.folder, offsets}, choice.downloaded);
});

$("cancel").addEventListener("click", cancel);
