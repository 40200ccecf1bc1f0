#!/usr/bin/env node
// Runs a DOS program in DOSBox-X (the npm package `emulators`: DOSBox-X compiled to
// WebAssembly, run headless in Node) and reports what happened, like dosbox_run.py does for
// Debian's DOSBox.
//
// The C: drive holds the program as PROG.EXE, CHECK.COM and RUN.BAT. The batch file runs
// the setup commands, CHECK.COM before and after the program (video mode, timer rate,
// vectors; before it also the VBE modes) and echoes the program's exit status; every part of
// it is told apart by a marker line on the console, read through the emulator's stdout (no
// redirection to files, which upsets this emulator now and then). Screenshots are the
// emulated screen itself.
//
//   node dosboxx_run.mjs --exe PROG.EXE --check CHECK.COM --workdir DIR
//        [--set SECTION.KEY=VALUE]... [--setup COMMAND]...
//        [--shot-when-mode WxH:FILE.png] [--shot-delay S] [--key space|ctrl+c|...]
//        [--run-seconds S] [--timeout S] [--yield-in FUNCTION]...
//
// --yield-in makes the emulator yield to Node's event loop whenever it may while FUNCTION
// (a name in the package's wdosbox-x.js.symbols, or the start of one) is on its stack,
// instead of once in 24 ms: a yield there, which happens by chance now and then, happens
// every time.
//
// It prints one JSON object: rc, out, pre, post, shots, sizes (the display sizes from the
// program's start on), timed_out, died (null, or what crashed, when, and its whole stack:
// a WebAssembly trap of the emulator or an error of this runner, during the run or while
// the emulator shut down), seconds. The whole console goes to DIR/console.txt, the
// emulator's log to DIR/messages.txt.
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import zlib from "node:zlib";

const require = createRequire(import.meta.url);
// A crash is reported with its whole stack, not V8's first ten frames.
Error.stackTraceLimit = Infinity;

function usage(message) {
  process.stderr.write(`dosboxx_run: ${message}\n` +
    "usage: dosboxx_run.mjs --exe PROG.EXE --check CHECK.COM --workdir DIR [--set S.K=V]... " +
    "[--setup CMD]... [--shot-when-mode WxH:FILE] [--shot-delay S] [--key NAME] " +
    "[--run-seconds S] [--timeout S] [--yield-in FUNCTION]...\n");
  process.exit(2);
}

function parseArgs(argv) {
  const a = { set: [], setup: [], shotDelay: 1.0, runSeconds: 0.0, timeout: 90.0, key: null,
              yieldIn: [] };
  const number = (v, name) => {
    const n = Number(v);
    if (!Number.isFinite(n) || n < 0) usage(`${name} wants a number of seconds, not '${v}'`);
    return n;
  };
  for (let i = 2; i < argv.length; i++) {
    const flag = argv[i];
    if (flag === "-h" || flag === "--help") {
      const lines = fs.readFileSync(new URL(import.meta.url), "utf8").split("\n").slice(1);
      const head = lines.slice(0, lines.findIndex((l) => !l.startsWith("//")));
      process.stdout.write(head.map((l) => l.slice(3)).join("\n") + "\n");
      process.exit(0);
    }
    const value = argv[++i];
    if (value === undefined) usage(`${flag} wants a value`);
    switch (flag) {
      case "--exe": a.exe = value; break;
      case "--check": a.check = value; break;
      case "--workdir": a.workdir = value; break;
      case "--set": {
        const m = /^([^.=]+)\.([^=]+)=(.*)$/.exec(value);
        if (!m) usage(`--set wants SECTION.KEY=VALUE, not '${value}'`);
        a.set.push([m[1], m[2], m[3]]);
        break;
      }
      case "--setup": a.setup.push(value); break;
      case "--shot-when-mode": {
        const m = /^(\d+)x(\d+):(.+)$/.exec(value);
        if (!m) usage(`--shot-when-mode wants WxH:FILE, not '${value}'`);
        a.shot = { w: Number(m[1]), h: Number(m[2]), file: m[3] };
        break;
      }
      case "--shot-delay": a.shotDelay = number(value, flag); break;
      case "--key": a.key = keyCodes(value); break;
      case "--run-seconds": a.runSeconds = number(value, flag); break;
      case "--timeout": a.timeout = number(value, flag); break;
      case "--yield-in": a.yieldIn.push(value); break;
      default: usage(`unknown option '${flag}'`);
    }
  }
  for (const need of ["exe", "check", "workdir"]) {
    if (!a[need]) usage(`--${need} is required`);
  }
  return a;
}

