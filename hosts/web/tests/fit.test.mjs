// The page's fit on its own, without a browser: WEB_Fit from page.js, run on a
// stand-in window at many sizes and device pixel ratios, odd ones included.
// Every canvas pixel must become the same whole square of device pixels, the
// largest that fits.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const page = fs.readFileSync(path.join(here, "..", "page.js"), "utf8");
const source = page.match(/^function WEB_Fit\(canvas\) \{[\s\S]*?^\}/m);

const context = vm.createContext({ window: {}, Math, WEB_Width: 640, WEB_Height: 480 });
if (source) {
  vm.runInContext(source[0], context);
}

function fit(innerWidth, innerHeight, devicePixelRatio) {
  const canvas = { style: {} };
  context.window = { innerWidth, innerHeight, devicePixelRatio };
  context.WEB_Fit(canvas);
  return [parseFloat(canvas.style.width), parseFloat(canvas.style.height)];
}

test("the canvas is a whole factor of device pixels, the largest that fits", () => {
  assert.ok(source, "page.js has no function WEB_Fit(canvas)");
  const wrong = [];
  for (const ratio of [1, 1.1, 1.25, 1.5, 1.75, 2, 2.25, 2.625, 3, 0.5, 0.9]) {
    for (let w = 100; w <= 2600; w += 37) {
      for (const h of [100, 479, 480, 481, 719, 768, 961, 1080, 1439, 1440, 2000]) {
        const [cssW, cssH] = fit(w, h, ratio);
        const factor = Math.round(cssW * ratio / 640);
        const whole = Math.abs(cssW * ratio - 640 * factor) < 1e-6 &&
                      Math.abs(cssH * ratio - 480 * factor) < 1e-6;
        const fits = factor === 1 || (640 * factor <= w * ratio && 480 * factor <= h * ratio);
        const largest = 640 * (factor + 1) > w * ratio || 480 * (factor + 1) > h * ratio;
        if (!(factor >= 1 && whole && fits && largest)) {
          wrong.push(`${w}x${h} at ${ratio}: ${cssW}x${cssH} CSS px`);
        }
      }
    }
  }
  assert.deepEqual(wrong.slice(0, 5), []);
});
