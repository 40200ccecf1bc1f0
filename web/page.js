// Shows the scene: one frame per animation frame, the time taken from a monotonic
// clock in whole milliseconds since the loop started. Space toggles the frame-rate
// overlay, F full screen. ?t=SECONDS shows one still frame as a program running
// since 0 shows it (?cold=1: as one whose first frame came then), ?host=dos the
// DOS program's oscilloscopes.
"use strict";

var WEB_Width = 640;
var WEB_Height = 480;
// Pictures put on the canvas so far; tests wait on it.
var WEB_Shown = 0;

function WEB_Clock() {
  return Math.floor(performance.now()) >>> 0;
}

function WEB_Fail(text) {
  var box = document.getElementById("message");
  box.textContent = text;
  box.hidden = false;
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

function WEB_Start() {
  var params = new URLSearchParams(window.location.search);
  var host = params.get("host") === "dos" ? 1 : 0;
  var still = params.get("t");
  var stillTime = still === null ? NaN : Number(still);
  // The same range as trackshot's times.
  if (still !== null && (still.trim() === "" || !(stillTime >= 0 && stillTime <= 1e8))) {
    WEB_Fail("?t= wants seconds from 0 to 100000000, for example ?t=3.2");
    return;
  }

  var canvas = document.getElementById("screen");
  var context = canvas.getContext("2d");
  WEB_Fit(canvas);
  window.addEventListener("resize", function () { WEB_Fit(canvas); });

  if (!Module._WEB_Init(host, WEB_Clock())) {
    WEB_Fail("KVX_Init");
    return;
  }
  // The memory never grows, so the view onto the picture stays valid.
  var pixels = new Uint8ClampedArray(Module.HEAPU8.buffer, Module._WEB_Pixels(),
                                     WEB_Width * WEB_Height * 4);
  var image = new ImageData(pixels, WEB_Width, WEB_Height);

  function showStill() {
    Module._WEB_Still(stillTime, WEB_Clock());
    context.putImageData(image, 0, 0);
    WEB_Shown++;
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
    context.putImageData(image, 0, 0);
    WEB_Shown++;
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
      Module._WEB_WarmUp(stillTime);
    }
    showStill();
  } else {
    schedule();
  }
}

var Module = {
  onRuntimeInitialized: WEB_Start,
  onAbort: function () { WEB_Fail("The scene stopped."); },
};
