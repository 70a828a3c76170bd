// The page's three views of the 32 records, before and after the shift:
//
//   view(rows, a, b, caption) -> <figure>
//
// `rows` are a run's records, [index, x, y, z before the shift, x, y, z
// after it], as numbers; `a` and `b` choose the axes (0 x, 1 y, 2 z). Each
// view has a scale with values along both axes, so that the size of a
// shift can be read from it.

const SVG = "http://www.w3.org/2000/svg";
const names = ["x", "y", "z"];

function node(name, attributes, parent) {
    const n = document.createElementNS(SVG, name);
    for (var k in attributes) n.setAttribute(k, attributes[k]);
    if (parent) parent.appendChild(n);
    return n;
}

// Ticks at 1, 2 or 5 times a power of ten, about five to an axis.
function ticks(lo, hi) {
    const raw = (hi - lo) / 5;
    const power = Math.pow(10, Math.floor(Math.log10(raw)));
    const step = [1, 2, 5, 10].map(function (m) { return m * power; })
        .filter(function (s) { return s >= raw; })[0];
    const decimals = Math.max(0, -Math.floor(Math.log10(step)));
    const out = [];
    for (var v = Math.ceil(lo / step) * step; v <= hi + step * 1e-9; v += step)
        out.push({value: v, text: (Math.abs(v) < step / 2 ? 0 : v).toFixed(decimals)});
    return out;
}

export function view(rows, a, b, caption) {
    const points = rows.map(function (r) {
        return [[r[1 + a], r[1 + b]], [r[4 + a], r[4 + b]]];
    }).filter(function (p) {
        return isFinite(p[0][0]) && isFinite(p[0][1]) && isFinite(p[1][0]) && isFinite(p[1][1]);
    });
    const lo = [Infinity, Infinity], hi = [-Infinity, -Infinity];
    points.forEach(function (p) {
        p.forEach(function (q) {
            for (var k = 0; k < 2; k++) { lo[k] = Math.min(lo[k], q[k]); hi[k] = Math.max(hi[k], q[k]); }
        });
    });
    for (var k = 0; k < 2; k++) {
        if (!(hi[k] > lo[k])) { lo[k] = (isFinite(lo[k]) ? lo[k] : 0) - 1; hi[k] = lo[k] + 2; }
        const pad = (hi[k] - lo[k]) * 0.06;
        lo[k] -= pad; hi[k] += pad;
    }
    const W = 260, H = 220, left = 44, right = 10, top = 10, bottom = 40;
    function sx(v) { return left + (v - lo[0]) / (hi[0] - lo[0]) * (W - left - right); }
    function sy(v) { return H - bottom - (v - lo[1]) / (hi[1] - lo[1]) * (H - top - bottom); }
    const figure = document.createElement("figure");
    const svg = node("svg", {viewBox: "0 0 " + W + " " + H, role: "img",
        "aria-label": caption + ": " + points.length + " points before and after"});
    node("rect", {x: left, y: top, width: W - left - right, height: H - top - bottom, fill: "none",
                  class: "frame"}, svg);
    ticks(lo[0], hi[0]).forEach(function (t) {
        const x = sx(t.value);
        node("line", {x1: x, y1: H - bottom, x2: x, y2: H - bottom + 4, class: "tick"}, svg);
        node("line", {x1: x, y1: top, x2: x, y2: H - bottom, class: "grid"}, svg);
        node("text", {x: x, y: H - bottom + 14, "text-anchor": "middle", "font-size": 10, class: "label"},
             svg).textContent = t.text;
    });
    ticks(lo[1], hi[1]).forEach(function (t) {
        const y = sy(t.value);
        node("line", {x1: left - 4, y1: y, x2: left, y2: y, class: "tick"}, svg);
        node("line", {x1: left, y1: y, x2: W - right, y2: y, class: "grid"}, svg);
        node("text", {x: left - 6, y: y + 3, "text-anchor": "end", "font-size": 10, class: "label"},
             svg).textContent = t.text;
    });
    node("text", {x: left + (W - left - right) / 2, y: H - 6, "text-anchor": "middle", "font-size": 11,
                  "font-weight": 600, class: "axis"}, svg).textContent = names[a];
    node("text", {x: 10, y: top + (H - top - bottom) / 2, "text-anchor": "middle", "font-size": 11,
                  "font-weight": 600, class: "axis"}, svg).textContent = names[b];
    points.forEach(function (p) {
        node("line", {x1: sx(p[0][0]), y1: sy(p[0][1]), x2: sx(p[1][0]), y2: sy(p[1][1]),
            class: "move", "stroke-width": 0.6}, svg);
        node("circle", {cx: sx(p[0][0]), cy: sy(p[0][1]), r: 3, fill: "none", class: "before"}, svg);
        node("circle", {cx: sx(p[1][0]), cy: sy(p[1][1]), r: 2.6, class: "after"}, svg);
    });
    const fc = document.createElement("figcaption");
    fc.textContent = caption;
    figure.appendChild(fc);
    figure.appendChild(svg);
    return figure;
}
