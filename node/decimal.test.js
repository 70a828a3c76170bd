// A number's exact decimal value: read back, it is the number, and it is
// the number's exact value, digit for digit.
import test from "node:test";
import assert from "node:assert";
import {exactDecimal} from "./decimal.js";

test("a number's exact decimal value", () => {
    const cases = [
        [0, "0"], [1, "1"], [-2.5, "-2.5"], [0.125, "0.125"], [2 ** 60, "1152921504606846976"],
        [0.1, "0.1000000000000000055511151231257827021181583404541015625"],
        [1 + 2 ** -24, "1.000000059604644775390625"],
        [-(2 ** -1074), "-0." + "0".repeat(323) + exactTail()],
    ];
    for (const [x, text] of cases) assert.strictEqual(exactDecimal(x), text, String(x));
    // Every one reads back as the number it came from.
    for (const x of [Math.PI, 1e-300, 3.4028235677973366e38, 5e-324, 123456.789, -1e21]) {
        assert.strictEqual(Number(exactDecimal(x)), x, String(x));
    }
});

// The smallest subnormal's digits after its zeros: 2^-1074 = 5^1074 / 10^1074.
function exactTail() {
    return (5n ** 1074n).toString();
}
