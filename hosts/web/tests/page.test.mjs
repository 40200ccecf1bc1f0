// The web page in headless Chromium (Debian's, found on PATH; nothing is
// downloaded), served from 127.0.0.1 by a server of this test's own.
//   WEB_SITE       the built folder (build/web/site)
//   WEB_TRACKSHOT  the trackshot program whose frames the page must match
//   WEB_PICCMP     the picture comparison, which writes a failed picture's files
//   WEB_FRAMEFIND  the frame search, which finds the animated page's frame
//   WEB_OUT        where they go (default: a fresh folder in the system's temp)
// Run by ctest; by hand: WEB_SITE=... WEB_TRACKSHOT=... WEB_PICCMP=... node --test page.test.mjs
// Without a web build it reports itself skipped (exit 77), or fails where
// TRACK_NO_SKIP is set.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const site = process.env.WEB_SITE;
if (!site || !fs.existsSync(path.join(site, "trackweb.wasm"))) {
  console.error(`not built: the web page at '${site}' (bash scripts/build.d/web.sh builds it)`);
  process.exit(process.env.TRACK_NO_SKIP ? 1 : 77);
}
let chromium, PNG;
try {
  ({ chromium } = await import("playwright-core"));
  ({ PNG } = await import("pngjs"));
} catch (e) {
  console.error(`page.test: npm packages missing in ${here}: run 'npm ci' there ` +
                `(scripts/build.d/web.sh does it): ${e.message}`);
  process.exit(1);
}

const W = 640;
const H = 480;
const trackshot = process.env.WEB_TRACKSHOT;
const piccmp = process.env.WEB_PICCMP;
const framefind = process.env.WEB_FRAMEFIND;

function findOnPath(names) {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of names) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {}
    }
  }
  return null;
}

const types = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
  ".svg": "image/svg+xml",
};

// Serves the site's own files and nothing else.
function serve(root) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname).replace(/^\/+/, "");
    const file = path.join(root, name || "index.html");
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

let tmp, server, base, context;
const pageErrors = [];

before(async () => {
  assert.ok(trackshot && fs.existsSync(trackshot), `no trackshot at '${trackshot}'`);
  assert.ok(piccmp && fs.existsSync(piccmp), `no piccmp at '${piccmp}'`);
  assert.ok(framefind && fs.existsSync(framefind), `no framefind at '${framefind}'`);
  const browser = findOnPath(["chromium", "chromium-browser"]);
  assert.ok(browser, "chromium is not on PATH: apt-get install chromium");

  tmp = fs.mkdtempSync(path.join(os.tmpdir(), "trackweb-"));
  server = await serve(path.resolve(site));
  base = `http://127.0.0.1:${server.address().port}/`;
  const asRoot = typeof process.getuid === "function" && process.getuid() === 0;
  context = await chromium.launchPersistentContext(path.join(tmp, "profile"), {
    executablePath: browser,
    headless: true,
    // Chromium's sandbox cannot run as root; Playwright then adds --no-sandbox.
    chromiumSandbox: !asRoot,
    args: [
      "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
    viewport: { width: W, height: H },
    deviceScaleFactor: 1,
    timeout: 60000,
  });
});

after(async () => {
  if (context) await context.close();
  if (server) server.close();
  if (tmp && !process.env.WEB_KEEP) fs.rmSync(tmp, { recursive: true, force: true });
});

async function open(query) {
  const page = await context.newPage();
  page.on("pageerror", (e) => pageErrors.push(`${query}: ${e.message}`));
  await page.goto(base + "index.html" + query);
  await page.waitForFunction(() => window.WEB_Shown > 0, null, { timeout: 20000 });
  return page;
}

// The canvas as shown, 0xRRGGBB per pixel.
async function shot(page) {
  const png = PNG.sync.read(await page.locator("#screen").screenshot());
  assert.equal(png.width, W);
  assert.equal(png.height, H);
  return toRgb(png);
}

function toRgb(png) {
  const out = new Uint32Array(png.width * png.height);
  for (let i = 0; i < out.length; i++) {
    const d = png.data;
    out[i] = (d[4 * i] << 16) | (d[4 * i + 1] << 8) | d[4 * i + 2];
  }
  return out;
}

function referenceFile(seconds, host, cold = false, fps = "60") {
  const file = path.join(tmp, `ref-${host}-${seconds}-${fps}${cold ? "-cold" : ""}.png`);
  if (!fs.existsSync(file)) {
    execFileSync(trackshot, ["--times", seconds, "--fps", fps, "--host", host,
                             ...(cold ? ["--cold"] : []), "-o", file]);
  }
  return file;
}

function reference(seconds, host) {
  return toRgb(PNG.sync.read(fs.readFileSync(referenceFile(seconds, host))));
}

function writePng(file, rgb) {
  const png = new PNG({ width: W, height: H });
  for (let i = 0; i < rgb.length; i++) {
    png.data[4 * i] = rgb[i] >> 16;
    png.data[4 * i + 1] = (rgb[i] >> 8) & 255;
    png.data[4 * i + 2] = rgb[i] & 255;
    png.data[4 * i + 3] = 255;
  }
  fs.writeFileSync(file, PNG.sync.write(png));
}

// Pixels where the two pictures differ and allowed(x, y, a, b) says no.
function mismatches(actual, expected, allowed) {
  const bad = [];
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const a = actual[y * W + x];
      const b = expected[y * W + x];
      if (a !== b && !allowed(x, y, a, b)) bad.push([x, y, a, b]);
    }
  }
  return bad;
}

