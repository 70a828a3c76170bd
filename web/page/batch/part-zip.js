// The zip of one part of a batch: the models of the part that completed,
// each at its entry of the batch's namer (names.js), unique in the whole
// batch, and the part's report (report.js) beside them, which counts as
// the page counts, from the batch's state (state.js).
//
//   partZip(batch, indices, readings, offerable) -> Promise of
//       {zip (offerable's, or null where the browser no longer holds it all), stored, report}
//
// batch: {models, folder, offsets, part ([which, of how many] or null),
// namer, state, notRun}; stored: each stored model's path in the zip, by
// index; report: the report's entry.
import {isDone} from "../outcome.js";
import {make} from "../download/zip.js";
import {kDone, kDropped} from "../states.js";
import {tool} from "../tool.js";
import {reportName} from "./plan.js";
import {reportBytes} from "./report.js";
import {rowState, tally} from "./state.js";

export function partZip(batch, indices, readings, offerable) {
    const state = batch.state;
    const result = function (i) { return state.models[i].result; };
    const done = indices.filter(function (i) { return state.models[i].phase === "ended" && isDone(result(i)); });
    const report = batch.part ? reportName(batch.part[0] - 1, batch.part[1]) : reportName(0, 1);
    const names = batch.namer.entries(done.map(function (i) { return batch.models[i].parts; }), report);
    const stored = {};
    done.forEach(function (i, k) { stored[i] = names.paths[k]; });
    const model = function (i) { return batch.models[i]; };
    const dropped = state.models.map(function (m, i) { return i; }).filter(function (i) {
        return rowState(state, i) === kDropped;
    });
    // What each model of the part is called once the zip is offered: those
    // in it Done.
    const states = indices.map(function (i) { return i in stored ? kDone : rowState(state, i); });
    const part = {folder: batch.folder, offsets: batch.offsets, part: batch.part, models: indices.map(model),
                  dropped: dropped.map(model), notRun: (batch.notRun || []).map(model), counts: tally(state), states,
                  facts: state.facts};
    const parts = reportBytes(part, indices.map(result), indices.map(function (i) { return i in stored ? stored[i] : null; }),
                              readings);
    const text = new Blob(parts, {type: "text/plain"}); // before the parts go to have their CRC summed
    const summed = parts.reduce(function (crc, piece) {
        return crc.then(function (value) { return tool().crc32(piece, value); });
    }, Promise.resolve(0));
    return summed.then(function (crc) {
        const now = new Date();
        const files = done.map(function (i) {
            const r = result(i);
            return {name: stored[i], data: r.bytes || r.output, crc32: r.crc32, date: now};
        });
        files.push({name: names.report, data: text, crc32: crc, date: now});
        const zip = make(files);
        return offerable(zip, zip.spans).then(function (made) {
            return {zip: made, stored, report: names.report};
        });
    });
}