// The emulator's key codes (GLFW's) for the xdotool names the DOSBox harness takes.
const KEYS = { space: 32, return: 257, enter: 257, escape: 256, esc: 256, ctrl: 341,
               control: 341, shift: 340, alt: 342 };
function keyCodes(combo) {
  return combo.toLowerCase().split("+").map((name) => {
    if (name in KEYS) return KEYS[name];
    if (/^[a-z0-9]$/.test(name)) return name.toUpperCase().charCodeAt(0);
    usage(`unknown key '${name}'`);
  });
}

// DOS stays out of the HMA ([config] dos=low). DOS high makes every INT 21h that finds the A20
// gate off switch it on through the XMS driver, and in virtual-8086 mode (EMM386) the
// driver's read of port 92h runs nested under the memory manager's I/O trap
// (CPU_ForceV86FakeIO_In). The WebAssembly build yields to Node's event loop every 24 ms
// (Asyncify), and one that falls inside that nested run does not resume: the emulator traps
// ("RuntimeError: unreachable" in Normal_Loop). With DOS low nothing runs that path; the
// refusals case forces a yield inside it (--yield-in) to hold that.
const BASE_CONF = {
  config: { dos: "low" },
  sdl: { output: "surface", autolock: "false" },
  dosbox: { machine: "svga_s3", memsize: "16" },
  render: { frameskip: "0", aspect: "false", scaler: "none" },
  cpu: { core: "auto", cputype: "auto", cycles: "max" },
  mixer: { nosound: "true" },
  speaker: { pcspeaker: "false", tandy: "off", disney: "false" },
  sblaster: { sbtype: "none" },
  gus: { gus: "false" },
  midi: { mpu401: "none" },
  dos: { xms: "true", ems: "false", umb: "false" },
};

function confText(sets) {
  const conf = structuredClone(BASE_CONF);
  for (const [section, key, value] of sets) {
    (conf[section] ??= {})[key] = value;
  }
  let text = "";
  for (const [section, keys] of Object.entries(conf)) {
    text += `[${section}]\n`;
    for (const [key, value] of Object.entries(keys)) text += `${key}=${value}\n`;
    text += "\n";
  }
  return text + "[autoexec]\nmount c .\nc:\nRUN.BAT\n";
}

// Every line the batch file prints for itself starts with this.
const MARK = "@@E2E ";

function batchText(setup) {
  const lines = ["@echo off", ...setup, `echo ${MARK}PRE`, "CHECK.COM V", `echo ${MARK}PROG`,
                 "PROG.EXE"];
  // IF ERRORLEVEL n is true for every status >= n, so the tests run from the top down.
  for (let n = 255; n >= 0; n--) lines.push(`if errorlevel ${n} goto s${n}`);
  for (let n = 255; n >= 0; n--) lines.push(`:s${n}`, `echo ${MARK}RC ${n}`, "goto done");
  lines.push(":done", `echo ${MARK}POST`, "CHECK.COM", `echo ${MARK}END`);
  return lines.join("\r\n") + "\r\n";
}

// The console split at the marker lines: { PRE: text, PROG: text, RC: "n", POST: text }.
function sections(consoleText) {
  const found = {};
  let current = null;
  for (const raw of consoleText.split("\n")) {
    const line = raw.replace(/\r$/, "");
    if (line.startsWith(MARK)) {
      const [name, ...rest] = line.slice(MARK.length).split(" ");
      current = name;
      found[name] = rest.join(" ");
      continue;
    }
    if (current !== null && current !== "RC") {
      found[current] += (found[current] ? "\n" : "") + line;
    }
  }
  for (const k of Object.keys(found)) found[k] = found[k].trim();
  return found;
}