// The page's picture against trackshot's frame through piccmp, by default every
// pixel: the page draws the chosen program's notes, as trackshot does. On a
// mismatch piccmp's message is the failure, its three pictures in WEB_OUT.
let outDir;
function assertPicture(actual, expectedFile, name, regions = []) {
  outDir ||= process.env.WEB_OUT || fs.mkdtempSync(path.join(os.tmpdir(), "trackweb-fail-"));
  fs.mkdirSync(outDir, { recursive: true });
  const actualFile = path.join(tmp, `${name}-page.png`);
  writePng(actualFile, actual);
  try {
    execFileSync(piccmp, [...regions, "--name", name, "--out", outDir, actualFile, expectedFile],
                 { stdio: ["ignore", "ignore", "pipe"] });
  } catch (e) {
    if (e.status !== 1) throw e;
    assert.fail(e.stderr.toString().trim());
  }
}

// The animated page's picture among the frames of a program running since 0 on
// the page's clock (whole milliseconds), through framefind: the millisecond and
// the rebuild count it found. On a mismatch framefind's message is the failure,
// the closest frame's three pictures in WEB_OUT.
function assertRunningFrame(actual, host, name) {
  outDir ||= process.env.WEB_OUT || fs.mkdtempSync(path.join(os.tmpdir(), "trackweb-fail-"));
  fs.mkdirSync(outDir, { recursive: true });
  const actualFile = path.join(tmp, `${name}-page.png`);
  writePng(actualFile, actual);
  try {
    const out = execFileSync(framefind, ["--host", host === "dos" ? "page-dos" : "page",
                                         "--max-seconds", "120", "--name", name,
                                         "--out", outDir, actualFile],
                             { stdio: ["ignore", "pipe", "pipe"] }).toString();
    return out.split(/\s+/).slice(1, 4);
  } catch (e) {
    if (e.status !== 1) throw e;
    assert.fail(e.stderr.toString().trim());
  }
}

const hex = (v) => v.toString(16).padStart(6, "0");

// Every pixel, notes included: the page draws the program's generator and warms up as a
// page rendering &fps= (60 by default) since 0, as trackshot does.
test("a still frame equals trackshot's at the same time", async () => {
  const cases = [
    { seconds: "0.05", host: "win" }, // rows generated in this frame
    // WebGL, which the page takes by default only on a GPU.
    { seconds: "3.2", host: "win", present: "webgl" },
    { seconds: "6.43", host: "win" }, // regenerated again
    { seconds: "1.7", host: "dos", present: "webgl" },
    { seconds: "12.85", host: "dos" },
    { seconds: "7.0", host: "win", fps: "10" },
    // Late stills, past many laps of the rebuilds' cycle, at a whole and a fractional rate.
    { seconds: "1e8", host: "dos" },
    { seconds: "99999999", host: "win", fps: "29.97" },
    // The rows of a program whose first frame came at 3.2 s: empty, as trackshot --cold.
    { seconds: "3.2", host: "win", cold: true },
    // The 2D canvas, asked for, shows the same pixels as WebGL.
    { seconds: "6.43", host: "win", present: "2d" },
    { seconds: "12.85", host: "dos", present: "2d" },
  ];
  for (const { seconds, host, cold, fps, present } of cases) {
    const page = await open(`?t=${seconds}` + (host === "dos" ? "&host=dos" : "") +
                            (cold ? "&cold=1" : "") + (fps ? `&fps=${fps}` : "") +
                            (present ? `&present=${present}` : ""));
    const actual = await shot(page);
    await page.close();
    const name = `t-${seconds}-${host}${cold ? "-cold" : ""}${fps ? "-" + fps : ""}` +
                 `${present ? "-" + present : ""}`;
    assertPicture(actual, referenceFile(seconds, host, cold, fps), name);
  }
  assert.deepEqual(pageErrors, []);
});

