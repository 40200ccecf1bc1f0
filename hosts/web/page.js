// Shows the scene: one frame per animation frame, the time taken from a monotonic
// clock in whole milliseconds since the loop started. Space toggles the frame-rate
// overlay, F full screen. ?t=SECONDS shows one still frame as a program rendering
// &fps= frames a second (default 60) since 0 shows it (?cold=1: as one whose first
// frame came then), ?host=dos the DOS program's picture (its oscilloscopes and its
// C runtime's generator), ?present=2d the 2D canvas and ?present=webgl WebGL (by
// default WebGL unless it runs on the CPU). A page
// that cannot start (opened as a file, a file of the site missing, a parameter
// it does not know or a bad value) says why in the page. A lost WebGL context
// is taken up again when the browser gives it back, else the 2D canvas takes over.
"use strict";

var WEB_Width = 640;
var WEB_Height = 480;
// Pictures put on the canvas so far; tests wait on it. WEB_FirstShownAt: when the first
// went up, in milliseconds since the page's navigation began (bench/page_still.sh).
var WEB_Shown = 0;
var WEB_FirstShownAt = null;
function WEB_Showed() {
  if (WEB_Shown === 0) {
    WEB_FirstShownAt = performance.now();
  }
  WEB_Shown++;
}

function WEB_Clock() {
  return Math.floor(performance.now()) >>> 0;
}

// Shows why the page cannot show the scene. The first reason stays: what
// fails after it (the WebAssembly's own abort) follows from it.
function WEB_Fail(text) {
  var box = document.getElementById("message");
  if (!box.hidden) {
    return;
  }
  box.textContent = text;
  box.hidden = false;
}

var WEB_HowToServe =
    "Serve the page's folder over HTTP and open it from there, for example: " +
    "python3 -m http.server --bind 127.0.0.1 --directory FOLDER, then open " +
    "http://127.0.0.1:8000/ (FOLDER: /usr/share/trackscene/web where installed, " +
    "build/web/site in a build).";

function WEB_FromFile() {
  return window.location.protocol === "file:";
}

// Browsers load no WebAssembly into a page opened as a file; say so at once
// rather than after the load has failed.
function WEB_RefuseFile() {
  WEB_Fail("This page cannot run from a file:// address: browsers do not load its " +
           "WebAssembly (trackweb.wasm) from files. " + WEB_HowToServe);
}

// A file of the site could not be loaded (trackweb.js's script tag, or the
// WebAssembly before the scene started).
function WEB_Missing(file, why) {
  if (WEB_FromFile()) {
    WEB_RefuseFile();
    return;
  }
  WEB_Fail("The page could not load " + file + (why ? " (" + why + ")" : "") +
           ": the folder must hold index.html, page.js, trackweb.js and trackweb.wasm. " +
           WEB_HowToServe);
}

var WEB_Started = false;
if (WEB_FromFile()) {
  WEB_RefuseFile();
}

// The largest whole factor of device pixels that fits, so that every canvas
// pixel becomes the same square of screen pixels.
function WEB_Fit(canvas) {
  var ratio = window.devicePixelRatio || 1;
  var factor = Math.floor(Math.min(window.innerWidth * ratio / WEB_Width,
                                   window.innerHeight * ratio / WEB_Height));
  factor = Math.max(1, factor);
  canvas.style.width = (WEB_Width * factor / ratio) + "px";
  canvas.style.height = (WEB_Height * factor / ratio) + "px";
}

function WEB_ToggleFullScreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(function () {});
  } else if (document.documentElement.requestFullscreen) {
    document.documentElement.requestFullscreen().catch(function () {});
  }
}

// The canvas words go to the screen as they are: a texture of their bytes (B, G,
// R, A in memory, the words being 0xAARRGGBB little-endian) whose channels the
// shader puts back in order, one texel per screen pixel at its centre, so no
// pixel is converted on the CPU. Null where WebGL is missing or refuses.
var WEB_GlAttributes = { alpha: false, antialias: false, depth: false,
                         preserveDrawingBuffer: true };
