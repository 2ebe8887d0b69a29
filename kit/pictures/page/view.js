(function () {
"use strict";
var page = orvalenPage.open({ smallest: 0.02, largest: 400 });
var data = page.data, ctx = page.ctx, note = page.note;
var info = page.info, statusLine = page.statusLine;
var CELL = [74, 144, 217], CELL_STYLE = "rgb(74,144,217)";
var HOVER_STYLE = "#e8590c";

var slider = document.getElementById("slider"), frameLabel = document.getElementById("frameLabel");

// The placements to show: the frames, then the report's.
var placements = data.frames.map(function (f) {
  return { rows: f.rows, cost: f.cost, best: f.best, stage: f.stage, stages: f.stages, t: f.t };
});
placements.push({ rows: data.rows, cost: data.cost, best: data.cost, stage: null });

var cellCount = data.cellNets.length - 1;
var extentRows = 1, extentColumns = 1;
placements.forEach(function (p) {
  extentRows = Math.max(extentRows, p.rows.length);
  p.rows.forEach(function (row) { extentColumns = Math.max(extentColumns, row.length); });
});
extentColumns = Math.min(Math.max(data.columns, 1), extentColumns);

// The cells of each net, for the boxes of a cell's nets.
var netCells = new Map();
data.cellNets.forEach(function (nets, cell) {
  nets.forEach(function (net) {
    if (!netCells.has(net)) netCells.set(net, []);
    netCells.get(net).push(cell);
  });
});
var byName = new Map(), byLowerName = new Map();
if (data.names) {
  data.names.forEach(function (name, cell) {
    if (typeof name === "string") {
      byName.set(name, cell);
      if (!byLowerName.has(name.toLowerCase())) byLowerName.set(name.toLowerCase(), cell);
    }
  });
}

var current = placements.length - 1, rows = null;
var rowOf = new Int32Array(cellCount + 1), columnOf = new Int32Array(cellCount + 1);
var selected = null;

function showPlacement(index) {
  current = Math.max(0, Math.min(placements.length - 1, index));
  rows = placements[current].rows;
  rowOf.fill(-1);
  columnOf.fill(-1);
  rows.forEach(function (row, r) {
    row.forEach(function (cell, c) { rowOf[cell] = r; columnOf[cell] = c; });
  });
  slider.value = String(current);
  var p = placements[current];
  frameLabel.textContent = p.stage === null
      ? "final placement, cost " + p.cost
      : "stage " + p.stage + " of " + p.stages + ", T " + formatNumber(p.t) + ", cost " + p.cost +
        ", best " + p.best;
  if (page.hovered !== null) showInfo(page.hovered);
}

function formatNumber(value) {
  if (value === null) return "?";
  var size = Math.abs(value);
  return size !== 0 && (size < 0.01 || size >= 1e6) ? value.toExponential(2) : String(+value.toFixed(2));
}

function fit() {
  page.scale = Math.min(page.width / extentColumns, page.height / extentRows) * 0.96;
  page.offsetX = (page.width - extentColumns * page.scale) / 2;
  page.offsetY = (page.height - extentRows * page.scale) / 2;
}

function slotLeft(c) { return Math.round(page.offsetX + c * page.scale); }
function slotTop(r) { return Math.round(page.offsetY + r * page.scale); }

function netBox(net) {
  var box = null;
  (netCells.get(net) || []).forEach(function (cell) {
    if (rowOf[cell] >= 0) box = page.grown(box, columnOf[cell], rowOf[cell]);
  });
  return box;
}

function draw() {
  var width = page.width, height = page.height, scale = page.scale;
  var offsetX = page.offsetX, offsetY = page.offsetY, hovered = page.hovered;
  ctx.setTransform(page.ratio, 0, 0, page.ratio, 0, 0);
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, width, height);
  ctx.fillStyle = "#ececec";
  ctx.fillRect(slotLeft(0), slotTop(0), slotLeft(extentColumns) - slotLeft(0),
               slotTop(extentRows) - slotTop(0));
  var r0 = Math.max(0, Math.floor(-offsetY / scale));
  var r1 = Math.min(rows.length - 1, Math.floor((height - offsetY) / scale));
  var c0 = Math.max(0, Math.floor(-offsetX / scale));
  var c1 = Math.floor((width - offsetX) / scale);
  var gap = scale >= 6 ? 1 : 0;
  var labels = scale >= 22;
  ctx.fillStyle = CELL_STYLE;
  for (var r = r0; r <= r1; ++r) {
    var row = rows[r], top = slotTop(r), bottom = slotTop(r + 1);
    for (var c = c0, last = Math.min(c1, row.length - 1); c <= last; ++c) {
      var left = slotLeft(c);
      ctx.fillRect(left + gap, top + gap, slotLeft(c + 1) - left - 2 * gap, bottom - top - 2 * gap);
    }
  }
  if (labels) {
    ctx.fillStyle = "#ffffff";
    ctx.font = Math.round(scale * 0.3) + "px sans-serif";
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    for (var lr = r0; lr <= r1; ++lr) {
      for (var lc = c0, end = Math.min(c1, rows[lr].length - 1); lc <= end; ++lc) {
        ctx.fillText(String(rows[lr][lc]), offsetX + (lc + 0.5) * scale, offsetY + (lr + 0.5) * scale);
      }
    }
  }
  if (hovered !== null && rowOf[hovered] >= 0) {
    ctx.lineWidth = 2;
    data.cellNets[hovered].forEach(function (net, k) {
      var box = netBox(net);
      if (box === null) return;
      ctx.strokeStyle = page.netStyles[k % page.netStyles.length];
      ctx.strokeRect(offsetX + box.x0 * scale + 1 + k, offsetY + box.y0 * scale + 1 + k,
                     (box.x1 - box.x0 + 1) * scale - 2 - 2 * k, (box.y1 - box.y0 + 1) * scale - 2 - 2 * k);
    });
    ctx.fillStyle = HOVER_STYLE;
    fillSlot(rowOf[hovered], columnOf[hovered], gap);
  }
  if (selected !== null && rowOf[selected] >= 0) {
    ctx.strokeStyle = page.selectStyle;
    ctx.lineWidth = 3;
    ctx.strokeRect(offsetX + columnOf[selected] * scale - 2, offsetY + rowOf[selected] * scale - 2,
                   scale + 4, scale + 4);
  }
  drawCurve();
}

function fillSlot(r, c, gap) {
  ctx.fillRect(slotLeft(c) + gap, slotTop(r) + gap, slotLeft(c + 1) - slotLeft(c) - 2 * gap,
               slotTop(r + 1) - slotTop(r) - 2 * gap);
}

function cellAt(x, y) {
  var c = Math.floor((x - page.offsetX) / page.scale), r = Math.floor((y - page.offsetY) / page.scale);
  if (r < 0 || r >= rows.length || c < 0 || c >= rows[r].length) return null;
  return rows[r][c];
}

function nameOf(cell) {
  return data.names && typeof data.names[cell] === "string" ? data.names[cell] : null;
}

function showInfo(cell) {
  if (cell === null) { info.textContent = "Point at a cell to see its nets."; return; }
  var name = nameOf(cell);
  var lines = ["cell " + cell, name === null ? "node (no map given)" : "node " + name];
  if (rowOf[cell] >= 0) lines.push("row " + (rowOf[cell] + 1) + ", column " + (columnOf[cell] + 1));
  lines.push("nets " + data.cellNets[cell].map(function (net) {
    return net + " (weight " + (data.weights[net] || 0) + ")";
  }).join(", "));
  info.textContent = lines.join("\n");
}

function validCell(cell) {
  return typeof cell === "number" && cell >= 1 && cell <= cellCount && rowOf[cell] >= 0;
}

function hover(cell) {
  page.hovered = validCell(cell) ? cell : null;
  showInfo(page.hovered);
  draw();
  return page.hovered;
}

function centreOn(cell) {
  page.scale = Math.max(page.scale, Math.min(32, Math.min(page.width, page.height) / 4));
  page.offsetX = page.width / 2 - (columnOf[cell] + 0.5) * page.scale;
  page.offsetY = page.height / 2 - (rowOf[cell] + 0.5) * page.scale;
}

function search(text) {
  var wanted = String(text).trim();
  var found = /^[0-9]+$/.test(wanted) && validCell(Number(wanted)) ? Number(wanted)
      : page.lookUp(wanted, byName, byLowerName);
  if (found === null) {
    statusLine.textContent = "no cell matches " + JSON.stringify(wanted);
    return null;
  }
  selected = found;
  statusLine.textContent = "cell " + found + (nameOf(found) === null ? "" : " (" + nameOf(found) + ")");
  centreOn(found);
  return hover(found);
}

// The curve: the trace's stages, or the frames' when no trace was given.
var curveCanvas = document.getElementById("curve"), curveContext = curveCanvas.getContext("2d");
var curve = data.trace.length > 0 ? data.trace
    : data.frames.map(function (f) { return [f.stage, f.t, f.cost, f.best]; });
document.getElementById("curveNote").textContent = curve.length === 0 ? "no trace or frames given"
    : "cost (blue) and best cost (orange), " + curve.length + " stages";

function drawCurve() {
  var g = curveContext, w = curveCanvas.width, h = curveCanvas.height, pad = 34;
  g.fillStyle = "#ffffff";
  g.fillRect(0, 0, w, h);
  if (curve.length === 0) return;
  var first = curve[0][0], lastStage = curve[curve.length - 1][0];
  var low = Infinity, high = -Infinity;
  curve.forEach(function (p) { low = Math.min(low, p[2], p[3]); high = Math.max(high, p[2], p[3]); });
  if (high === low) { high += 1; low -= 1; }
  var span = Math.max(1, lastStage - first);
  function x(stage) { return pad + (stage - first) / span * (w - pad - 6); }
  function y(cost) { return h - 16 - (cost - low) / (high - low) * (h - 26); }
  g.strokeStyle = "#bbbbbb";
  g.lineWidth = 1;
  g.strokeRect(pad, 10, w - pad - 6, h - 26);
  [[2, "#1c7ed6"], [3, "#f08c00"]].forEach(function (line) {
    g.strokeStyle = line[1];
    g.beginPath();
    curve.forEach(function (p, k) {
      if (k === 0) g.moveTo(x(p[0]), y(p[line[0]])); else g.lineTo(x(p[0]), y(p[line[0]]));
    });
    g.stroke();
  });
  g.fillStyle = "#444444";
  g.font = "10px sans-serif";
  g.textAlign = "left";
  g.fillText(String(high), 2, 14);
  g.fillText(String(low), 2, h - 18);
  g.fillText("stage " + first, pad, h - 3);
  g.textAlign = "right";
  g.fillText("stage " + lastStage, w - 6, h - 3);
  var stage = placements[current].stage;
  if (stage !== null) {
    g.strokeStyle = "#e03131";
    g.beginPath();
    g.moveTo(x(stage), 10);
    g.lineTo(x(stage), h - 16);
    g.stroke();
  }
}

page.listen({ draw: draw, itemAt: cellAt, showInfo: showInfo, search: search, fit: fit });
window.addEventListener("keydown", function (event) {
  if (event.target.tagName === "INPUT" && event.target.type !== "range") return;
  if (event.key === "+" || event.key === "=") page.zoomAt(1.25, page.width / 2, page.height / 2);
  if (event.key === "-") page.zoomAt(0.8, page.width / 2, page.height / 2);
});
slider.max = String(placements.length - 1);
if (placements.length < 2) document.getElementById("frameBox").hidden = true;
slider.addEventListener("input", function () { showPlacement(Number(slider.value)); draw(); });
window.addEventListener("resize", function () { page.resize(); fit(); draw(); });

page.resize();
fit();
showPlacement(current);
draw();

function cellPixels() { return page.pixelsOf([CELL]); }

window.orvalenView = {
  cellAt: cellAt,
  hover: hover,
  search: search,
  showFrame: function (index) { showPlacement(index); draw(); return current; },
  slotCentre: function (row, column) {
    return { x: page.offsetX + (column - 0.5) * page.scale, y: page.offsetY + (row - 0.5) * page.scale };
  },
  cellPixels: cellPixels,
  state: function () {
    return { placement: current, placements: placements.length, stage: placements[current].stage,
             cost: placements[current].cost, scale: page.scale, offsetX: page.offsetX,
             offsetY: page.offsetY, hovered: page.hovered, selected: selected, cells: cellCount,
             rows: rows.length };
  }
};

// The checks a headless browser runs: each line tells what the page shows.
function runSelftest() {
  var view = window.orvalenView;
  var pixels = cellPixels();
  note((pixels > 0 ? "ok" : "FAIL") + " canvas: " + pixels + " pixels of the cell colour");
  var p = view.slotCentre(1, 1), cell = view.cellAt(p.x, p.y);
  view.hover(cell);
  note((cell === rows[0][0] ? "ok" : "FAIL") + " hover row 1 column 1: " +
       info.textContent.split("\n").join(" | "));
  var wanted = page.asked("find").pop();
  if (wanted !== undefined) {
    var found = view.search(wanted);
    var at = found === null ? "nothing" : "cell " + found + " at row " + (rowOf[found] + 1) +
        " column " + (columnOf[found] + 1);
    var centre = found === null ? null : view.slotCentre(rowOf[found] + 1, columnOf[found] + 1);
    var centred = centre !== null && Math.abs(centre.x - page.width / 2) < 1 &&
        Math.abs(centre.y - page.height / 2) < 1;
    note((centred ? "ok" : "FAIL") + " search " + wanted + ": " + at);
  }
  // Three points across every slot, and one outside the lattice.
  var wrong = null, probed = 0, offsetX = page.offsetX, offsetY = page.offsetY, scale = page.scale;
  rows.forEach(function (row, r) {
    row.forEach(function (number, c) {
      [0.1, 0.5, 0.9].forEach(function (f) {
        ++probed;
        if (view.cellAt(offsetX + (c + f) * scale, offsetY + (r + 1 - f) * scale) !== number &&
            wrong === null) wrong = "row " + (r + 1) + " column " + (c + 1);
      });
    });
  });
  if (view.cellAt(offsetX - 3, offsetY + 3) !== null) wrong = "left of the lattice";
  note((wrong === null ? "ok" : "FAIL") + " cellAt: " + probed + " points" +
       (wrong === null ? "" : ", wrong at " + wrong));
  view.hover(null);
  page.testGestures();
  if (placements.length > 1) {
    [0, placements.length - 2, placements.length - 1].forEach(function (index) {
      slider.value = String(index);
      slider.dispatchEvent(new Event("input"));
      var q = view.slotCentre(1, 1);
      var shown = view.state();
      note((shown.placement === index ? "ok" : "FAIL") + " slider " + index + ": " +
           (shown.stage === null ? "final" : "stage " + shown.stage) + ", cost " + shown.cost +
           ", row 1 column 1 holds cell " + view.cellAt(q.x, q.y));
    });
  }
}
page.runSelftest(runSelftest);
})();
