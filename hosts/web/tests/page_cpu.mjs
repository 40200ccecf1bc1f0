// The page's CPU per frame, all of the browser's processes together, under
// SwiftShader (headless Debian Chromium without a GPU): the default choice
// against ?present=webgl and ?present=2d, 5 s of animation each, and the floor
// they stand on: a page of this script's own that asks for every animation frame
// and draws nothing. Given a second site (the page built from other sources), the
// default and ?present=2d of both instead, in turns in the same browser, six
// times, and the first's CPU over the other's: the machine's load changes from one
// minute to the next, and pages measured in turns share it.
// With --still instead, the time to the first picture of a late still, ?t=1e8, against
// ?t=1, nine of each in turns (bench/page_still.sh).
// For bench/page_cpu.sh:   node hosts/web/tests/page_cpu.mjs SITE_DIR [OTHER_SITE_DIR | --still]
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

const { chromium } = await import("playwright-core");
const site = path.resolve(process.argv[2] || "build/web/site");
const still = process.argv[3] === "--still";
const other = process.argv[3] && !still ? path.resolve(process.argv[3]) : null;
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
const floor = "<!DOCTYPE html><canvas width=640 height=480></canvas><script>" +
  "var WEB_Shown = 0, WEB_PresentKind = 'nothing drawn';" +
  "function frame() { WEB_Shown++; requestAnimationFrame(frame); }" +
  "requestAnimationFrame(frame);</script>";
const server = http.createServer((req, res) => {
  if (req.url === "/floor.html") {
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end(floor);
    return;
  }
  // /other/... is the second site's.
  let name = decodeURIComponent(new URL(req.url, "http://x").pathname), root = site;
  if (other && name.startsWith("/other/")) {
    root = other;
    name = name.slice("/other".length);
  }
  const file = path.join(root, name);
  fs.readFile(file, (err, data) => {
    if (err) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    res.end(data);
  });
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const base = `http://127.0.0.1:${server.address().port}/`;
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "trackweb-cpu-"));
const browser = ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find((p) => fs.existsSync(p));
const context = await chromium.launchPersistentContext(path.join(tmp, "profile"), {
  executablePath: browser, headless: true,
  chromiumSandbox: !(process.getuid && process.getuid() === 0),
  args: ["--headless", "--disable-gpu", "--use-angle=swiftshader", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  viewport: { width: 640, height: 480 }, deviceScaleFactor: 1,
});

// CPU seconds of every process under this one (the browser's), by process, from /proc.
const ticks = 100; // USER_HZ on Linux
function cpuOfTree() {
  const children = new Map();
  for (const pid of fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const ppid = Number(fields[1]);
      const cpu = (Number(fields[11]) + Number(fields[12])) / ticks;
      children.set(Number(pid), { ppid, cpu });
    } catch { /* gone */ }
  }
  const mine = new Set([process.pid]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, p] of children) {
      if (!mine.has(pid) && mine.has(p.ppid)) { mine.add(pid); grew = true; }
    }
  }
  const cpu = new Map();
  for (const pid of mine) if (pid !== process.pid) cpu.set(pid, children.get(pid).cpu);
  return cpu;
}
// What the processes alive at the end spent since `before` (a process that ended in
// between, such as the last page's renderer, counts for nothing).
function spentSince(before, after) {
  let sum = 0;
  for (const [pid, cpu] of after) sum += cpu - (before.get(pid) || 0);
  return sum;
}

// 5 s of one page: its presenter, frames a second and CPU a frame.
async function measure(url) {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.WEB_Shown > 60, null, { timeout: 30000 });
  const cpu0 = cpuOfTree(), shown0 = await page.evaluate(() => window.WEB_Shown);
  await new Promise((r) => setTimeout(r, 5000));
  const cpu1 = cpuOfTree(), shown1 = await page.evaluate(() => window.WEB_Shown);
  const kind = await page.evaluate(() => window.WEB_PresentKind);
  await page.close();
  const frames = shown1 - shown0;
  return { kind, rate: frames / 5, ms: spentSince(cpu0, cpu1) * 1000 / frames };
}

// Milliseconds from the start of the navigation to the page's first picture.
async function firstPicture(url) {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.WEB_Shown > 0, null, { timeout: 60000 });
  const ms = await page.evaluate(() => window.WEB_FirstShownAt);
  await page.close();
  return ms;
}

if (still) {
  const near = [], far = [];
  for (let turn = 0; turn < 9; turn++) {
    near.push(await firstPicture(base + "index.html?t=1"));
    far.push(await firstPicture(base + "index.html?t=1e8"));
  }
  const median = (l) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];
  const list = (l) => l.map((ms) => ms.toFixed(0)).join(" ");
  console.log(`page ?t=1e8: first picture after ${list(far)} ms; ?t=1: ${list(near)} ms; ` +
              `medians ${median(far).toFixed(0)} and ${median(near).toFixed(0)} ms: ` +
              `?t=1e8 ÷ ?t=1 ${(median(far) / median(near)).toFixed(2)} (goal: at most 3)`);
} else if (!other) {
  for (const query of ["", "?present=webgl", "?present=2d", "floor"]) {
    const { kind, rate, ms } = await measure(base + (query === "floor" ? "floor.html"
                                                                        : "index.html" + query));
    console.log(`${query === "floor" ? "floor" : "page " + (query || "(default)")}: ${kind}, ` +
                `${rate} frames a second, ${ms.toFixed(2)} ms of CPU a frame, all processes`);
  }
} else {
  for (const query of ["", "?present=2d"]) {
    const mine = [], theirs = [];
    for (let turn = 0; turn < 6; turn++) {
      mine.push((await measure(base + "index.html" + query)).ms);
      theirs.push((await measure(base + "other/index.html" + query)).ms);
    }
    const mean = (list) => list.reduce((a, b) => a + b, 0) / list.length;
    const list = (l) => l.map((ms) => ms.toFixed(2)).join(" ");
    console.log(`page ${query || "(default)"}: ${list(mine)} ms of CPU a frame, the other ` +
                `${list(theirs)}; ${(mean(mine) / mean(theirs)).toFixed(2)} x the other's, ` +
                `lower in ${mine.filter((ms, i) => ms < theirs[i]).length} of 6 turns`);
  }
}
await context.close();
server.close();
fs.rmSync(tmp, { recursive: true, force: true });
