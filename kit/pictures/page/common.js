// What both forms of the view page share: the data and the elements, the
// canvas that fills its place, the view's transform with panning and
// zooming, pointing at what is drawn, the search box, and the self-test's
// notes and gestures. Each form's own script draws, says what stands under
// a point and what to tell of it.
var orvalenPage = (function () {
"use strict";
var selftest = /(^|[#&?])selftest(&|$)/.test(location.hash) ||
               /(^|[?&])selftest(&|$)/.test(location.search.slice(1));
var testOut = document.getElementById("selftest");
function note(line) { testOut.hidden = false; testOut.textContent += line + "\n"; }
// Set before the form's script loads, so that its errors are noted too.
if (selftest) {
  window.onerror = function (message, source, line) {
    note("error: " + message + " (line " + line + ")");
  };
}

// The page: a point (u, v) of the drawing stands offsetX + u * scale CSS
// pixels from the canvas's left and offsetY plus or minus v * scale from its
// top (the form says which way v runs); the canvas has ratio device pixels
// to a CSS pixel. Zooming keeps the scale within `limits` when given.
function open(limits) {
  var data = JSON.parse(document.getElementById("data").textContent);
  var canvas = document.getElementById("canvas"), place = document.getElementById("place");
  var smallest = limits ? limits.smallest : 0, largest = limits ? limits.largest : Infinity;
  var form = null, pending = false, drag = null;
  document.getElementById("title").textContent = data.title;
  document.title = "orvalen view: " + data.title;

  var page = {
    data: data, ctx: canvas.getContext("2d"),
    info: document.getElementById("info"), statusLine: document.getElementById("status"),
    width: 0, height: 0, ratio: 1, scale: 1, offsetX: 0, offsetY: 0, hovered: null, note: note,
    // The boxes of a pointed item's nets, and the mark of the item found.
    netStyles: ["#d6336c", "#7048e8", "#f59f00", "#0ca678", "#1c7ed6", "#ae3ec9"],
    selectStyle: "#2b8a3e"
  };

  page.resize = function () {
    page.ratio = window.devicePixelRatio || 1;
    page.width = Math.max(100, place.clientWidth);
    page.height = Math.max(100, place.clientHeight);
    canvas.width = Math.round(page.width * page.ratio);
    canvas.height = Math.round(page.height * page.ratio);
    canvas.style.width = page.width + "px";
    canvas.style.height = page.height + "px";
  };

  // One drawing a frame, however many changes ask for one.
  page.redraw = function () {
    if (pending) return;
    pending = true;
    window.requestAnimationFrame(function () { pending = false; form.draw(); });
  };

  page.zoomAt = function (factor, x, y) {
    var next = Math.max(smallest, Math.min(largest, page.scale * factor));
    page.offsetX = x - (x - page.offsetX) * next / page.scale;
    page.offsetY = y - (y - page.offsetY) * next / page.scale;
    page.scale = next;
    page.redraw();
  };

  // Pan by dragging, zoom with the wheel and the buttons, point at what is
  // drawn to see it. `theForm` brings draw(), itemAt(x, y) (null for
  // nothing), showInfo(item), search(text) and fit().
  page.listen = function (theForm) {
    form = theForm;
    canvas.addEventListener("pointerdown", function (event) {
      drag = { x: event.clientX, y: event.clientY };
      try { canvas.setPointerCapture(event.pointerId); } catch (error) { /* a pointer no longer down */ }
      canvas.style.cursor = "grabbing";
    });
    canvas.addEventListener("pointermove", function (event) {
      if (drag !== null) {
        page.offsetX += event.clientX - drag.x;
        page.offsetY += event.clientY - drag.y;
        drag = { x: event.clientX, y: event.clientY };
        page.redraw();
        return;
      }
      var bounds = canvas.getBoundingClientRect();
      var item = form.itemAt(event.clientX - bounds.left, event.clientY - bounds.top);
      if (item !== page.hovered) {
        page.hovered = item;
        form.showInfo(item);
        page.redraw();
      }
    });
    function endDrag() { drag = null; canvas.style.cursor = "grab"; }
    canvas.addEventListener("pointerup", endDrag);
    canvas.addEventListener("pointercancel", endDrag);
    canvas.addEventListener("wheel", function (event) {
      event.preventDefault();
      var bounds = canvas.getBoundingClientRect();
      page.zoomAt(Math.exp(-event.deltaY * 0.0015), event.clientX - bounds.left,
                  event.clientY - bounds.top);
    }, { passive: false });
    document.getElementById("zoomIn").onclick = function () {
      page.zoomAt(1.25, page.width / 2, page.height / 2);
    };
    document.getElementById("zoomOut").onclick = function () {
      page.zoomAt(0.8, page.width / 2, page.height / 2);
    };
    document.getElementById("fit").onclick = function () { form.fit(); page.redraw(); };
    document.getElementById("find").onclick = function () {
      form.search(document.getElementById("search").value);
    };
    document.getElementById("search").addEventListener("keydown", function (event) {
      if (event.key === "Enter") form.search(event.target.value);
    });
  };

  // The number under `wanted` in `byName`: its name as given, then (with
  // `byLowerName`) in any case, then the first name that holds it in any case.
  page.lookUp = function (wanted, byName, byLowerName) {
    if (byName.has(wanted)) return byName.get(wanted);
    if (byLowerName && byLowerName.has(wanted.toLowerCase())) {
      return byLowerName.get(wanted.toLowerCase());
    }
    if (wanted === "") return null;
    var lower = wanted.toLowerCase();
    for (var entry of byName) {
      if (entry[0].toLowerCase().indexOf(lower) >= 0) return entry[1];
    }
    return null;
  };

  // The box { x0, x1, y0, y1 } of `box` (null for none yet) and (x, y).
  page.grown = function (box, x, y) {
    if (box === null) return { x0: x, x1: x, y0: y, y1: y };
    box.x0 = Math.min(box.x0, x); box.x1 = Math.max(box.x1, x);
    box.y0 = Math.min(box.y0, y); box.y1 = Math.max(box.y1, y);
    return box;
  };

  // ---- for the self-test ----

  // The canvas's pixels of exactly one of `colours` ([r, g, b] each).
  page.pixelsOf = function (colours) {
    var image = page.ctx.getImageData(0, 0, canvas.width, canvas.height).data, count = 0;
    for (var k = 0; k < image.length; k += 4) {
      for (var c = 0; c < colours.length; ++c) {
        var colour = colours[c];
        if (image[k] === colour[0] && image[k + 1] === colour[1] && image[k + 2] === colour[2]) {
          ++count;
          break;
        }
      }
    }
    return count;
  };

  // The values of `name=` after the page's address, in their order.
  page.asked = function (name) {
    var values = [];
    location.hash.slice(1).split("&").forEach(function (part) {
      if (part.indexOf(name + "=") === 0) values.push(decodeURIComponent(part.slice(name.length + 1)));
    });
    return values;
  };

  // A pointer moved to (x, y) on the canvas, as the browser sends it: what
  // the page then points at.
  page.pointAt = function (x, y) {
    var bounds = canvas.getBoundingClientRect();
    canvas.dispatchEvent(new PointerEvent("pointermove", { clientX: bounds.left + x,
        clientY: bounds.top + y, pointerId: 1, bubbles: true }));
    return page.hovered;
  };

  // Whether the point of the drawing at (x, y) stays there through `zoom`.
  function stays(x, y, zoom) {
    var u = (x - page.offsetX) / page.scale, v = (y - page.offsetY) / page.scale;
    zoom();
    return Math.abs(page.offsetX + u * page.scale - x) < 1e-6 &&
           Math.abs(page.offsetY + v * page.scale - y) < 1e-6;
  }

  // A drag by (40, 25), a wheel turned one notch towards the page, and the
  // view fitted and zoomed to twice its scale at its centre, each noted;
  // zooming keeps the point under the pointer, or at the centre, in place.
  page.testGestures = function () {
    var bounds = canvas.getBoundingClientRect();
    var startX = page.offsetX, startY = page.offsetY;
    // Whole pixels of the window, as a wheel event holds no fractions.
    var at = { clientX: Math.round(bounds.left) + 100, clientY: Math.round(bounds.top) + 100,
               pointerId: 1, bubbles: true };
    canvas.dispatchEvent(new PointerEvent("pointerdown", at));
    canvas.dispatchEvent(new PointerEvent("pointermove",
        { clientX: at.clientX + 40, clientY: at.clientY + 25, pointerId: 1, bubbles: true }));
    canvas.dispatchEvent(new PointerEvent("pointerup", at));
    // The offsets are fractions of a pixel, so the sums round: a millionth of
    // a pixel is no drag.
    var dx = page.offsetX - startX, dy = page.offsetY - startY, moved = page.scale;
    note((Math.abs(dx - 40) < 1e-6 && Math.abs(dy - 25) < 1e-6 ? "ok" : "FAIL") +
         " drag: moved by " + Number(dx.toFixed(6)) + ", " + Number(dy.toFixed(6)));
    var kept = stays(at.clientX - bounds.left, at.clientY - bounds.top, function () {
      canvas.dispatchEvent(new WheelEvent("wheel", { deltaY: -100, clientX: at.clientX,
                                                      clientY: at.clientY, bubbles: true, cancelable: true }));
    });
    note((kept && Math.abs(page.scale / moved - Math.exp(0.15)) < 1e-9 ? "ok" : "FAIL") +
         " wheel: scale " + moved.toFixed(2) + " to " + page.scale.toFixed(2));
    form.fit();
    var before = page.scale;
    kept = stays(page.width / 2, page.height / 2, function () {
      page.zoomAt(2, page.width / 2, page.height / 2);
    });
    note((kept && Math.abs(page.scale - 2 * before) < 1e-9 ? "ok" : "FAIL") + " zoom: scale " +
         before.toFixed(2) + " to " + page.scale.toFixed(2));
    form.fit();
  };

  // The self-test `checks` runs when the page's address asks for it.
  page.runSelftest = function (checks) {
    if (!selftest) return;
    try {
      checks();
      note("selftest done");
    } catch (error) {
      note("error: " + error);
    }
  };
  return page;
}

return { open: open };
})();
