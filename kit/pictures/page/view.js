(function () {
"use strict";
var selftest = /(^|[#&?])selftest(&|$)/.test(location.hash) ||
               /(^|[?&])selftest(&|$)/.test(location.search.slice(1));
var testOut = document.getElementById("selftest");
function note(line) { testOut.hidden = false; testOut.textContent += line + "\n"; }
if (selftest) {
  window.onerror = function (message, source, line) {
    note("error: " + message + " (line " + line + ")");
  };
}

var data = JSON.parse(document.getElementById("data").textContent);
var CELL = [74, 144, 217], CELL_STYLE = "rgb(74,144,217)";
var HOVER_STYLE = "#e8590c", SELECT_STYLE = "#2b8a3e";
var NET_STYLES = ["#d6336c", "#7048e8", "#f59f00", "#0ca678", "#1c7ed6", "#ae3ec9"];

var canvas = document.getElementById("canvas"), ctx = canvas.getContext("2d");
var place = document.getElementById("place");
var info = document.getElementById("info"), statusLine = document.getElementById("status");
var slider = document.getElementById("slider"), frameLabel = document.getElementById("frameLabel");
document.getElementById("title").textContent = data.title;
document.title = "orvalen view: " + data.title;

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
var width = 0, height = 0, ratio = 1;
var scale = 1, offsetX = 0, offsetY = 0;
var hovered = null, selected = null;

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
  if (hovered !== null) showInfo(hovered);
}

function formatNumber(value) {
  if (value === null) return "?";
  var size = Math.abs(value);
  return size !== 0 && (size < 0.01 || size >= 1e6) ? value.toExponential(2) : String(+value.toFixed(2));
}

function resize() {
  ratio = window.devicePixelRatio || 1;
  width = Math.max(100, place.clientWidth);
  height = Math.max(100, place.clientHeight);
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  canvas.style.width = width + "px";
  canvas.style.height = height + "px";
}

function fit() {
  scale = Math.min(width / extentColumns, height / extentRows) * 0.96;
  offsetX = (width - extentColumns * scale) / 2;
  offsetY = (height - extentRows * scale) / 2;
}

function slotLeft(c) { return Math.round(offsetX + c * scale); }
function slotTop(r) { return Math.round(offsetY + r * scale); }

function netBox(net) {
  var box = null;
  (netCells.get(net) || []).forEach(function (cell) {
    var r = rowOf[cell], c = columnOf[cell];
    if (r < 0) return;
    if (box === null) box = { r0: r, r1: r, c0: c, c1: c };
    box.r0 = Math.min(box.r0, r); box.r1 = Math.max(box.r1, r);
    box.c0 = Math.min(box.c0, c); box.c1 = Math.max(box.c1, c);
  });
  return box;
}

function draw() {
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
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
      ctx.strokeStyle = NET_STYLES[k % NET_STYLES.length];
      ctx.strokeRect(offsetX + box.c0 * scale + 1 + k, offsetY + box.r0 * scale + 1 + k,
                     (box.c1 - box.c0 + 1) * scale - 2 - 2 * k, (box.r1 - box.r0 + 1) * scale - 2 - 2 * k);
    });
    ctx.fillStyle = HOVER_STYLE;
    fillSlot(rowOf[hovered], columnOf[hovered], gap);
  }
  if (selected !== null && rowOf[selected] >= 0) {
    ctx.strokeStyle = SELECT_STYLE;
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

var pending = false;
function redraw() {
  if (pending) return;
  pending = true;
  window.requestAnimationFrame(function () { pending = false; draw(); });
}

function cellAt(x, y) {
  var c = Math.floor((x - offsetX) / scale), r = Math.floor((y - offsetY) / scale);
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
  hovered = validCell(cell) ? cell : null;
  showInfo(hovered);
  draw();
  return hovered;
}

function centreOn(cell) {
  scale = Math.max(scale, Math.min(32, Math.min(width, height) / 4));
  offsetX = width / 2 - (columnOf[cell] + 0.5) * scale;
  offsetY = height / 2 - (rowOf[cell] + 0.5) * scale;
}

function search(text) {
  var wanted = String(text).trim(), found = null;
  if (/^[0-9]+$/.test(wanted) && validCell(Number(wanted))) found = Number(wanted);
  if (found === null && byName.has(wanted)) found = byName.get(wanted);
  if (found === null && byLowerName.has(wanted.toLowerCase())) found = byLowerName.get(wanted.toLowerCase());
  if (found === null && wanted !== "") {
    var lower = wanted.toLowerCase();
    for (var entry of byName) {
      if (entry[0].toLowerCase().indexOf(lower) >= 0) { found = entry[1]; break; }
    }
  }
  if (found === null) {
    statusLine.textContent = "no cell matches " + JSON.stringify(wanted);
    return null;
  }
  selected = found;
  statusLine.textContent = "cell " + found + (nameOf(found) === null ? "" : " (" + nameOf(found) + ")");
  centreOn(found);
  return hover(found);
}

function zoomAt(factor, x, y) {
  var next = Math.max(0.02, Math.min(400, scale * factor));
  offsetX = x - (x - offsetX) * next / scale;
  offsetY = y - (y - offsetY) * next / scale;
  scale = next;
  redraw();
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

// Pan by dragging, zoom with the wheel and the buttons, hover to see a cell.
var drag = null;
canvas.addEventListener("pointerdown", function (event) {
  drag = { x: event.clientX, y: event.clientY };
  try { canvas.setPointerCapture(event.pointerId); } catch (error) { /* a pointer no longer down */ }
  canvas.style.cursor = "grabbing";
});
canvas.addEventListener("pointermove", function (event) {
  if (drag !== null) {
    offsetX += event.clientX - drag.x;
    offsetY += event.clientY - drag.y;
    drag = { x: event.clientX, y: event.clientY };
    redraw();
    return;
  }
  var bounds = canvas.getBoundingClientRect();
  var cell = cellAt(event.clientX - bounds.left, event.clientY - bounds.top);
  if (cell !== hovered) {
    hovered = cell;
    showInfo(cell);
    redraw();
  }
});
function endDrag() { drag = null; canvas.style.cursor = "grab"; }
canvas.addEventListener("pointerup", endDrag);
canvas.addEventListener("pointercancel", endDrag);
canvas.addEventListener("wheel", function (event) {
  event.preventDefault();
  var bounds = canvas.getBoundingClientRect();
  zoomAt(Math.exp(-event.deltaY * 0.0015), event.clientX - bounds.left, event.clientY - bounds.top);
}, { passive: false });
document.getElementById("zoomIn").onclick = function () { zoomAt(1.25, width / 2, height / 2); };
document.getElementById("zoomOut").onclick = function () { zoomAt(0.8, width / 2, height / 2); };
document.getElementById("fit").onclick = function () { fit(); redraw(); };
document.getElementById("find").onclick = function () {
  search(document.getElementById("search").value);
};
document.getElementById("search").addEventListener("keydown", function (event) {
  if (event.key === "Enter") search(event.target.value);
});
window.addEventListener("keydown", function (event) {
  if (event.target.tagName === "INPUT" && event.target.type !== "range") return;
  if (event.key === "+" || event.key === "=") zoomAt(1.25, width / 2, height / 2);
  if (event.key === "-") zoomAt(0.8, width / 2, height / 2);
});
slider.max = String(placements.length - 1);
if (placements.length < 2) document.getElementById("frameBox").hidden = true;
slider.addEventListener("input", function () { showPlacement(Number(slider.value)); draw(); });
window.addEventListener("resize", function () { resize(); fit(); draw(); });

resize();
fit();
showPlacement(current);
draw();

function cellPixels() {
  var image = ctx.getImageData(0, 0, canvas.width, canvas.height).data, count = 0;
  for (var k = 0; k < image.length; k += 4) {
    if (image[k] === CELL[0] && image[k + 1] === CELL[1] && image[k + 2] === CELL[2]) ++count;
  }
  return count;
}

window.orvalenView = {
  cellAt: cellAt,
  hover: hover,
  search: search,
  showFrame: function (index) { showPlacement(index); draw(); return current; },
  slotCentre: function (row, column) {
    return { x: offsetX + (column - 0.5) * scale, y: offsetY + (row - 0.5) * scale };
  },
  cellPixels: cellPixels,
  state: function () {
    return { placement: current, placements: placements.length, stage: placements[current].stage,
             cost: placements[current].cost, scale: scale, offsetX: offsetX, offsetY: offsetY,
             hovered: hovered, selected: selected, cells: cellCount, rows: rows.length };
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
  var wanted = null;
  location.hash.slice(1).split("&").forEach(function (part) {
    if (part.indexOf("find=") === 0) wanted = decodeURIComponent(part.slice(5));
  });
  if (wanted !== null) {
    var found = view.search(wanted);
    var at = found === null ? "nothing" : "cell " + found + " at row " + (rowOf[found] + 1) +
        " column " + (columnOf[found] + 1);
    var centre = found === null ? null : view.slotCentre(rowOf[found] + 1, columnOf[found] + 1);
    var centred = centre !== null && Math.abs(centre.x - width / 2) < 1 && Math.abs(centre.y - height / 2) < 1;
    note((centred ? "ok" : "FAIL") + " search " + wanted + ": " + at);
  }
  // Three points across every slot, and one outside the lattice.
  var wrong = null, probed = 0;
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
  // A drag by (40, 25), and a wheel turned one notch towards the page.
  var bounds = canvas.getBoundingClientRect(), start = view.state();
  var at = { clientX: bounds.left + 100, clientY: bounds.top + 100, pointerId: 1, bubbles: true };
  canvas.dispatchEvent(new PointerEvent("pointerdown", at));
  canvas.dispatchEvent(new PointerEvent("pointermove",
      { clientX: at.clientX + 40, clientY: at.clientY + 25, pointerId: 1, bubbles: true }));
  canvas.dispatchEvent(new PointerEvent("pointerup", at));
  var moved = view.state();
  // The offsets are fractions of a pixel, so the sums round: a millionth of a
  // pixel is no drag.
  var dx = moved.offsetX - start.offsetX, dy = moved.offsetY - start.offsetY;
  note((Math.abs(dx - 40) < 1e-6 && Math.abs(dy - 25) < 1e-6 ? "ok" : "FAIL") +
       " drag: moved by " + Number(dx.toFixed(6)) + ", " + Number(dy.toFixed(6)));
  canvas.dispatchEvent(new WheelEvent("wheel", { deltaY: -100, clientX: at.clientX,
                                                  clientY: at.clientY, bubbles: true, cancelable: true }));
  var wheeled = view.state();
  note((Math.abs(wheeled.scale / moved.scale - Math.exp(0.15)) < 1e-9 ? "ok" : "FAIL") +
       " wheel: scale " + moved.scale.toFixed(2) + " to " + wheeled.scale.toFixed(2));
  fit();
  var before = view.state();
  view.hover(null);
  zoomAt(2, width / 2, height / 2);
  var after = view.state();
  note((Math.abs(after.scale - 2 * before.scale) < 1e-9 ? "ok" : "FAIL") + " zoom: scale " +
       before.scale.toFixed(2) + " to " + after.scale.toFixed(2));
  fit();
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
  note("selftest done");
}
if (selftest) {
  try { runSelftest(); } catch (error) { note("error: " + error); }
}
})();
