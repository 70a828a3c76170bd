// The progress of a batch's part, as the page draws it: the bar and its
// line four times a second, and the rows of the runs that ended once a
// second, however many end in between, since each change lays out the
// page, its table of models too, again.
//
//   const progress = partProgress(table);
//   progress.start(bytes, models)   // a part of so many bytes and models begins
//   progress.read(bytes)            // so many more bytes read
//   progress.ended(i, rest)         // model i's run ended, the rest of its bytes read
//   progress.draw(true)             // everything drawn now
import {$} from "../dom.js";
import {progress as progressLine} from "../words.js";

export function partProgress(table) {
    const changed = [];
    let drawing = false, rowsDrawn = performance.now();
    let partTotal = 0, partModels = 0, finished = 0, readBytes = 0;

    function draw(last) {
        drawing = false;
        const now = performance.now();
        if (last || now - rowsDrawn >= 1000) {
            rowsDrawn = now;
            changed.splice(0).forEach(table.update);
        }
        $("progress").max = Math.max(partTotal, 1);
        $("progress").value = partTotal ? readBytes : finished;
        $("progress-label").textContent = progressLine(finished, partModels, readBytes, partTotal);
    }

    function redraw(i) {
        if (i !== undefined) changed.push(i);
        if (!drawing) {
            drawing = true;
            setTimeout(draw, 250);
        }
    }

    return {
        start: function (bytes, models) {
            partTotal = bytes;
            partModels = models;
            finished = 0;
            readBytes = 0;
        },
        read: function (bytes) {
            readBytes += bytes;
            redraw();
        },
        ended: function (i, rest) {
            readBytes += rest;
            finished++;
            redraw(i);
        },
        draw,
    };
}
