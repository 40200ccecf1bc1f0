// The release's web archive as a site owner takes it: unpacked, its trackscene/ folder
// served by `python3 -m http.server` on 127.0.0.1, first as a site of its own, then as a
// sub-folder of another site whose page shows it in an iframe (docs/web.md's embedding),
// each in Debian's headless Chromium against trackshot's still frame.
//   WEB_ARCHIVE    the web archive (trackscene-VERSION-web.tar.gz)
//   WEB_TRACKSHOT  the trackshot program whose frame the page must match
//   WEB_PICCMP     the picture comparison (its pictures of a mismatch go to WEB_OUT)
// Run by ctest (release.web); by hand: WEB_ARCHIVE=... WEB_TRACKSHOT=... WEB_PICCMP=...
// node --test archive.test.mjs
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { PNG } from "pngjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const archive = process.env.WEB_ARCHIVE;
const trackshot = process.env.WEB_TRACKSHOT;
const piccmp = process.env.WEB_PICCMP;
const W = 640;
const H = 480;

let tmp, top, context;
const servers = [];

function findOnPath(names) {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of names) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) return file;
    }
  }
  return null;
}

// python3 -m http.server on a port of its choosing; resolves with the base address once
// it says it serves.
function serve(root) {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1",
                                     "--directory", root, "0"],
                         { stdio: ["ignore", "pipe", "pipe"] });
    servers.push(server);
    let said = "";
    server.stdout.on("data", (chunk) => {
      said += chunk;
      const m = said.match(/Serving HTTP on 127\.0\.0\.1 port (\d+)/);
      if (m) resolve(`http://127.0.0.1:${m[1]}/`);
    });
    server.on("exit", (code) => reject(new Error(`http.server ended (${code}): ${said}`)));
  });
}

before(async () => {
  for (const [name, file] of [["WEB_ARCHIVE", archive], ["WEB_TRACKSHOT", trackshot],
                              ["WEB_PICCMP", piccmp]]) {
    assert.ok(file && fs.existsSync(file), `${name} names no file: '${file}'`);
  }
  const browser = findOnPath(["chromium", "chromium-browser"]);
  assert.ok(browser, "chromium is not on PATH: apt-get install chromium");
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), "trackweb-archive-"));
  execFileSync("tar", ["-xzf", archive, "-C", tmp]);
  const tops = fs.readdirSync(tmp);
  assert.equal(tops.length, 1, `the archive has one top folder, not ${tops}`);
  top = path.join(tmp, tops[0]);
  const asRoot = typeof process.getuid === "function" && process.getuid() === 0;
  context = await chromium.launchPersistentContext(path.join(tmp, "profile"), {
    executablePath: browser,
    headless: true,
    chromiumSandbox: !asRoot,
    args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    viewport: { width: W + 200, height: H + 200 },
    deviceScaleFactor: 1,
    timeout: 60000,
  });
});

after(async () => {
  if (context) await context.close();
  for (const server of servers) server.kill();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

// The frame's canvas against trackshot's frame at 3.2 s, every pixel.
async function assertScene(frame, name) {
  await frame.waitForFunction(() => window.WEB_Shown > 0, null, { timeout: 20000 });
  const png = PNG.sync.read(await frame.locator("#screen").screenshot());
  assert.equal(`${png.width} x ${png.height}`, `${W} x ${H}`, "the canvas at 1x");
  const actual = path.join(tmp, `${name}-page.png`);
  fs.writeFileSync(actual, PNG.sync.write(png));
  const expected = path.join(tmp, "ref-3.2.png");
  if (!fs.existsSync(expected)) execFileSync(trackshot, ["-q", "--times", "3.2", "-o", expected]);
  const out = process.env.WEB_OUT || path.join(tmp, "pictures");
  try {
    execFileSync(piccmp, ["--name", name, "--out", out, actual, expected],
                 { stdio: ["ignore", "ignore", "pipe"] });
  } catch (e) {
    if (e.status !== 1) throw e;
    assert.fail(e.stderr.toString().trim());
  }
}

test("the archive holds the page and a README naming the .wasm type", () => {
  const files = fs.readdirSync(path.join(top, "trackscene")).sort();
  assert.deepEqual(files, ["favicon.svg", "index.html", "page.js", "trackweb.js",
                           "trackweb.wasm"]);
  const readme = fs.readFileSync(path.join(top, "README.txt"), "utf8");
  assert.match(readme, /application\/wasm/);
});

test("served as a site of its own, the page shows the scene", async () => {
  const base = await serve(path.join(top, "trackscene"));
  const wasm = await fetch(base + "trackweb.wasm");
  assert.equal(wasm.headers.get("content-type"), "application/wasm");
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(base + "?t=3.2");
  await assertScene(page, "archive-root");
  assert.deepEqual(errors, []);
  await page.close();
});

test("served from a sub-folder inside another site's page, it shows the scene", async () => {
  // Another site: its own page, with the archive's folder copied in as a sub-folder.
  const site = path.join(tmp, "site");
  fs.mkdirSync(site);
  fs.cpSync(path.join(top, "trackscene"), path.join(site, "demo", "trackscene"),
            { recursive: true });
  fs.writeFileSync(path.join(site, "demo", "index.html"), `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>A site of its own</title></head>
<body style="margin:40px;background:#eee">
<h1 style="margin:0;height:60px;font-size:24px">Our demo</h1>
<iframe id="scene" src="trackscene/?t=3.2" width="${W}" height="${H}" style="border:0"
        allow="fullscreen" title="trackscene"></iframe>
</body></html>
`);
  const base = await serve(site);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(base + "demo/");
  const handle = await page.waitForSelector("#scene");
  const frame = await handle.contentFrame();
  await assertScene(frame, "archive-iframe");
  assert.equal(await page.title(), "A site of its own");
  assert.deepEqual(errors, []);
  await page.close();
});