// A PNG of the RGB of an RGBA frame (zlib is Node's own).
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function pngChunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}
function writePng(file, rgba, w, h) {
  const raw = Buffer.alloc((w * 3 + 1) * h);
  for (let y = 0; y < h; y++) {
    let o = y * (w * 3 + 1) + 1;
    for (let x = 0; x < w; x++) {
      const i = (y * w + x) * 4;
      raw[o++] = rgba[i];
      raw[o++] = rgba[i + 1];
      raw[o++] = rgba[i + 2];
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8; // bits per channel
  ihdr[9] = 2; // RGB
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), pngChunk("IHDR", ihdr),
    pngChunk("IDAT", zlib.deflateSync(raw)), pngChunk("IEND", Buffer.alloc(0))]));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Loads the emulator's own JavaScript (which emulators.js requires from its folder) with a
// yield forced whenever one of the named functions is on the WebAssembly stack.
function forceYields(dir, names) {
  const symbols = fs.readFileSync(path.join(dir, "wdosbox-x.js.symbols"), "utf8").split("\n");
  const ids = [];
  for (const name of names) {
    const found = symbols.filter((l) => l.slice(l.indexOf(":") + 1).startsWith(name));
    if (found.length === 0) usage(`--yield-in: no function '${name}' in the emulator`);
    ids.push(...found.map((l) => `wasm-function[${l.slice(0, l.indexOf(":"))}]`));
  }
  const file = path.join(dir, "wdosbox-x.js");
  const skip = "if(!nonSkippable&&now-Module.last_wakeup<24){return}";
  const source = fs.readFileSync(file, "utf8");
  if (source.split(skip).length !== 2) {
    process.stderr.write(`dosboxx_run: --yield-in: ${file} does not skip its yields as this ` +
                         "runner expects (another version of the package?)\n");
    process.exit(3);
  }
  const inside = ids.map((id) => `s.includes(${JSON.stringify(id + ":")})`).join("||");
  const forced = source.replace(skip, "if(!nonSkippable&&now-Module.last_wakeup<24){" +
    `const s=new Error().stack;if(!(${inside}))return}`);
  const NodeModule = require("node:module");
  const m = new NodeModule(file, null);
  m.filename = file;
  m.paths = NodeModule._nodeModulePaths(dir);
  m._compile(forced, file);
  m.loaded = true;
  require.cache[file] = m;
}

// A stack's WebAssembly frames with the emulator's function names.
function namedFrames(stack) {
  const names = new Map();
  try {
    const file = path.join(path.dirname(require.resolve("emulators")), "wdosbox-x.js.symbols");
    for (const line of fs.readFileSync(file, "utf8").split("\n")) {
      const colon = line.indexOf(":");
      names.set(line.slice(0, colon), line.slice(colon + 1));
    }
  } catch {
    return stack;
  }
  return stack.replace(/wasm-function\[(\d+)\](:0x[0-9a-f]+)/g,
                       (all, id, at) => names.has(id) ? `${names.get(id)}${at}` : all);
}

function loadEmulators(yieldIn) {
  let main;
  try {
    main = require.resolve("emulators");
  } catch {
    process.stderr.write("dosboxx_run: the npm package 'emulators' is not installed in " +
      `${path.dirname(new URL(import.meta.url).pathname)}: run 'npm ci' there ` +
      "(scripts/build.d/dosexe.sh does it)\n");
    process.exit(3);
  }
  if (yieldIn.length > 0) forceYields(path.dirname(main), yieldIn);
  require(main); // sets globalThis.emulators
  const emulators = globalThis.emulators;
  emulators.pathPrefix = path.dirname(main) + "/";
  // screenshot() builds a browser ImageData; Node has none.
  globalThis.ImageData ??= class ImageData {
    constructor(data, width, height) {
      this.data = data;
      this.width = width;
      this.height = height;
    }
  };
  return emulators;
}

