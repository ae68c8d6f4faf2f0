// The gallery's style sheet and scripts, served by the program itself so that the pages
// work without any other server: plain CSS and JavaScript, nothing loaded from elsewhere.

#include "gallery/pages.h"

namespace vivo {

namespace {

// The chart script leans on some of these rules. `.stage` has its transform origin at the top
// left, which the pan and zoom arithmetic assumes, and `touch-action: none` keeps the browser from
// taking drags and pinches for itself. `.tools [hidden]` is needed because the `inline-flex` rule
// would otherwise show a hidden button or link. The second `height` on `body.chart` replaces the
// first where the browser knows `dvh`. The stage stays white in the dark scheme too, as the chart
// is drawn black on white. The text must not contain the closing mark of the raw string.
constexpr std::string_view GalleryCss = R"CSS(
:root { color-scheme: light dark; --paper: #fff; --ink: #111; --muted: #666; --mark: #c0392b; }
@media (prefers-color-scheme: dark) { :root { --paper: #1b1d21; --ink: #eee; --muted: #aaa; } }
* { box-sizing: border-box; }
html, body { margin: 0; background: var(--paper); color: var(--ink);
  font: 16px/1.35 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
header { padding: 10px 14px; border-bottom: 1px solid rgba(127,127,127,.35); }
header h1 { margin: 0; font-size: 1.25rem; overflow-wrap: anywhere; }
header p { margin: 2px 0 0; color: var(--muted); }
main { padding: 10px; }
.pictures { list-style: none; margin: 0; padding: 0; display: grid; gap: 12px;
  grid-template-columns: repeat(auto-fill, minmax(160px, 1fr)); }
.picture { border: 1px solid rgba(127,127,127,.35); border-radius: 8px; padding: 8px;
  display: flex; flex-direction: column; gap: 3px; font-size: .9rem; }
.picture a { color: inherit; text-decoration: none; display: flex; flex-direction: column; gap: 4px; }
.picture img { width: 100%; height: auto; min-height: 60px; background: #fff;
  border: 1px solid rgba(127,127,127,.35); image-rendering: auto; }
.picture .name { font-weight: 600; font-size: 1rem; overflow-wrap: anywhere; }
.picture .state { align-self: flex-start; font-size: .8rem; padding: 0 6px; border-radius: 4px;
  border: 1px solid currentColor; }
.picture.arriving { border-color: var(--mark); border-width: 2px; }
.picture.arriving .state { color: #fff; background: var(--mark); border-color: var(--mark); }
.picture.incomplete .state, .picture.damaged .state { color: var(--mark); }
.picture time, .picture .meta, .when { color: var(--muted); }
.local { color: var(--muted); }
.pages { display: flex; gap: 16px; justify-content: center; padding: 16px; }
.pages a { color: inherit; }
.empty { color: var(--muted); }
body.chart { display: flex; flex-direction: column; height: 100vh; height: 100dvh; }
body.chart header { display: flex; flex-wrap: wrap; align-items: center; gap: 4px 14px; }
body.chart .back { color: inherit; }
.status { font-weight: 600; color: var(--ink) !important; }
.tools { display: flex; gap: 6px; align-items: center; margin-left: auto; }
.tools button, .tools a { font: inherit; min-width: 44px; min-height: 40px; padding: 4px 12px;
  border-radius: 6px; border: 1px solid rgba(127,127,127,.6); background: transparent;
  color: inherit; text-decoration: none; display: inline-flex; align-items: center;
  justify-content: center; cursor: pointer; }
.tools [hidden] { display: none; }
.viewport { flex: 1; position: relative; overflow: hidden; padding: 0; touch-action: none;
  background: #777; cursor: grab; }
.stage { position: absolute; left: 0; top: 0; transform-origin: 0 0; background: #fff; }
.stage img, .stage canvas { display: block; }
.stage.sharp img, .stage.sharp canvas { image-rendering: pixelated; }
)CSS";

// The next refresh is set up only after the last one has ended, well or badly, so requests do not
// pile up on a slow link. `tag` starts as null, which makes the first fetch unconditional; later
// ones send the last ETag, and any answer other than 200 leaves the list as it stands. A new list
// brings new `time` elements without the `data-local` mark, so localTimes runs again on it, while
// the mark stops a second local time on elements already done. A page without the `pictures`
// element gets local times and no refresh.
constexpr std::string_view GalleryJs = R"JS("use strict";
// The gallery page: local times beside the UTC ones, and the list fetched again every
// 1.5 seconds (the server answers 304 while nothing changed).
(function () {
  function localTimes(root) {
    root.querySelectorAll("time[datetime]").forEach(function (t) {
      if (t.dataset.local) return;
      var d = new Date(t.getAttribute("datetime"));
      if (isNaN(d.getTime())) return;
      var local = document.createElement("span");
      local.className = "local";
      local.textContent = d.toLocaleString() + " local";
      t.appendChild(document.createElement("br"));
      t.appendChild(local);
      t.dataset.local = "1";
    });
  }
  localTimes(document);
  var list = document.getElementById("pictures");
  if (!list) return;
  var tag = null;
  function refresh() {
    var headers = tag ? { "If-None-Match": tag } : {};
    fetch(list.dataset.list, { cache: "no-store", headers: headers }).then(function (r) {
      if (r.status !== 200) return;
      tag = r.headers.get("ETag");
      return r.text().then(function (text) {
        list.innerHTML = text;
        localTimes(list);
      });
    }).catch(function () {}).then(function () { setTimeout(refresh, 1500); });
  }
  setTimeout(refresh, 1500);
})();
)JS";

constexpr std::string_view ChartJs = R"JS("use strict";
// The page of one chart: the PNG (or, while it arrives, the lines as they come) shown
// with its true aspect, zoomed and moved by buttons, the wheel, dragging and pinching.
(function () {
  var view = document.getElementById("viewport");
  var stage = document.getElementById("stage");
  var status = document.getElementById("status");
  var name = view.dataset.name;
  // A dot across is 1/density inch, a dot down 1/72 inch.
  var xScale = 72 / (Number(view.dataset.density) || 72);
  var shownW = 0, shownH = 0, zoom = 1, fitZoom = 1, panX = 0, panY = 0, fitted = false;

  function apply() {
    stage.style.transform = "translate(" + panX + "px," + panY + "px) scale(" + zoom + ")";
    stage.classList.toggle("sharp", zoom >= 1);
  }
  function fit() {
    if (!shownW) return;
    fitZoom = Math.min(view.clientWidth / shownW, 1);
    zoom = fitZoom;
    panX = Math.max(0, (view.clientWidth - shownW * zoom) / 2);
    panY = 0;
    fitted = true;
    apply();
  }
  function zoomAt(factor, cx, cy) {
    var next = Math.min(Math.max(zoom * factor, fitZoom / 4), 16);
    panX = cx - (cx - panX) * next / zoom;
    panY = cy - (cy - panY) * next / zoom;
    zoom = next;
    fitted = false;
    apply();
  }
  function resize(w, h) {
    shownW = w;
    shownH = h;
    stage.style.width = w + "px";
    stage.style.height = h + "px";
    if (fitted || !zoom) fit();
  }
  document.getElementById("zoom-in").addEventListener("click", function () {
    zoomAt(1.5, view.clientWidth / 2, view.clientHeight / 2);
  });
  document.getElementById("zoom-out").addEventListener("click", function () {
    zoomAt(1 / 1.5, view.clientWidth / 2, view.clientHeight / 2);
  });
  document.getElementById("zoom-fit").addEventListener("click", fit);
  window.addEventListener("resize", function () { if (fitted) fit(); });
  view.addEventListener("wheel", function (e) {
    e.preventDefault();
    var box = view.getBoundingClientRect();
    zoomAt(Math.exp(-e.deltaY * 0.002), e.clientX - box.left, e.clientY - box.top);
  }, { passive: false });

  // Dragging with one pointer moves the chart; two pointers pinch.
  var pointers = new Map(), pinch = 0;
  function spread() {
    var p = Array.from(pointers.values());
    return Math.hypot(p[0].x - p[1].x, p[0].y - p[1].y);
  }
  view.addEventListener("pointerdown", function (e) {
    view.setPointerCapture(e.pointerId);
    pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (pointers.size === 2) pinch = spread();
  });
  view.addEventListener("pointermove", function (e) {
    var last = pointers.get(e.pointerId);
    if (!last) return;
    if (pointers.size === 1) {
      panX += e.clientX - last.x;
      panY += e.clientY - last.y;
      fitted = false;
      apply();
    }
    pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (pointers.size === 2 && pinch > 0) {
      var now = spread(), box = view.getBoundingClientRect();
      var p = Array.from(pointers.values());
      zoomAt(now / pinch, (p[0].x + p[1].x) / 2 - box.left, (p[0].y + p[1].y) / 2 - box.top);
      pinch = now;
    }
  });
  function release(e) {
    pointers.delete(e.pointerId);
    pinch = 0;
  }
  view.addEventListener("pointerup", release);
  view.addEventListener("pointercancel", release);

  function showPng() {
    var img = new Image();
    img.id = "chart";
    img.alt = decodeURIComponent(name);
    img.addEventListener("load", function () {
      img.style.width = img.naturalWidth * xScale + "px";
      img.style.height = img.naturalHeight + "px";
      stage.appendChild(img);
      fitted = true;
      resize(img.naturalWidth * xScale, img.naturalHeight);
    });
    img.addEventListener("error", function () { status.textContent = "No picture lines in this file"; });
    img.src = "/png/" + name + "?v=" + view.dataset.version;
  }

  // The live view: blocks of 64 lines, each a canvas of its own, added as lines come.
  var BlockLines = 64, blocks = [], width = 0, lines = 0;
  function block(index) {
    while (blocks.length <= index) {
      var c = document.createElement("canvas");
      c.width = width;
      c.height = BlockLines * 8;
      c.style.width = width * xScale + "px";
      c.style.height = BlockLines * 8 + "px";
      var g = c.getContext("2d");
      g.fillStyle = "#fff";
      g.fillRect(0, 0, c.width, c.height);
      stage.appendChild(c);
      blocks.push(g);
    }
    return blocks[index];
  }
  function drawLines(from, count, bits) {
    var bytes = atob(bits);
    for (var i = 0; i < count; i++) {
      var line = from + i, g = block(Math.floor(line / BlockLines));
      var img = g.createImageData(width, 8), d = img.data;
      for (var x = 0; x < width; x++) {
        var b = bytes.charCodeAt(i * width + x);
        for (var k = 0; k < 8; k++) {
          var v = (b & (0x80 >> k)) ? 0 : 255, o = (k * width + x) * 4;
          d[o] = d[o + 1] = d[o + 2] = v;
          d[o + 3] = 255;
        }
      }
      g.putImageData(img, 0, (line % BlockLines) * 8);
    }
    lines = Math.max(lines, from + count);
    resize(width * xScale, lines * 8);
  }
  // The time since the picture began, as the window title of the program shows it
  // (m:ss, or h:mm:ss); without the file's age, the time of the last line.
  var began = null;
  function two(n) { return (n < 10 ? "0" : "") + n; }
  function clock() {
    if (began === null) return new Date().toLocaleTimeString();
    var s = Math.max(0, Math.floor((Date.now() - began) / 1000));
    var h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60;
    return (h > 0 ? h + ":" + two(m) : String(m)) + ":" + two(s % 60);
  }
  function showLive() {
    var feed = new EventSource("/live/" + name);
    feed.addEventListener("picture", function (e) {
      var p = JSON.parse(e.data);
      width = p.width;
      xScale = 72 / (p.density || 72);
      if (typeof p.ageMs === "number") began = Date.now() - p.ageMs;
      fitted = true;
    });
    feed.addEventListener("lines", function (e) {
      var p = JSON.parse(e.data);
      drawLines(p.from, p.count, p.bits);
      status.textContent = "Receiving " + decodeURIComponent(name) + " - line " + lines + " - " + clock();
    });
    feed.addEventListener("end", function (e) {
      var p = JSON.parse(e.data);
      feed.close();
      view.dataset.live = "0";
      status.textContent = p.readable ? "Picture complete - " + p.lines + " lines"
                                      : "The picture file cannot be read";
      document.getElementById("download").hidden = false;
    });
    feed.addEventListener("error", function () {
      if (feed.readyState === EventSource.CLOSED && view.dataset.live === "1") {
        status.textContent = "Too many live views are open; trying again";
        setTimeout(showLive, 5000);
      }
    });
  }
  if (view.dataset.live === "1") showLive(); else showPng();
})();
)JS";

}  // namespace

// Finds an asset by its exact name, with case counting. The texts are constants that live as long
// as the program, so views of them stay valid after the return. Gallery::route passes in what
// follows "/assets/" and copies the result into its answer; a new asset needs a line here, and a
// page that refers to it by this name.
Asset pageAsset(std::string_view name) {
  // The type has to be right: answers carry `X-Content-Type-Options: nosniff`, and with it
  // browsers refuse a style sheet that is not sent as `text/css`. The Content-Security-Policy of
  // the gallery allows styles from its own server and not inline ones, which is why the rules
  // travel as an asset.
  if (name == "gallery.css") return {"text/css; charset=utf-8", GalleryCss};
  // Scripts fall under the same type check, here for a JavaScript type. This script counts on the
  // list answers of Gallery::galleryPage: an ETag with each 200, and 304 without a body when the
  // tag it sends back still matches.
  if (name == "gallery.js") return {"text/javascript; charset=utf-8", GalleryJs};
  // This script depends on the order of events in the live feed. "picture" has to come first,
  // since it sets the width that drawLines needs to size its canvases and find each line's bytes;
  // "end" closes the feed and shows the download link. After a dropped connection the browser
  // reconnects by itself, while a refusal such as the 503 of Gallery::liveFeed leaves the feed
  // CLOSED, and the script then tries again after 5 seconds.
  if (name == "chart.js") return {"text/javascript; charset=utf-8", ChartJs};
  // An unknown name is told by its empty body, which route turns into a 404. An asset with an
  // empty text would therefore count as not found.
  return {};
}

}  // namespace vivo
