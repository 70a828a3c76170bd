// A number's exact decimal value, the text a number offset is handed to
// the tool as (trimshift.js), for the tool to round once: the binary
// significand times a power of two, written out in full (at most 1,075
// digits).
export function exactDecimal(x) {
    const view = new DataView(new ArrayBuffer(8));
    view.setFloat64(0, x);
    const high = view.getUint32(0), low = view.getUint32(4);
    const biased = (high >>> 20) & 0x7ff;
    let significand = (BigInt(high & 0xfffff) << 32n) | BigInt(low);
    let exponent = -1074;
    if (biased !== 0) {
        significand |= 1n << 52n;
        exponent = biased - 1075;
    }
    const sign = high >>> 31 ? "-" : "";
    if (exponent >= 0) return sign + (significand << BigInt(exponent)).toString();
    const places = -exponent;
    const digits = (significand * 5n ** BigInt(places)).toString().padStart(places + 1, "0");
    const whole = digits.slice(0, digits.length - places), fraction = digits.slice(digits.length - places);
    const kept = fraction.replace(/0+$/, "");
    return sign + whole + (kept ? "." + kept : "");
}
