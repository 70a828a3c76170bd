// The offsets, as the tool reads them: beside each field, the number the
// tool's own code reads in it (Trimshift.readOffsets), said where the text
// is no plain number or is read as another one, or refused.
//
//   attachReadings(onChange)  // the fields' listeners, once, and the first reading; onChange
//                             // is called as a field changes
//   offsetTexts() -> [dx, dy, dz], as typed
//   showReadings()    // reads them now
import {$} from "../dom.js";
import {shortest} from "../format.js";
import {tool} from "../tool.js";
import {kRefused, readAs} from "../words.js";

const kFields = ["dx", "dy", "dz"];
let reading = 0; // the last request, so that an older answer is dropped

export function offsetTexts() {
    return kFields.map(function (k) { return $(k).value; });
}

export function showReadings() {
    const texts = offsetTexts();
    const asked = ++reading;
    tool().readOffsets(texts).then(function (values) {
        if (asked !== reading) return;
        values.forEach(function (v, i) {
            const out = $(kFields[i] + "-read"), typed = texts[i].trim();
            out.className = "";
            if (v === null) {
                out.textContent = kRefused;
                out.className = "refused";
                return;
            }
            out.textContent = readAs(shortest(v));
            // Where the text is no plain number, or another one, say so.
            const plain = typed === "" || (isFinite(+typed) && Math.fround(+typed) === v && !/^[-+]?0[xob]/i.test(typed));
            if (!plain) out.className = "differs";
        });
    }, function () {
        kFields.forEach(function (k) { $(k + "-read").textContent = ""; });
    });
}

export function attachReadings(onChange) {
    let timer = null;
    kFields.forEach(function (k) {
        ["input", "change"].forEach(function (type) {
            $(k).addEventListener(type, function () {
                onChange();
                clearTimeout(timer);
                timer = setTimeout(showReadings, 120);
            });
        });
    });
    showReadings();
}