function WEB_GlPresenter(canvas, words) {
  var gl = canvas.getContext("webgl", WEB_GlAttributes);
  if (!gl) {
    return null;
  }
  function shader(type, text) {
    var s = gl.createShader(type);
    gl.shaderSource(s, text);
    gl.compileShader(s);
    return gl.getShaderParameter(s, gl.COMPILE_STATUS) ? s : null;
  }
  var vertex = shader(gl.VERTEX_SHADER,
    "attribute vec2 corner; void main() { gl_Position = vec4(corner, 0.0, 1.0); }");
  var fragment = shader(gl.FRAGMENT_SHADER,
    "precision highp float; uniform sampler2D words;" +
    "void main() {" +
    "  vec2 at = vec2(gl_FragCoord.x / " + WEB_Width + ".0," +
    "                 (" + WEB_Height + ".0 - gl_FragCoord.y) / " + WEB_Height + ".0);" +
    "  vec4 t = texture2D(words, at);" +
    "  gl_FragColor = vec4(t.b, t.g, t.r, 1.0);" +
    "}");
  var program = gl.createProgram();
  if (!vertex || !fragment) {
    return null;
  }
  gl.attachShader(program, vertex);
  gl.attachShader(program, fragment);
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
    return null;
  }
  gl.useProgram(program);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
  var corner = gl.getAttribLocation(program, "corner");
  gl.enableVertexAttribArray(corner);
  gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
  gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, WEB_Width, WEB_Height, 0, gl.RGBA,
                gl.UNSIGNED_BYTE, words);
  gl.viewport(0, 0, WEB_Width, WEB_Height);
  if (gl.getError() !== gl.NO_ERROR) {
    return null;
  }
  // Only the rows that changed since the last present go up again.
  return function () {
    var band = Module._WEB_ChangedRows();
    var top = band & 0xFFFF, bottom = band >>> 16;
    if (bottom > top) {
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, top, WEB_Width, bottom - top, gl.RGBA,
                       gl.UNSIGNED_BYTE,
                       words.subarray(top * WEB_Width * 4, bottom * WEB_Width * 4));
    }
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  };
}

// The 2D canvas: the module converts each frame to RGBA bytes, one word store a
// pixel, and the canvas takes them as ImageData.
function WEB_CanvasPresenter(canvas) {
  var context = canvas.getContext("2d");
  Module._WEB_UseRgba(1);
  var pixels = new Uint8ClampedArray(Module.HEAPU8.buffer, Module._WEB_Pixels(),
                                     WEB_Width * WEB_Height * 4);
  var image = new ImageData(pixels, WEB_Width, WEB_Height);
  return function () { context.putImageData(image, 0, 0); };
}

// How long a lost WebGL context may take to come back before the 2D canvas
// takes over, in milliseconds.
var WEB_RestoreWait = 3000;

// A WebGL context can be lost at any time (a GPU reset, a driver update, the
// browser reclaiming contexts); a page that keeps drawing into it shows a
// blank canvas for good. Meanwhile nothing is drawn; a restored context gets its
// texture and program anew, and one that does not come back within
// WEB_RestoreWait gives way to the 2D canvas. Either way the frame last
// painted is put up at once, so a still page shows it again.
function WEB_KeepContext(canvas, words, show) {
  var current = show;
  var timer = null;
  function repaint() {
    current();
    WEB_Showed();
  }
  function fallBack() {
    timer = null;
    current = WEB_CanvasPresenter(WEB_FreshCanvas(canvas));
    // The module converts from the next frame on; this one is converted here.
    var rgba = new Uint8Array(Module.HEAPU8.buffer, Module._WEB_Pixels(), words.length);
    for (var i = 0; i < words.length; i += 4) {
      rgba[i] = words[i + 2];
      rgba[i + 1] = words[i + 1];
      rgba[i + 2] = words[i];
      rgba[i + 3] = 255;
    }
    window.WEB_PresentKind = "2d";
    repaint();
  }
  canvas.addEventListener("webglcontextlost", function (event) {
    // Without this the browser never restores the context.
    event.preventDefault();
    current = function () {};
    window.WEB_PresentKind = "lost";
    timer = window.setTimeout(fallBack, WEB_RestoreWait);
  });
  canvas.addEventListener("webglcontextrestored", function () {
    if (timer === null) {
      return;
    }
    window.clearTimeout(timer);
    timer = null;
    var again = WEB_GlPresenter(canvas, words);
    if (!again) {
      fallBack();
      return;
    }
    current = again;
    window.WEB_PresentKind = "webgl";
    repaint();
  });
  return function () { current(); };
}

