// The page's choice of presenter on its own, without a browser: WEB_PresentChoice from
// page.js on the renderer names browsers give, with and without ?present=.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const page = fs.readFileSync(path.join(here, "..", "page.js"), "utf8");
const pattern = page.match(/^var WEB_SoftwareRenderers = .*$/m);
const choice = page.match(/^function WEB_PresentChoice\(asked, renderer\) \{[\s\S]*?^\}/m);
const context = vm.createContext({});
if (pattern && choice) {
  vm.runInContext(pattern[0] + "\n" + choice[0], context);
}

test("the 2D canvas where the renderer's name says software, WebGL elsewhere", () => {
  assert.ok(pattern && choice, "page.js has no WEB_SoftwareRenderers or WEB_PresentChoice");
  const cases = [
    // Headless Chromium without a GPU (Debian's, as web.page runs it).
    ["ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", "2d"],
    ["Google SwiftShader", "2d"],
    ["ANGLE (Mesa, llvmpipe (LLVM 15.0.6, 256 bits), OpenGL 4.5 (Core Profile) Mesa 22.3.6)", "2d"],
    ["llvmpipe (LLVM 15.0.6, 256 bits)", "2d"],
    ["softpipe", "2d"],
    ["ANGLE (Microsoft, Microsoft Basic Render Driver Direct3D11 vs_5_0 ps_5_0, D3D11)", "2d"],
    ["Software Rasterizer", "2d"],
    // GPUs.
    ["ANGLE (NVIDIA, NVIDIA GeForce RTX 3070 Direct3D11 vs_5_0 ps_5_0, D3D11)", "webgl"],
    ["Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "webgl"],
    ["AMD Radeon RX 6800 (radeonsi, navi21, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", "webgl"],
    ["ANGLE (Apple, ANGLE Metal Renderer: Apple M1, Unspecified Version)", "webgl"],
    // Names that tell nothing: WebKit's for every renderer (llvmpipe included, measured in
    // WebKitGTK 2.50), and none at all.
    ["Apple GPU", "webgl"],
    ["WebKit WebGL", "webgl"],
    ["", "webgl"],
  ];
  for (const [renderer, want] of cases) {
    assert.equal(context.WEB_PresentChoice(null, renderer), want, renderer || "(no name)");
    // What was asked wins whatever the name.
    assert.equal(context.WEB_PresentChoice("2d", renderer), "2d", renderer);
    assert.equal(context.WEB_PresentChoice("webgl", renderer), "webgl", renderer);
  }
});
