// Numbers as the page shows them: counts with thousands' commas, sizes in
// bytes, the shortest decimal of a single-precision value, and a record's
// values as the tool's report prints them ("%+f").

// 1234567 as "1,234,567", as fast as a thousand rows need it.
export function count(n) {
    return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ",");
}

export function bytes(n) {
    return count(n) + " bytes";
}

// A size as a person reads it: in bytes below a MiB, in MiB below a
// GiB, else in GiB.
export function size(n) {
    if (n < 1 << 20) return bytes(n);
    if (n < 1 << 30) return (Math.round(n / 1048576 * 10) / 10) + " MiB";
    return (Math.round(n / (1 << 30) * 10) / 10) + " GiB";
}

export function plural(n, one, many) {
    return count(n) + " " + (n === 1 ? one : many);
}

// The shortest decimal that is this single-precision value.
export function shortest(v) {
    if (v === 0) return 1 / v < 0 ? "-0" : "0";
    for (let p = 1; p < 9; p++) {
        const t = +v.toPrecision(p);
        if (Math.fround(t) === v) return String(t);
    }
    return String(v);
}

// The exact decimal of a finite, non-negative double, rounded to six
// places with ties to even, as C's printf rounds it (JavaScript's
// toFixed rounds ties up, and writes large values with an exponent).
function fixed6(a) {
    const view = new DataView(new ArrayBuffer(8));
    view.setFloat64(0, a);
    const high = view.getUint32(0), low = view.getUint32(4);
    const exponent = (high >>> 20) & 0x7ff;
    let m = (BigInt(high & 0xfffff) << 32n) | BigInt(low);
    if (exponent) m |= 1n << 52n;
    const e = (exponent || 1) - 1075; // a = m * 2^e
    let q;
    if (e >= 0) {
        q = (m << BigInt(e)) * 1000000n;
    } else {
        const k = BigInt(-e), scaled = m * 1000000n;
        q = scaled >> k;
        const rest = scaled - (q << k), half = 1n << (k - 1n);
        if (rest > half || (rest === half && (q & 1n))) q += 1n;
    }
    const digits = q.toString().padStart(7, "0");
    return digits.slice(0, -6) + "." + digits.slice(-6);
}

// A value as the report prints it: with its sign, six decimals.
export function printed(v) {
    if (v !== v) return "nan"; // its sign and payload are the report's to tell
    const sign = v < 0 || (v === 0 && 1 / v < 0) ? "-" : "+";
    const a = Math.abs(v);
    return sign + (a === Infinity ? "inf" : fixed6(a));
}
