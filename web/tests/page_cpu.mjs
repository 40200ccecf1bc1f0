// The page's CPU per frame, all of the browser's processes together, under
// SwiftShader (headless Debian Chromium without a GPU): the default choice
// against ?present=webgl and ?present=2d, 5 s of animation each, and the floor
// they stand on: a page of this script's own that asks for every animation frame
// and draws nothing. For bench/page_cpu.sh:   node web/tests/page_cpu.mjs SITE_DIR
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

const { chromium } = await import("playwright-core");
const site = path.resolve(process.argv[2] || "build/web/site");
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
  const file = path.join(site, decodeURIComponent(new URL(req.url, "http://x").pathname));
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

for (const query of ["", "?present=webgl", "?present=2d", "floor"]) {
  const page = await context.newPage();
  await page.goto(base + (query === "floor" ? "floor.html" : "index.html" + query));
  await page.waitForFunction(() => window.WEB_Shown > 60, null, { timeout: 30000 });
  const cpu0 = cpuOfTree(), shown0 = await page.evaluate(() => window.WEB_Shown);
  await new Promise((r) => setTimeout(r, 5000));
  const cpu1 = cpuOfTree(), shown1 = await page.evaluate(() => window.WEB_Shown);
  const kind = await page.evaluate(() => window.WEB_PresentKind);
  const ms = spentSince(cpu0, cpu1) * 1000 / (shown1 - shown0);
  console.log(`${query === "floor" ? "floor" : "page " + (query || "(default)")}: ${kind}, ${(shown1 - shown0) / 5} frames a second, ` +
              `${ms.toFixed(2)} ms of CPU a frame, all processes`);
  await page.close();
}
await context.close();
server.close();
fs.rmSync(tmp, { recursive: true, force: true });
