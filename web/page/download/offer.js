// What the page offers for download: one Blob at a time, by a blob: URL of
// its own, offered only once the browser is found to hold every part of
// it, and checked again as its link is pressed.
//
//   offerable(blob, spans) -> Promise of {url, size, blob, check} or null
//   offer(made, name, text, onPressed)  // offers it, or nothing (made null)
//   gone(what)                          // says the browser no longer holds it
//   current() -> {made, checked, pressed} or null: pressed once its download started
//   lastDownload() -> {size, pressedAt} of the last download started, or null
//   attachOffer()                       // the link's listener, once
import {$} from "../dom.js";
import {readUntil} from "../leaving.js";
import {markRead} from "../storage/disk.js";
import {gone as goneWords} from "../words.js";
import {holds} from "../../shared/read.js";

let offered = null; // the file offered: {made, checked, pressed, onPressed}
let download = null; // the last download started: {size, pressedAt}

// What the page offers: a Blob, by a blob: URL of its own, and a check that
// the browser still holds every part of it (holds, the Blob's `spans` where
// it has them). Where the browser is found not to hold it already,
// nothing: null.
export function offerable(blob, spans) {
    return holds(blob, spans).then(function (held) {
        if (!held) return null;
        return {url: URL.createObjectURL(blob), size: blob.size, blob,
                check: function () { return holds(blob, spans); }};
    });
}

// Offers what offerable() made, or nothing; onPressed, where given, is
// called once its download starts.
export function offer(made, name, text, onPressed) {
    if (offered) URL.revokeObjectURL(offered.made.url);
    offered = null;
    $("download").removeAttribute("href");
    $("offer").hidden = !made;
    if (!made) return;
    offered = {made, checked: false, pressed: false, onPressed: onPressed || null};
    $("download").href = made.url;
    $("download").download = name;
    $("download").textContent = text;
}

// Says that the browser no longer holds what it was to offer.
export function gone(what) {
    const words = goneWords(what);
    offer(null);
    $("verdict").textContent = words.verdict;
    $("verdict").className = "failed";
    $("meaning").textContent = words.meaning;
    $("verdict").focus({preventScroll: false});
}

export function current() {
    return offered;
}

export function lastDownload() {
    return download;
}

export function attachOffer() {
    // The file offered goes only while the browser still holds every part
    // of it: the link is checked as it is pressed, and the download starts
    // once it is found whole; otherwise the page says so and offers
    // nothing.
    $("download").addEventListener("click", function (e) {
        const o = offered;
        if (!o) return;
        if (o.checked) {
            o.checked = false; // the check's own click: the download goes
            return;
        }
        e.preventDefault();
        o.made.check().then(function (held) {
            if (offered !== o) return;
            if (!held) {
                gone("copies");
                return;
            }
            o.checked = true;
            o.pressed = true; // its download has started: the page holds it no more for the user
            download = {size: o.made.size, pressedAt: Date.now()};
            markRead(readUntil(download.size, download.pressedAt));
            if (o.onPressed) o.onPressed();
            $("download").click();
        });
    });
}