// Without a GPU (SwiftShader: WebGL on the CPU) the page takes the 2D canvas;
// ?present=webgl takes WebGL all the same, ?present=2d the 2D canvas. Each
// shows the same picture.
test("the page takes the 2D canvas under a software WebGL", async () => {
  const cases = [
    { query: "", kind: "2d" },
    { query: "&present=webgl", kind: "webgl" },
    { query: "&present=2d", kind: "2d" },
  ];
  for (const { query, kind } of cases) {
    const page = await open(`?t=3.2${query}`);
    const chosen = await page.evaluate(() => [window.WEB_PresentKind, window.WEB_Renderer,
                                              window.WEB_GlFailure]);
    const actual = await shot(page);
    await page.close();
    const said = `?t=3.2${query}: renderer '${chosen[1]}'${chosen[2] ? " (" + chosen[2] + ")" : ""}`;
    assert.equal(chosen[0], kind, said);
    if (query === "") assert.match(chosen[1], /swiftshader/i, said);
    assertPicture(actual, referenceFile("3.2", "win", false), `present${query.replace("&", "-")}`);
  }
  assert.deepEqual(pageErrors, []);
});

test("the animated page shows a frame of a program running since 0", async () => {
  for (const { host, present } of [{ host: "win", present: "webgl" }, { host: "win", present: "2d" },
                                    { host: "dos" }]) {
    const page = await open((host === "dos" ? "?host=dos" : "?") +
                            (present ? `&present=${present}` : ""));
    // Past the first cycle's rebuilds, so that the rows are those of many frames.
    await page.waitForTimeout(700);
    const actual = await shot(page);
    const kind = await page.evaluate(() => window.WEB_PresentKind);
    await page.close();
    const name = `running-${host}-${kind}`;
    const [ms, , rebuilds] = assertRunningFrame(actual, host, name);
    assert.ok(Number(rebuilds) > 0, `${name}: ${ms} ms shows empty rows`);
    console.log(`${name}: the frame at ${ms} ms after ${rebuilds} rebuilds`);
  }
  assert.deepEqual(pageErrors, []);
});

// A parameter the page does not know, one given twice, or a bad value would
// otherwise be ignored, and the page would show something else than asked for.
test("every unknown parameter and every bad value is refused with a message", async () => {
  const cases = [
    ["?t=abc", /^\?t= wants seconds from 0/],
    ["?t=-1", /^\?t= wants seconds/],
    ["?t=1e9", /^\?t= wants seconds/],
    ["?t=", /^\?t= wants seconds/],
    ["?t=Infinity", /^\?t= wants seconds/],
    ["?t=1&t=2", /^\?t= is given more than once/],
    ["?T=3.2", /^\?T= is not a parameter of this page; it takes t, cold, host, present/],
    ["?t=3.2&scale=2", /^\?scale= is not a parameter/],
    ["?host=amiga", /^\?host= wants win or dos/],
    ["?host=", /^\?host= wants win or dos/],
    ["?host=DOS", /^\?host= wants win or dos/],
    ["?present=webgl2", /^\?present= wants webgl or 2d/],
    ["?cold=yes&t=3.2", /^\?cold= wants 1, together with a still time/],
    ["?cold=1", /^\?cold= wants 1, together with a still time/],
    ...["0", "abc", "", "1001"].map((f) => [`?t=1&fps=${f}`, /^\?fps= wants frames a second/]),
    ["?fps=30", /^\?fps= wants frames a second above 0, at most 1000, together with a still time/],
    // Numbers trackshot refuses (the whole table: the next test).
    ...["0b11", "0o7", "%203%20", "1e-400"].map((t) => [`?t=${t}`, /^\?t= wants seconds/]),
  ];
  for (const [query, want] of cases) {
    const page = await context.newPage();
    await page.goto(base + "index.html" + query);
    await page.locator("#message").waitFor({ state: "visible", timeout: 20000 });
    assert.match(await page.locator("#message").textContent(), want, query);
    assert.equal(await page.evaluate(() => window.WEB_Shown), 0, `${query} drew a frame`);
    await page.close();
  }
  // Every parameter it knows, each with a good value, together.
  const page = await open("?t=3.2&cold=1&host=win&present=2d&fps=30");
  assert.equal(await page.locator("#message").isHidden(), true);
  await page.close();
  assert.deepEqual(pageErrors, []);
});

