#!/usr/bin/env python3
"""What a WebKitGTK page can learn of its WebGL renderer: the names, the limits and whether
a context is refused under failIfMajorPerformanceCaveat, as JSON on standard output
(docs/web.md, "Which canvas"). A measurement by hand, not a test: it needs Debian's
gir1.2-webkit2-4.1 (not in the set-up lists) and a display, for example

    python3 testkit/xserver.py --screen 1024x768x24 -- /usr/bin/python3 hosts/web/tests/webgl_probe.py
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

PROBE = r"""
(function () {
  function probe(attributes) {
    var gl = document.createElement("canvas").getContext("webgl", attributes);
    if (!gl) return null;
    var info = gl.getExtension("WEBGL_debug_renderer_info");
    var seen = { renderer: gl.getParameter(gl.RENDERER), vendor: gl.getParameter(gl.VENDOR),
                 unmaskedRenderer: info && gl.getParameter(info.UNMASKED_RENDERER_WEBGL),
                 unmaskedVendor: info && gl.getParameter(info.UNMASKED_VENDOR_WEBGL) };
    ["MAX_TEXTURE_SIZE", "MAX_RENDERBUFFER_SIZE", "MAX_VERTEX_UNIFORM_VECTORS",
     "MAX_FRAGMENT_UNIFORM_VECTORS", "MAX_VARYING_VECTORS", "MAX_TEXTURE_IMAGE_UNITS",
     "MAX_COMBINED_TEXTURE_IMAGE_UNITS"].forEach(function (n) { seen[n] = gl.getParameter(gl[n]); });
    ["MAX_VIEWPORT_DIMS", "ALIASED_LINE_WIDTH_RANGE", "ALIASED_POINT_SIZE_RANGE"].forEach(
        function (n) { seen[n] = Array.from(gl.getParameter(gl[n])); });
    seen.extensions = gl.getSupportedExtensions().length;
    return seen;
  }
  return JSON.stringify({ userAgent: navigator.userAgent, plain: probe({}),
                          caveat: probe({ failIfMajorPerformanceCaveat: true }) });
})()
"""


def main():
    Gtk.init([])
    window = Gtk.OffscreenWindow()
    view = WebKit2.WebView()
    view.get_settings().set_enable_webgl(True)
    window.add(view)
    window.show_all()
    loop = GLib.MainLoop()
    status = [1]

    def evaluated(view, result):
        print(view.evaluate_javascript_finish(result).to_string())
        status[0] = 0
        loop.quit()

    def loaded(view, event):
        if event == WebKit2.LoadEvent.FINISHED:
            view.evaluate_javascript(PROBE, -1, None, None, None, evaluated)

    view.connect("load-changed", loaded)
    view.load_html("<!DOCTYPE html><p>probe</p>", "http://127.0.0.1/")
    GLib.timeout_add_seconds(30, loop.quit)
    loop.run()
    if status[0]:
        print("webgl_probe: the page gave no answer within 30 s", file=sys.stderr)
    return status[0]


if __name__ == "__main__":
    sys.exit(main())
