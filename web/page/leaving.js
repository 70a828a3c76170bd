// Whether the page asks before it is left (a reload, a closed tab, another
// address), and how long a download it started may still read the copies
// it holds: the one policy, which main.js follows on beforeunload, and
// disk.js where it marks a folder as still read.
//
//   asks({busy, offered, download}, now) -> whether the browser should ask
//   readUntil(size, pressedAt) -> until when (ms since the epoch) a download of `size` bytes,
//       started then, may still be reading them
//
// busy: models are being shifted; offered: a file is offered whose download
// has not started; download: {size, pressedAt} of the last download
// started, or null.

// The slowest a browser was seen to read a download of the page's copies,
// with a margin: from disk (Firefox, the site's storage) about 150 MB/s
// on a busy machine, in memory faster.
const kSlowest = 20e6; // bytes a second
const kMargin = 10e3; // ms, for a download to start

export function readUntil(size, pressedAt) {
    return pressedAt + Math.ceil(size / kSlowest * 1000) + kMargin;
}

export function asks(page, now) {
    if (page.busy || page.offered) return true;
    return page.download !== null && now < readUntil(page.download.size, page.download.pressedAt);
}