// The renderer behind a WebGL context, as the browser names it ("" when it does
// not say), and whether that is a rasterizer on the CPU: there WebGL costs several
// times the 2D canvas, most of it in the browser's compositing of the WebGL canvas
// (out of the page's sight: timing the page's own calls, even waiting for the draw,
// shows a fraction of it, so only the name tells).
// Where there is no name, window.WEB_GlFailure says why (the browser's own words when
// it made no context).
function WEB_GlRenderer(canvas) {
  window.WEB_GlFailure = "";
  canvas.addEventListener("webglcontextcreationerror", function (event) {
    window.WEB_GlFailure = "no WebGL context: " + (event.statusMessage || "no reason given");
  }, { once: true });
  var gl = canvas.getContext("webgl", WEB_GlAttributes);
  if (!gl) {
    window.WEB_GlFailure = window.WEB_GlFailure || "no WebGL context";
    return "";
  }
  if (gl.isContextLost()) {
    window.WEB_GlFailure = "the WebGL context was lost as it was made";
    return "";
  }
  var info = gl.getExtension("WEBGL_debug_renderer_info");
  var name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) || "");
  if (!name) {
    window.WEB_GlFailure = "the WebGL context names no renderer";
  }
  return name;
}
var WEB_SoftwareRenderers = /swiftshader|llvmpipe|softpipe|software|basic render/i;

// How the page presents, from what was asked (?present=) and the WebGL renderer's name:
// "2d", or "webgl" (the 2D canvas all the same where WebGL then fails). Only the name tells
// a rasterizer on the CPU; where the browser hides it (WebKit says "Apple GPU" whatever
// renders) nothing the page can measure tells it soundly (docs/web.md), so WebGL it is.
function WEB_PresentChoice(asked, renderer) {
  if (asked === "2d" || asked === "webgl") {
    return asked;
  }
  return WEB_SoftwareRenderers.test(renderer) ? "2d" : "webgl";
}

// A canvas that gave out a WebGL context gives no 2D one: a fresh one takes its place.
function WEB_FreshCanvas(canvas) {
  var fresh = canvas.cloneNode(false);
  canvas.parentNode.replaceChild(fresh, canvas);
  return fresh;
}

// WebGL where it works and runs on a GPU, else the 2D canvas; ?present=webgl
// takes WebGL wherever it works, ?present=2d the 2D canvas. The memory never
// grows, so the views onto the picture stay valid.
function WEB_Presenter(canvas, params) {
  var asked = params.get("present");
  window.WEB_Renderer = "";
  if (asked !== "2d") {
    var renderer = WEB_GlRenderer(canvas);
    window.WEB_Renderer = renderer;
    if (WEB_PresentChoice(asked, renderer) === "webgl") {
      var words = new Uint8Array(Module.HEAPU8.buffer, Module._WEB_Words(),
                                 WEB_Width * WEB_Height * 4);
      var show = WEB_GlPresenter(canvas, words);
      if (show) {
        Module._WEB_UseRgba(0);
        window.WEB_PresentKind = "webgl";
        return WEB_KeepContext(canvas, words, show);
      }
    }
    canvas = WEB_FreshCanvas(canvas);
  }
  window.WEB_PresentKind = "2d";
  return WEB_CanvasPresenter(canvas);
}

// A number of ?t= ("t", seconds) or &fps= ("fps", frames a second) as trackshot reads its
// own, by the same code (hosts/shot/number.h) in the WebAssembly: the value, or null when
// trackshot would refuse the text.
function WEB_Number(name, text) {
  var bytes = new TextEncoder().encode(text);
  var at = Module._WEB_TextSpace(bytes.length);
  if (!at) {
    return null;
  }
  Module.HEAPU8.set(bytes, at);
  var value = (name === "t" ? Module._WEB_ReadSeconds : Module._WEB_ReadRate)(at, bytes.length);
  return value < 0 ? null : value;
}