// The table of hosts/shot/tests/number_syntax.txt, which trackshot's test reads too: each text taken or
// refused as a still time and as a rate, and the value taken, as trackshot takes them.
test("?t= and &fps= take exactly the numbers trackshot takes", async () => {
  const table = fs.readFileSync(path.join(here, "..", "..", "shot", "tests", "number_syntax.txt"), "utf8");
  const cases = table.split("\n").filter((l) => l && !l.startsWith("#")).map((line) => {
    const m = line.match(/^"([^"]*)"\s+(\S+)\s+(\S+)$/);
    assert.ok(m, `a line of number_syntax.txt: ${line}`);
    return { text: decodeURIComponent(m[1]), seconds: m[2], rate: m[3] };
  });
  assert.ok(cases.length > 40);
  const page = await open("?t=0");
  const read = await page.evaluate((texts) => texts.map((text) => [
    WEB_Number("t", text), WEB_Number("fps", text)]), cases.map((c) => c.text));
  cases.forEach(({ text, seconds, rate }, i) => {
    const want = [seconds === "-" ? null : Math.fround(Number(seconds)),
                  rate === "-" ? null : Number(rate)];
    // === takes -0 for 0, as trackshot's test does.
    assert.ok(read[i][0] === want[0] && read[i][1] === want[1],
              `'${encodeURIComponent(text)}' as ?t= and &fps=: ${read[i]}, not ${want}`);
  });
  await page.close();
  assert.deepEqual(pageErrors, []);
});

test("the page's icon is served and is a picture", async () => {
  const page = await open("?t=0");
  const icon = await page.evaluate(async () => {
    const link = document.querySelector('link[rel="icon"]');
    if (!link) return null;
    const response = await fetch(link.href);
    const image = new Image();
    image.src = link.href;
    const loaded = await image.decode().then(() => true, () => false);
    return { status: response.status, type: response.headers.get("Content-Type"), loaded };
  });
  await page.close();
  assert.deepEqual(icon, { status: 200, type: "image/svg+xml", loaded: true });
});

// The browser may take the WebGL context away at any time; WEBGL_lose_context
// does it on request. A still page shows its frame again once the context is
// back, and on the 2D canvas when it does not come back.
test("a lost WebGL context is taken up again, or the 2D canvas takes over", async () => {
  const page = await open("?t=3.2&present=webgl");
  const kind = () => page.evaluate(() => window.WEB_PresentKind);
  if ((await kind()) !== "webgl") {
    // Nothing to lose where the browser gives no WebGL.
    console.log(`no WebGL in this browser (${await kind()}): context loss not tested`);
    await page.close();
    return;
  }
  const lose = (restore) => page.evaluate((restore) => {
    const ext = document.getElementById("screen").getContext("webgl")
        .getExtension("WEBGL_lose_context");
    window.WEB_Test_Lose = ext;
    ext.loseContext();
    if (restore) setTimeout(() => ext.restoreContext(), 200);
  }, restore);
  const shownNow = () => page.evaluate(() => window.WEB_Shown);

  let shown = await shownNow();
  await lose(true);
  await page.waitForFunction((n) => window.WEB_Shown > n && window.WEB_PresentKind === "webgl",
                             shown, { timeout: 10000 });
  assertPicture(await shot(page), referenceFile("3.2", "win"), "restored-3.2");

  shown = await shownNow();
  await lose(false);
  await page.waitForFunction((n) => window.WEB_Shown > n && window.WEB_PresentKind === "2d",
                             shown, { timeout: 10000 });
  assertPicture(await shot(page), referenceFile("3.2", "win"), "fallback-3.2");
  // Later frames go on through the 2D canvas.
  await page.evaluate(() => {
    Module._WEB_Still(5.0, Math.floor(performance.now()));
    window.WEB_Present();
  });
  assertPicture(await shot(page), referenceFile("5", "win"), "fallback-5");
  await page.close();
  assert.deepEqual(pageErrors, []);
});

