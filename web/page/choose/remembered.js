// What the page remembers of a choice for the tab (sessionStorage, which a
// reload keeps): which of its models were shifted and their zip
// downloaded, and by which offsets, so that the same models or the same
// folder chosen again can be shifted without them, by the same offsets, as
// a browser that holds only part of a batch at once needs. A choice is
// known by its folder and its models' paths, sizes and times.
//
//   recalled(choice) -> {paths: Set, offsets: [dx, dy, dz] or null} remembered for it
//   remember(choice, paths, offsets)  // remembers these, shifted by those
//   sameOffsets(a, b) -> whether two lists of offsets are the same as typed

function keyOf(c) {
    const text = JSON.stringify([c.folder].concat(c.models.map(function (m) {
        return [m.path, m.file.size, m.file.lastModified];
    })));
    let hash = 2166136261;
    for (let i = 0; i < text.length; i++) hash = Math.imul(hash ^ text.charCodeAt(i), 16777619) >>> 0;
    return "trimshift-shifted-" + hash.toString(16) + "-" + c.models.length;
}

export function recalled(c) {
    try {
        const kept = JSON.parse(sessionStorage.getItem(keyOf(c)) || "null");
        if (kept && Array.isArray(kept.paths) && Array.isArray(kept.offsets))
            return {paths: new Set(kept.paths), offsets: kept.offsets};
    } catch {
        // a browser that keeps nothing for the page
    }
    return {paths: new Set(), offsets: null};
}

export function remember(c, paths, offsets) {
    try {
        sessionStorage.setItem(keyOf(c), JSON.stringify({paths: Array.from(paths), offsets}));
    } catch {
        // Nothing is remembered: the next choice is of every model.
    }
}

export function sameOffsets(a, b) {
    return a !== null && b !== null && a.length === b.length && a.every(function (t, i) {
        return String(t).trim() === String(b[i]).trim();
    });
}
