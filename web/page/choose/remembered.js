// What the page remembers of a choice for the tab (sessionStorage, which a
// reload keeps): which of its models were shifted and their zip
// downloaded, so that the same models or the same folder chosen again can
// be shifted without them, as a browser that holds only part of a batch
// at once needs. A choice is known by its folder and its models' paths,
// sizes and times.
//
//   recalled(choice) -> the Set of the paths remembered for it
//   remember(choice, paths)  // remembers these (and those before)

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
        return new Set(JSON.parse(sessionStorage.getItem(keyOf(c)) || "[]"));
    } catch {
        return new Set(); // a browser that keeps nothing for the page
    }
}

export function remember(c, paths) {
    try {
        sessionStorage.setItem(keyOf(c), JSON.stringify(Array.from(paths)));
    } catch {
        // Nothing is remembered: the next choice is of every model.
    }
}
