// The order the page lists a choice's models in, by their paths: the rows
// of a batch, and the order its zip's names are given in (tests/web/models.py
// lists them so too).
// Natural order, as a person lists them: a run of digits as its
// number (b2 before b10, a smaller number of leading zeros first where the
// numbers are one), the rest by code point.
export function byPath(a, b) {
    const x = a.path.match(/\d+|\D+/g) || [], y = b.path.match(/\d+|\D+/g) || [];
    for (let i = 0; i < x.length && i < y.length; i++) {
        if (x[i] === y[i]) continue;
        if (/^\d/.test(x[i]) && /^\d/.test(y[i])) {
            const p = x[i].replace(/^0+/, ""), q = y[i].replace(/^0+/, "");
            if (p.length !== q.length) return p.length - q.length;
            if (p !== q) return p < q ? -1 : 1;
            return x[i].length - y[i].length;
        }
        return x[i] < y[i] ? -1 : 1;
    }
    return x.length - y.length;
}