// What each parameter takes: null for a good value, else what it wants. A
// misspelt or repeated parameter would otherwise be ignored without a word, and
// the page would show something else than was asked for.
var WEB_Params = {
  t: function (value) {
    return WEB_Number("t", value) !== null ? null
        : "seconds from 0 to 100000000, for example ?t=3.2";
  },
  cold: function (value, params) {
    return value === "1" && params.has("t") ? null
        : "1, together with a still time, for example ?t=3.2&cold=1";
  },
  host: function (value) {
    return value === "win" || value === "dos" ? null : "win or dos, for example ?host=dos";
  },
  present: function (value) {
    return value === "webgl" || value === "2d" ? null : "webgl or 2d, for example ?present=2d";
  },
  fps: function (value, params) {
    return WEB_Number("fps", value) !== null && params.has("t") ? null
        : "frames a second above 0, at most 1000, together with a still time, " +
          "for example ?t=3.2&fps=30";
  },
};

// Null when every parameter is known, given once and good; else the message.
function WEB_CheckParams(params) {
  var names = Object.keys(WEB_Params);
  var seen = {};
  var refused = null;
  params.forEach(function (value, name) {
    if (refused !== null) {
      return;
    }
    if (!Object.prototype.hasOwnProperty.call(WEB_Params, name)) {
      refused = "?" + name + "= is not a parameter of this page; it takes " +
                names.join(", ") + " (see docs/web.md)";
    } else if (seen[name]) {
      refused = "?" + name + "= is given more than once";
    } else {
      seen[name] = true;
      var wants = WEB_Params[name](value, params);
      if (wants !== null) {
        refused = "?" + name + "= wants " + wants;
      }
    }
  });
  return refused;
}

function WEB_Start() {
  WEB_Started = true;
  var params = new URLSearchParams(window.location.search);
  var refused = WEB_CheckParams(params);
  if (refused !== null) {
    WEB_Fail(refused);
    return;
  }
  var host = params.get("host") === "dos" ? 1 : 0;
  var still = params.get("t");
  var stillTime = still === null ? NaN : WEB_Number("t", still);
  var fps = params.has("fps") ? WEB_Number("fps", params.get("fps")) : 60;

  var canvas = document.getElementById("screen");

  if (!Module._WEB_Init(host, WEB_Clock())) {
    WEB_Fail("The scene could not be set up: not enough memory.");
    return;
  }
  var present = WEB_Presenter(canvas, params);
  // For the page's own measurement (hosts/web/tests): the present alone.
  window.WEB_Present = present;
  canvas = document.getElementById("screen");
  WEB_Fit(canvas);
  // The canvas may be replaced later (a lost WebGL context): fit the one shown.
  window.addEventListener("resize", function () { WEB_Fit(document.getElementById("screen")); });

  function showStill() {
    Module._WEB_Still(stillTime, WEB_Clock());
    present();
    WEB_Showed();
  }

  // One frame request at a time, however often the page comes back into view.
  var pending = false;
  function schedule() {
    if (!pending) {
      pending = true;
      window.requestAnimationFrame(frame);
    }
  }

  var startTime = WEB_Clock();
  function frame() {
    pending = false;
    // A hidden page draws nothing; the clock runs on, so on return the scene
    // continues at the wall-clock time.
    if (document.hidden) {
      return;
    }
    var now = WEB_Clock();
    Module._WEB_Frame((now - startTime) >>> 0, now);
    present();
    WEB_Showed();
    schedule();
  }

  document.addEventListener("visibilitychange", function () {
    if (!document.hidden && still === null) {
      schedule();
    }
  });

  window.addEventListener("keydown", function (event) {
    if (event.ctrlKey || event.altKey || event.metaKey) {
      return;
    }
    if (event.code === "Space") {
      // Auto-repeat toggles too, as in the Windows program.
      event.preventDefault();
      Module._WEB_ToggleFps();
      if (still !== null) {
        showStill();
      }
    } else if (event.code === "KeyF" && !event.repeat) {
      event.preventDefault();
      WEB_ToggleFullScreen();
    }
  });

  if (still !== null) {
    if (params.get("cold") !== "1") {
      Module._WEB_WarmUp(stillTime, fps);
    }
    showStill();
  } else {
    schedule();
  }
}

var Module = {
  onRuntimeInitialized: WEB_Start,
  onAbort: function (what) {
    if (!WEB_Started) {
      WEB_Missing("trackweb.wasm", what);
    } else {
      WEB_Fail("The scene stopped" + (what ? ": " + what : "."));
    }
  },
};
