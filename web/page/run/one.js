// One model, shifted and shown as it is: its headline, what it means, its
// sizes, its run (shown.js), and the shifted copy offered for download
// once the browser is found to hold it.
import {$} from "../dom.js";
import {gone, offer, offerable} from "../download/offer.js";
import {isDone, shiftedName} from "../outcome.js";
import {capacity} from "../storage/storage.js";
import {noteCopy, removeStray} from "../storage/copies.js";
import {roomFacts} from "../storage/others.js";
import {tool} from "../tool.js";
import {downloadOne, failure, headline, meaning, progressOfOne, shortOfRoom, sizesOfOne, tooLarge, toldWith}
    from "../words.js";
import {begin} from "./session.js";
import {showRun} from "./shown.js";

// Draws the result of one model's run: {status, stdout, stderr, output,
// ...} from Trimshift.run, or {failure, explanation} when the browser
// could not run the tool or the run was cancelled.
async function show(r, name, size, facts) {
    const done = isDone(r);
    $("result").hidden = false;
    $("batch-part").hidden = true;
    $("next-part").hidden = true;
    $("verdict").textContent = headline(r, name, facts);
    $("verdict").className = done ? "ok" : "failed";
    $("meaning").textContent = meaning(r, facts);
    offer(null);
    $("sizes").textContent = sizesOfOne(size, r.outputSize, done);
    showRun(r);
    if (!done) {
        $("verdict").focus({preventScroll: false});
        return;
    }
    // Offered once the browser is found to hold every part of it.
    const made = await offerable(r.output);
    if (!made) {
        gone("copy");
        return;
    }
    const shifted = shiftedName(name);
    offer(made, shifted, downloadOne(shifted, made.size));
    $("download").focus({preventScroll: false});
}

export async function shiftOne(model, offsets) {
    const name = model.parts[model.parts.length - 1], size = model.file.size;
    const run = begin();
    let room = null;
    try {
        let r;
        try {
            room = await capacity();
            if (size > room.bytes) throw tooLarge(room, size);
            r = await tool().run(model.file, offsets[0], offsets[1], offsets[2], {
                signal: run.signal,
                folder: room.folder,
                onProgress: function (done, total) {
                    $("progress").max = total;
                    $("progress").value = done;
                    $("progress-label").textContent = progressOfOne(done, total);
                },
            });
        } catch (error) {
            r = error.failure !== undefined ? error : failure(error, location.protocol === "file:");
        }
        noteCopy(r, isDone(r));
        // What a run that did not complete left on disk goes at once.
        await removeStray();
        const facts = shortOfRoom(r) ? await roomFacts(room) : null;
        await show(toldWith(r, facts), name, size, facts);
    } finally {
        run.end();
    }
}
