(function () {
"use strict";
var page = orvalenPage.open();
var data = page.data, ctx = page.ctx, note = page.note;
var info = page.info, statusLine = page.statusLine;
// Light yellow to dark red: more wire is darker.
var RAMP = [[255, 255, 204], [254, 217, 118], [253, 141, 60], [227, 26, 28], [128, 0, 38]];
var CLASSES = 8;
var FIXED_STYLE = "#555555", COVERABLE_STYLE = "rgba(158,158,158,0.6)", ROW_STYLE = "#f0f0f0";
var HOVER_STYLE = "#1f3b73";
var FAULT_STYLES = ["#e7298a", "#7570b3", "#d95f02", "#1b9e77", "#e6ab02", "#00a0c8", "#000000"];

// Each node as an object; nodes placed nowhere have no x.
var nodes = data.nodes.map(function (n, index) {
  return { index: index, name: n[0], w: n[1], h: n[2], x: n[3], y: n[4], kind: n[5], share: n[6],
           nets: [], faults: [] };
});
var nets = data.nets.map(function (n, index) {
  var pins = [];
  for (var k = 1; k + 2 < n.length; k += 3) pins.push({ node: n[k], dx: n[k + 1], dy: n[k + 2] });
  pins.forEach(function (pin) {
    var node = nodes[pin.node];
    if (node && node.nets.indexOf(index) < 0) node.nets.push(index);
  });
  return { name: n[0], pins: pins };
});
data.faults.forEach(function (fault, k) {
  fault.nodes.forEach(function (n) {
    if (nodes[n] && nodes[n].faults.indexOf(k) < 0) nodes[n].faults.push(k);
  });
});
var byName = new Map();
nodes.forEach(function (n) { if (!byName.has(n.name)) byName.set(n.name, n.index); });

// The extent: the rows and every node drawn.
var left = Infinity, bottom = Infinity, right = -Infinity, top = -Infinity;
function extend(x0, y0, x1, y1) {
  left = Math.min(left, x0); bottom = Math.min(bottom, y0);
  right = Math.max(right, x1); top = Math.max(top, y1);
}
data.rows.forEach(function (r) { extend(r[0], r[1], r[0] + r[2], r[1] + r[3]); });
nodes.forEach(function (n) { if (n.x !== null) extend(n.x, n.y, n.x + n.w, n.y + n.h); });
if (!(right >= left && top >= bottom)) { left = 0; bottom = 0; right = 1; top = 1; }
var spanX = Math.max(right - left, 1e-9), spanY = Math.max(top - bottom, 1e-9);

// Colour classes of the movable nodes' shares, up to the 98th percentile.
var shares = nodes.filter(function (n) { return n.kind === 0 && n.x !== null; })
    .map(function (n) { return n.share; }).sort(function (a, b) { return a - b; });
var reach = shares.length === 0 ? 0 : shares[Math.floor((shares.length - 1) * 0.98)];
if (!(reach > 0) && shares.length > 0) reach = shares[shares.length - 1];
function colourOf(share) {
  var k = reach > 0 ? Math.min(CLASSES - 1, Math.floor(share / reach * CLASSES)) : 0;
  var t = k / (CLASSES - 1) * (RAMP.length - 1), low = Math.min(Math.floor(t), RAMP.length - 2);
  var f = t - low, a = RAMP[low], b = RAMP[low + 1];
  return "rgb(" + [0, 1, 2].map(function (i) { return Math.round(a[i] + (b[i] - a[i]) * f); }) + ")";
}
nodes.forEach(function (n) { n.style = n.kind === 0 ? colourOf(n.share) : null; });

var selected = null;

function fit() {
  page.scale = Math.min(page.width / spanX, page.height / spanY) * 0.96;
  page.offsetX = (page.width - spanX * page.scale) / 2 - left * page.scale;
  page.offsetY = (page.height - spanY * page.scale) / 2 + top * page.scale;
}
// The design's y runs upwards.
function px(x) { return page.offsetX + x * page.scale; }
function py(y) { return page.offsetY - y * page.scale; }
function box(x, y, w, h) {
  return [px(x), py(y + h), Math.max(w * page.scale, 1), Math.max(h * page.scale, 1)];
}

function netBox(net) {
  var b = null;
  nets[net].pins.forEach(function (pin) {
    var n = nodes[pin.node];
    if (n && n.x !== null) b = page.grown(b, n.x + n.w / 2 + pin.dx, n.y + n.h / 2 + pin.dy);
  });
  return b;
}

function draw() {
  var width = page.width, height = page.height, hovered = page.hovered;
  ctx.setTransform(page.ratio, 0, 0, page.ratio, 0, 0);
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, width, height);
  ctx.fillStyle = ROW_STYLE;
  data.rows.forEach(function (r) {
    var b = box(r[0], r[1], r[2], r[3]);
    ctx.fillRect(b[0], b[1], b[2], b[3]);
  });
  var outline = page.scale >= 4;
  nodes.forEach(function (n) {
    if (n.x === null) return;
    var b = box(n.x, n.y, n.w, n.h);
    if (b[0] > width || b[1] > height || b[0] + b[2] < 0 || b[1] + b[3] < 0) return;
    ctx.fillStyle = n.kind === 0 ? n.style : n.kind === 1 ? FIXED_STYLE : COVERABLE_STYLE;
    ctx.fillRect(b[0], b[1], b[2], b[3]);
    if (outline && n.kind === 0) {
      ctx.strokeStyle = "rgba(0,0,0,0.25)";
      ctx.lineWidth = 0.5;
      ctx.strokeRect(b[0], b[1], b[2], b[3]);
    }
  });
  ctx.lineWidth = 2;
  nodes.forEach(function (n) {
    if (n.x === null || n.faults.length === 0) return;
    var b = box(n.x, n.y, n.w, n.h);
    ctx.strokeStyle = FAULT_STYLES[n.faults[0] % FAULT_STYLES.length];
    ctx.strokeRect(b[0] - 3, b[1] - 3, b[2] + 6, b[3] + 6);
  });
  if (hovered !== null) {
    nodes[hovered].nets.forEach(function (net, k) {
      var b = netBox(net);
      if (b === null) return;
      ctx.strokeStyle = page.netStyles[k % page.netStyles.length];
      ctx.lineWidth = 1.5;
      var r = box(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
      ctx.strokeRect(r[0], r[1], r[2], r[3]);
    });
    var h = nodes[hovered];
    if (h.x !== null) {
      var hb = box(h.x, h.y, h.w, h.h);
      ctx.fillStyle = HOVER_STYLE;
      ctx.fillRect(hb[0], hb[1], hb[2], hb[3]);
    }
  }
  if (selected !== null && nodes[selected].x !== null) {
    var s = nodes[selected], sb = box(s.x, s.y, s.w, s.h);
    ctx.strokeStyle = page.selectStyle;
    ctx.lineWidth = 3;
    ctx.strokeRect(sb[0] - 5, sb[1] - 5, sb[2] + 10, sb[3] + 10);
  }
}

// The node under a point: the last drawn, so a fixed node's cells win.
function nodeAt(x, y) {
  var dx = (x - page.offsetX) / page.scale, dy = (page.offsetY - y) / page.scale;
  var slack = 2 / page.scale;
  for (var k = nodes.length - 1; k >= 0; --k) {
    var n = nodes[k];
    if (n.x !== null && dx >= n.x - slack && dx <= n.x + n.w + slack &&
        dy >= n.y - slack && dy <= n.y + n.h + slack) return k;
  }
  return null;
}

function showInfo(index) {
  if (index === null) { info.textContent = "Point at a node to see its nets."; return; }
  var n = nodes[index];
  var lines = ["node " + n.name + (n.kind === 0 ? "" : n.kind === 1 ? " (fixed)" : " (fixed, coverable)"),
               "size " + n.w + " x " + n.h,
               n.x === null ? "placed nowhere" : "at " + n.x + ", " + n.y,
               "wire share " + (+n.share.toFixed(2))];
  n.faults.forEach(function (k) { lines.push("fault: " + data.faults[k].kind); });
  lines.push("nets " + n.nets.map(function (net) {
    return nets[net].name === "" ? String(net + 1) : nets[net].name;
  }).join(", "));
  info.textContent = lines.join("\n");
}

function search(text) {
  var wanted = String(text).trim(), found = page.lookUp(wanted, byName, null);
  if (found === null) {
    statusLine.textContent = "no node matches " + JSON.stringify(wanted);
    return null;
  }
  selected = found;
  page.hovered = found;
  statusLine.textContent = "node " + nodes[found].name;
  var n = nodes[found];
  if (n.x !== null) {
    page.scale = Math.max(page.scale,
                          Math.min(page.width, page.height) / 8 / Math.max(n.w, n.h, 1e-9));
    page.offsetX = page.width / 2 - (n.x + n.w / 2) * page.scale;
    page.offsetY = page.height / 2 + (n.y + n.h / 2) * page.scale;
  }
  showInfo(found);
  draw();
  return found;
}

var faultList = document.getElementById("faults");
data.faults.forEach(function (fault, k) {
  var line = document.createElement("div");
  line.textContent = fault.kind + ": " + fault.count;
  line.style.color = fault.count > 0 ? FAULT_STYLES[k % FAULT_STYLES.length] : "#888888";
  faultList.appendChild(line);
});
var summary = document.createElement("div");
summary.textContent = "wire length " + data.wireLength + (data.legal ? ", legal" : ", not legal");
faultList.appendChild(summary);

page.listen({ draw: draw, itemAt: nodeAt, showInfo: showInfo, search: search, fit: fit });
window.addEventListener("resize", function () { page.resize(); page.redraw(); });
page.resize();
fit();
draw();

// Where the centre of a node drawn stands on the canvas.
function nodeCentre(index) {
  var n = nodes[index];
  return { x: px(n.x + n.w / 2), y: py(n.y + n.h / 2) };
}

window.orvalenView = {
  nodeAt: nodeAt,
  search: search,
  nodeCentre: nodeCentre,
  state: function () {
    return { scale: page.scale, offsetX: page.offsetX, offsetY: page.offsetY,
             hovered: page.hovered, selected: selected, nodes: nodes.length };
  }
};

// [r, g, b] of "#rrggbb" or "rgb(r,g,b)".
function rgbOf(style) {
  return style.charAt(0) === "#"
      ? [1, 3, 5].map(function (k) { return parseInt(style.slice(k, k + 2), 16); })
      : style.match(/[0-9]+/g).map(Number);
}

// The last node drawn after node `after` that reaches within two pixels of
// the point (u, v), which the pointer finds there; null for none.
function laterAt(after, u, v) {
  var slack = 2 / page.scale;
  for (var k = nodes.length - 1; k > after; --k) {
    var m = nodes[k];
    if (m.x !== null && m.x - slack <= u && u <= m.x + m.w + slack && m.y - slack <= v &&
        v <= m.y + m.h + slack) return k;
  }
  return null;
}

// The checks a headless browser runs: each line tells what the page shows.
function runSelftest() {
  var view = window.orvalenView;
  var placed = nodes.filter(function (n) { return n.x !== null; });
  // The opaque nodes' colours: no more pixels of them than their areas at
  // the scale hold, fewer where they overlap or reach out of the canvas.
  var colours = new Map(), most = 0, square = page.scale * page.scale * page.ratio * page.ratio;
  placed.forEach(function (n) {
    if (n.kind === 2) return;
    var style = n.kind === 0 ? n.style : FIXED_STYLE;
    if (!colours.has(style)) colours.set(style, rgbOf(style));
    most += n.w * n.h * square;
  });
  var pixels = page.pixelsOf(Array.from(colours.values()));
  note((pixels > 0 && pixels <= most ? "ok" : "FAIL") + " canvas: " + pixels +
       " pixels of the nodes' colours, at most " + Math.floor(most));
  // The first movable node that no later one reaches at its lower edge,
  // pointed at as the browser does: found a pixel inside the edge and a
  // pixel below it, in the 2 pixels' grace, not 3 pixels below.
  var shown = placed.filter(function (n) {
    var u = n.x + n.w / 2;
    return n.kind === 0 && laterAt(n.index, u, n.y + 1 / page.scale) === null &&
           laterAt(n.index, u, n.y - 1 / page.scale) === null;
  })[0];
  if (shown !== undefined) {
    var c = nodeCentre(shown.index), edge = py(shown.y);
    var beyond = page.pointAt(c.x, edge + 3), grace = page.pointAt(c.x, edge + 1);
    var inside = page.pointAt(c.x, edge - 1);
    note((beyond !== shown.index && grace === shown.index && inside === shown.index ? "ok" : "FAIL") +
         " hover " + shown.name + ": " + info.textContent.split("\n").join(" | "));
  }
  page.asked("find").forEach(function (wanted) {
    var found = view.search(wanted), centre = found === null ? null : nodeCentre(found);
    // A node placed nowhere is found but has no place to show.
    var centred = found !== null && (nodes[found].x === null ||
        Math.abs(centre.x - page.width / 2) < 1 && Math.abs(centre.y - page.height / 2) < 1);
    note((centred ? "ok" : "FAIL") + " search " + wanted + ": " +
         (found === null ? "nothing" : info.textContent.split("\n").join(" | ")));
  });
  fit();
  draw();
  // The centres of up to 200 nodes spread over the design, each finding the
  // node or the last drawn after it that reaches there; and nothing well
  // left of everything drawn.
  var wrong = null, step = Math.max(1, Math.ceil(placed.length / 200)), probed = 0;
  for (var k = 0; k < placed.length; k += step, ++probed) {
    var n = placed[k], u = n.x + n.w / 2, v = n.y + n.h / 2, later = laterAt(n.index, u, v);
    if (view.nodeAt(px(u), py(v)) !== (later === null ? n.index : later) && wrong === null) {
      wrong = n.name;
    }
  }
  if (view.nodeAt(px(left) - 10, py((bottom + top) / 2)) !== null) wrong = "left of the design";
  note((wrong === null ? "ok" : "FAIL") + " nodeAt: " + probed + " nodes at their centres" +
       (wrong === null ? "" : ", wrong at " + wrong));
  page.testGestures();
  var lines = [];
  for (var line = faultList.firstChild; line !== null; line = line.nextSibling) {
    lines.push(line.textContent);
  }
  note((lines.length === data.faults.length + 1 ? "ok" : "FAIL") + " faults: " + lines.join(" | "));
}
page.runSelftest(runSelftest);
})();
