// The characters a name can hold that would let it pass for another where
// it is shown: those that turn the direction of the text that follows, and
// those that show as nothing, each a code point or a range of them. names.js
// writes them out wherever the page shows a name (its rows, its report) and
// keeps those that turn the text out of the zip's names; the browser tests
// take them from here too (tests/web/models.py).
export const direction = [[0x061c], [0x200e, 0x200f], [0x202a, 0x202e], [0x2066, 0x2069]];
export const invisible = [[0x00ad], [0x180e], [0x200b, 0x200d], [0x2028, 0x2029], [0x2060, 0x2064], [0xfeff]];