// Opened as a file, or served without its WebAssembly or its loader, the page
// says so and how to serve it, and draws nothing.
test("a page that cannot load its WebAssembly says why and how to serve it", async () => {
  const partial = fs.mkdtempSync(path.join(tmp, "partial-"));
  for (const f of ["index.html", "page.js", "trackweb.js"]) {
    fs.copyFileSync(path.join(site, f), path.join(partial, f));
  }
  const noLoader = fs.mkdtempSync(path.join(tmp, "noloader-"));
  for (const f of ["index.html", "page.js", "trackweb.wasm"]) {
    fs.copyFileSync(path.join(site, f), path.join(noLoader, f));
  }
  const withoutWasm = await serve(partial);
  const withoutLoader = await serve(noLoader);
  const cases = [
    { url: "file://" + path.resolve(site) + "/index.html", want: /cannot run from a file:\/\// },
    { url: `http://127.0.0.1:${withoutWasm.address().port}/`, want: /could not load trackweb\.wasm/ },
    { url: `http://127.0.0.1:${withoutLoader.address().port}/`, want: /could not load trackweb\.js/ },
  ];
  try {
    for (const { url, want } of cases) {
      const page = await context.newPage();
      await page.goto(url);
      await page.locator("#message").waitFor({ state: "visible", timeout: 20000 });
      const text = await page.locator("#message").textContent();
      assert.match(text, want, url);
      assert.match(text, /python3 -m http\.server/, url);
      assert.equal(await page.evaluate(() => window.WEB_Shown), 0, `${url} drew a frame`);
      await page.close();
    }
  } finally {
    withoutWasm.close();
    withoutLoader.close();
  }
});

// The overlay's pixels: what differs from the plain scene, all of it white
// text at the top-left. rows limits the comparison to the top rows.
function overlayPixels(actual, plain, rows = H) {
  const stray = mismatches(actual, plain,
                           (x, y, a) => y >= rows || (x < 8 * 12 && y < 16 && a === 0xffffff));
  assert.deepEqual(stray.slice(0, 5).map(([x, y, a]) => `(${x}, ${y}) ${hex(a)}`), [],
                   "the overlay drew outside its text or not in white");
  return mismatches(actual, plain, (x, y) => y >= rows).map(([x, y]) => [x, y]);
}

// At 0.05 s every render draws new rows: the still is painted once and the overlay
// goes on a copy, so the second Space gives back the very first picture.
test("Space toggles the frame-rate overlay", async () => {
  const page = await open("?t=0.05");
  const plain = await shot(page);
  assertPicture(plain, referenceFile("0.05", "win"), "plain-0.05");

  const shown = await page.evaluate(() => window.WEB_Shown);
  await page.keyboard.press("Space");
  await page.waitForFunction((n) => window.WEB_Shown > n, shown);
  const on = overlayPixels(await shot(page), plain);
  assert.ok(on.length > 20, `the overlay drew ${on.length} pixels`);

  await page.keyboard.press("Space");
  await page.waitForFunction((n) => window.WEB_Shown > n + 1, shown);
  assert.equal(mismatches(await shot(page), plain, () => false).length, 0,
               "the second Space did not take the overlay away");

  // A later frame of the same cycle goes up only where it differs from the one
  // shown, and the picture is trackshot's at that time.
  await page.evaluate(() => {
    Module._WEB_Still(5.0, Math.floor(performance.now()));
    window.WEB_Present();
  });
  // Its rows are those of the still at 0.05 s, not of a page running since 0 at 5 s.
  assertPicture(await shot(page), referenceFile("5", "win"), "later-5", ["--skip", "notes"]);
  await page.close();
  assert.deepEqual(pageErrors, []);
});

test("the animation moves, and its overlay measures the frame rate", async () => {
  const page = await open("");
  const first = await shot(page);
  await page.waitForTimeout(350);
  const later = await shot(page);
  assert.ok(mismatches(later, first, () => false).length > 0, "two frames 350 ms apart are equal");

  // The top 40 rows hold only the static panel, so there the overlay shows as
  // on a still frame.
  const plain = reference("3.2", "win");
  await page.keyboard.press("Space");
  await page.waitForTimeout(1500);
  const on = overlayPixels(await shot(page), plain, 40);
  // After a measured window the rate has at least two digits before the point
  // ("60.0 fps"), so the eighth glyph ('s') holds pixels; "0.0 fps" has seven.
  assert.ok(on.some(([x]) => x >= 56 && x < 64), "no measured rate of 10 fps or more");

  // A hidden page draws nothing and picks up again when it is shown.
  const hiddenFrames = await page.evaluate(async () => {
    Object.defineProperty(document, "hidden", { value: true, configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
    await new Promise((r) => setTimeout(r, 100));
    const from = window.WEB_Shown;
    await new Promise((r) => setTimeout(r, 500));
    return window.WEB_Shown - from;
  });
  assert.equal(hiddenFrames, 0, "the hidden page went on drawing");
  const back = await page.evaluate(() => {
    delete document.hidden;
    document.dispatchEvent(new Event("visibilitychange"));
    return window.WEB_Shown;
  });
  await page.waitForFunction((n) => window.WEB_Shown > n + 5, back);

  // What a frame costs the page: the module's frame (the scene and the overlay,
  // and the RGBA picture only on the 2D canvas), then the page's present (a
  // texture upload with WebGL, putImageData on the 2D canvas). Reported, not judged.
  const cost = await page.evaluate(() => {
    const count = 500;
    const frame = (i) => Module._WEB_Frame(1000 + 16 * i, Math.floor(performance.now()));
    // Warm up first, so that the optimised code is measured.
    for (let i = 0; i < count; i++) frame(i);
    let start = performance.now();
    for (let i = 0; i < count; i++) frame(i);
    const wasm = (performance.now() - start) / count;
    start = performance.now();
    for (let i = 0; i < count; i++) {
      frame(i);
      window.WEB_Present();
    }
    const whole = (performance.now() - start) / count;
    return { wasm, frame: whole, present: whole - wasm, kind: window.WEB_PresentKind };
  });
  const shown = await page.evaluate(async () => {
    const from = window.WEB_Shown;
    await new Promise((r) => setTimeout(r, 2000));
    return (window.WEB_Shown - from) / 2;
  });
  console.log(`web page (${cost.kind}): ${cost.wasm.toFixed(3)} ms per frame in WebAssembly, ` +
              `${cost.frame.toFixed(3)} ms with the present; present / frame: ` +
              `${(cost.present / cost.wasm).toFixed(2)}; ${shown.toFixed(1)} frames shown per second`);
  await page.close();
  assert.deepEqual(pageErrors, []);
});

// trackshot's lossy videos as a browser takes them: its own decoder plays each to
// the end, at the size and length of the run.
test("trackshot's MP4 and WebM play in the browser", async () => {
  for (const ext of ["mp4", "webm"]) {
    const file = path.join(tmp, `clip.${ext}`);
    execFileSync(trackshot, ["--from", "0", "--to", "1", "--fps", "10", "--scale", "2", "-q",
                             "-o", file]);
    const page = await open("?t=0");
    await page.route(base + `clip.${ext}`,
                     (route) => route.fulfill({ path: file, contentType: `video/${ext}` }));
    const got = await page.evaluate(async (src) => {
      const v = document.createElement("video");
      v.muted = true;
      v.src = src;
      document.body.appendChild(v);
      await new Promise((ok, fail) => {
        v.onloadedmetadata = ok;
        v.onerror = () => fail(new Error(`the browser refused it (${v.error && v.error.code})`));
      });
      const ended = new Promise((ok) => { v.onended = ok; });
      await v.play();
      await ended;
      return { width: v.videoWidth, height: v.videoHeight, duration: v.duration,
               frames: v.getVideoPlaybackQuality().totalVideoFrames };
    }, base + `clip.${ext}`);
    await page.close();
    assert.equal(`${got.width} x ${got.height}`, "1280 x 960", `${ext}: size`);
    assert.ok(Math.abs(got.duration - 1) < 0.05, `${ext}: ${got.duration} s long, not 1 s`);
    assert.ok(got.frames > 0, `${ext}: no frame decoded`);
  }
  assert.deepEqual(pageErrors, []);
});