async function run(args) {
  const started = Date.now();
  const work = path.resolve(args.workdir);
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  const conf = confText(args.set);
  const batch = batchText(args.setup);
  fs.writeFileSync(path.join(work, "dosbox.conf"), conf);
  fs.writeFileSync(path.join(work, "RUN.BAT"), batch);
  const file = (name, from) => ({ path: name, contents: new Uint8Array(fs.readFileSync(from)) });

  const result = { rc: null, out: null, pre: null, post: null, shots: {}, sizes: [],
                   timed_out: false, died: null, seconds: null };
  // The first crash, whatever its way here: a trap in the emulator's frame loop arrives as an
  // uncaught exception, one in a call of ours as a rejection or in its log.
  let died = null;
  let phase = "while the batch file ran";
  const onCrash = (how) => (e) => {
    died ??= `${how} ${phase}, ${(Date.now() - started) / 1000} s in: ` +
      namedFrames(`${e && e.stack ? e.stack : e}`);
  };
  process.on("uncaughtException", onCrash("uncaught exception"));
  process.on("unhandledRejection", onCrash("unhandled rejection"));

  let consoleText = "";
  let size = null;
  let programStarted = false;
  let shotPending = null;
  const emulators = loadEmulators(args.yieldIn);
  const ci = await emulators.dosboxXNode([
    { dosboxConf: conf, jsdosConf: { version: "8" } },
    file("PROG.EXE", args.exe), file("CHECK.COM", args.check),
    { path: "RUN.BAT", contents: new TextEncoder().encode(batch) },
  ]);
  const noteSize = () => {
    if (!programStarted || !size) return;
    const text = `${size[0]}x${size[1]}`;
    if (result.sizes.at(-1) !== text) result.sizes.push(text);
    if (args.shot && !shotPending && size[0] === args.shot.w && size[1] === args.shot.h) {
      shotPending = Date.now() + args.shotDelay * 1000;
    }
  };
  ci.events().onFrameSize((w, h) => {
    size = [w, h];
    noteSize();
  });
  ci.events().onStdout((text) => {
    consoleText += text;
    if (!programStarted && consoleText.includes(`${MARK}PROG`)) {
      programStarted = true;
      noteSize();
    }
  });
  // The emulator's own log; a WebAssembly trap can also arrive this way.
  let messages = "";
  ci.events().onMessage((type, ...message) => {
    const text = message.map(String).join(" ");
    messages += `${type}: ${text}\n`;
    if (/RuntimeError/.test(text)) onCrash(`emulator's ${type}`)(text);
  });

  const deadline = started + args.timeout * 1000;
  let keyAt = null; // when to press the key: run-seconds after the shot, or the start
  let keyDone = !args.key;
  while (Date.now() < deadline && died === null && !consoleText.includes(`${MARK}END`)) {
    await sleep(50);
    if (args.key && !keyDone && keyAt === null && programStarted && !args.shot) {
      keyAt = Date.now() + args.runSeconds * 1000;
    }
    if (shotPending && Date.now() >= shotPending) {
      shotPending = Infinity; // one shot
      try {
        const image = await ci.screenshot();
        writePng(args.shot.file, image.data, image.width, image.height);
        result.shots[args.shot.file] = `${image.width}x${image.height}`;
      } catch (e) {
        process.stderr.write(`dosboxx_run: no screenshot: ${e.message}\n`);
      }
      if (args.key) keyAt = Date.now() + args.runSeconds * 1000;
    }
    if (!keyDone && keyAt !== null && Date.now() >= keyAt) {
      keyDone = true;
      // Held long enough for the emulator's frame loop to see each change.
      for (const code of args.key) {
        ci.sendKeyEvent(code, true);
        await sleep(150);
      }
      for (const code of [...args.key].reverse()) {
        ci.sendKeyEvent(code, false);
        await sleep(150);
      }
    }
  }
  result.timed_out = died === null && !consoleText.includes(`${MARK}END`);
  phase = "while the emulator shut down";
  try {
    await Promise.race([ci.exit(), sleep(5000)]);
  } catch (e) {
    onCrash("exit")(e);
  }
  result.died = died;
  fs.writeFileSync(path.join(work, "console.txt"), consoleText);
  fs.writeFileSync(path.join(work, "messages.txt"), messages);
  const found = sections(consoleText);
  result.pre = found.PRE ?? null;
  result.out = found.PROG ?? null;
  result.rc = found.RC !== undefined && /^\d+$/.test(found.RC) ? Number(found.RC) : null;
  result.post = found.POST ?? null;
  result.seconds = (Date.now() - started) / 1000;
  return result;
}

const args = parseArgs(process.argv);
for (const need of [args.exe, args.check]) {
  if (!fs.existsSync(need)) usage(`${need} does not exist`);
}
let result;
try {
  result = await run(args);
} catch (e) {
  process.stderr.write(`dosboxx_run: DOSBox-X did not start: ${e && e.stack ? e.stack : e}\n`);
  process.exit(4);
}
process.stdout.write(JSON.stringify(result) + "\n");
// The emulator's own timers would keep Node alive.
process.exit(0);
