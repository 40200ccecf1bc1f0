// trackdos-sim: runs the DOS program on the simulated PC, so that its picture can be seen
// without DOS.
#include "platforms/dossim/sim.h"
#include "hosts/shot/image_io.h"
#include "hosts/shot/shot.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifndef TRACK_VERSION
#define TRACK_VERSION "unknown"
#endif

namespace {

const char* const Usage =
    "usage: trackdos-sim [options]\n"
    "Runs the DOS program trackdos on a simulated PC (DPMI host, VBE BIOS, 8254 timer, DOS\n"
    "console) on a virtual clock and prints one line about how it ended.\n"
    "\n"
    "  --vbe KIND            what the adapter offers at 640 x 480 (default 32):\n"
    "                        32     32 bpp, 2560 bytes a line     32pad  32 bpp, 4096\n"
    "                        24     24 bpp, 1920 bytes a line     24pad  24 bpp, 2048\n"
    "                        16     only 15 and 16 bpp            none   no VBE at all\n"
    "  --key-at SECONDS      a key arrives at this simulated time (default 5)\n"
    "  --key NAME            which key: space (default), enter, esc, f1, up, ctrl-c,\n"
    "                        ctrl-break\n"
    "  --shot SECONDS:FILE   writes the screen as it shows at that simulated time to FILE\n"
    "                        (.png); repeatable\n"
    "  --frames FILE         writes the SceneTime of every frame painted, one a line\n"
    "  -h, --help            shows this text\n"
    "  --version             shows the version\n"
    "\n"
    "The last line names the program's exit status, the timer's last divisor, whether\n"
    "interrupt 0x1C is back and whether the display is in text mode. Files are written\n"
    "under a temporary name and renamed when complete.\n"
    "\n"
    "Exit status: 3 when a --shot or --frames file or the closing line was not\n"
    "written (it could not be written, the program ended before the shot's time, or\n"
    "the display was in text mode then), whatever the program's own status;\n"
    "otherwise the program's (125 when the simulation had to stop it); 2 for bad arguments.\n";

// The exit status of a run that did not leave every file it was asked for.
constexpr int NotWritten = 3;

struct Shot {
    double seconds;
    std::string file;
    bool taken = false;
    bool written = false;
};

bool ParseSeconds(const std::string& text, double* out) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != 0 || !std::isfinite(v) || v < 0 || v > 86400) {
        return false;
    }
    *out = v;
    return true;
}

bool ParseKey(const std::string& name, SIM_Key* key) {
    struct Named {
        const char* name;
        SIM_KeyKind kind;
        uint8_t code;
    };
    static const Named keys[] = {
        {"space", SIM_KeyChar, ' '},     {"enter", SIM_KeyChar, '\r'},  {"esc", SIM_KeyChar, 27},
        {"f1", SIM_KeyExtended, 0x3B},   {"up", SIM_KeyExtended, 0x48}, {"ctrl-c", SIM_KeyChar, 3},
        {"ctrl-break", SIM_KeyBreak, 0},
    };
    for (const Named& k : keys) {
        if (name == k.name) {
            key->kind = k.kind;
            key->code = k.code;
            return true;
        }
    }
    return false;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "trackdos-sim: %s\n", message.c_str());
    std::fprintf(stderr, "Try 'trackdos-sim --help'.\n");
    return 2;
}

void TakeShots(std::vector<Shot>* shots, double now) {
    for (Shot& s : *shots) {
        if (s.taken || s.seconds > now) {
            continue;
        }
        s.taken = true;
        int w, h;
        std::vector<uint32_t> screen = SIM_Screen(&w, &h);
        if (screen.empty()) {
            std::fprintf(stderr,
                         "trackdos-sim: at %.3f s the display is in text mode; %s not "
                         "written\n",
                         s.seconds, s.file.c_str());
            continue;
        }
        std::string error;
        if (!shot::WritePng(s.file, screen.data(), w, h, &error)) {
            std::fprintf(stderr, "trackdos-sim: %s\n", error.c_str());
            continue;
        }
        s.written = true;
        if (SIM.frames.empty()) {
            std::printf("shot %.3f s: %s (%d x %d, the black frame)\n", s.seconds, s.file.c_str(),
                        w, h);
        } else {
            std::printf("shot %.3f s: %s (%d x %d, frame %zu, SceneTime %.9g)\n", s.seconds,
                        s.file.c_str(), w, h, SIM.frames.size() - 1, (double)SIM.frames.back());
        }
    }
}

// Whether two output names come to one file: the same name once made absolute
// and tidied, or one existing file.
bool SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path pa = fs::absolute(a, ec).lexically_normal(),
             pb = fs::absolute(b, ec).lexically_normal();
    return pa == pb || fs::equivalent(a, b, ec);
}

// What the command line asks for.
struct Request {
    std::string vbe = "32";
    SIM_Key key;
    std::vector<Shot> shots;
    std::string framesFile;
};

// Reads SECONDS:FILE.png.
bool ParseShot(const std::string& v, Shot* s) {
    size_t colon = v.find(':');
    if (colon == std::string::npos || !ParseSeconds(v.substr(0, colon), &s->seconds) ||
        colon + 1 >= v.size() || shot::Extension(v.substr(colon + 1)) != "png") {
        return false;
    }
    s->file = v.substr(colon + 1);
    return true;
}

// The exit status when the command line says to end here (--help, --version, a
// bad argument), or -1 to run.
int ParseArgs(int argc, char** argv, Request* r) {
    r->key.seconds = 5;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "-h" || arg == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("trackdos-sim %s\n", TRACK_VERSION);
            return 0;
        } else if (arg == "--vbe") {
            SIM_Adapter probe;
            if (!value(&v) || !SIM_NamedAdapter(v, &probe)) {
                return Fail("--vbe takes 32, 32pad, 24, 24pad, 16 or none");
            }
            r->vbe = v;
        } else if (arg == "--key-at") {
            if (!value(&v) || !ParseSeconds(v, &r->key.seconds)) {
                return Fail("--key-at takes a time in seconds, 0 to 86400");
            }
        } else if (arg == "--key") {
            if (!value(&v) || !ParseKey(v, &r->key)) {
                return Fail("--key takes space, enter, esc, f1, up, ctrl-c or ctrl-break");
            }
        } else if (arg == "--frames") {
            if (!value(&r->framesFile) || r->framesFile.empty()) {
                return Fail("--frames takes a file name");
            }
        } else if (arg == "--shot") {
            Shot s;
            if (!value(&v) || !ParseShot(v, &s)) {
                return Fail("--shot takes SECONDS:FILE.png");
            }
            r->shots.push_back(s);
        } else {
            return Fail("unknown option '" + arg + "'");
        }
    }
    return -1;
}

// 2 when two outputs come to one file (saying which), or -1.
int CheckOutputs(const Request& r) {
    std::vector<std::string> outputs;
    for (const Shot& s : r.shots) {
        outputs.push_back(s.file);
    }
    if (!r.framesFile.empty()) {
        outputs.push_back(r.framesFile);
    }
    for (size_t i = 0; i < outputs.size(); i++) {
        for (size_t j = 0; j < i; j++) {
            if (SameFile(outputs[i], outputs[j])) {
                return Fail("two outputs into one file: " + outputs[j] + " and " + outputs[i]);
            }
        }
    }
    return -1;
}

// Runs the program on the simulated PC, taking the shots on the way; its exit
// status, or -1 when the simulation stopped it.
int Simulate(Request* r) {
    SIM_Config config;
    SIM_NamedAdapter(r->vbe, &config.adapter);
    config.keys.push_back(r->key);
    config.limitSeconds = r->key.seconds + 60;
    std::vector<Shot>* shots = &r->shots;
    SIM.onPass = [shots](double now) { TakeShots(shots, now); };
    SIM_Reset(config);
    int status = SIM_RunProgram();
    SIM.onPass = nullptr;
    return status;
}

// Whether every shot was written; names those the program ended before.
bool ShotsWritten(const std::vector<Shot>& shots) {
    bool complete = true;
    for (const Shot& s : shots) {
        if (!s.taken) {
            std::fprintf(stderr, "trackdos-sim: the program ended before %.3f s; %s not written\n",
                         s.seconds, s.file.c_str());
        }
        complete = complete && s.written;
    }
    return complete;
}

// The SceneTime of every frame, one a line, into FILE; false (said why) when
// it could not be written.
bool WriteFrames(const std::string& file) {
    shot::AtomicFile f;
    std::string error;
    bool ok = f.Open(file, &error);
    for (size_t i = 0; ok && i < SIM.frames.size(); i++) {
        ok = std::fprintf(f.Stream(), "%.9g\n", (double)SIM.frames[i]) > 0;
    }
    if (ok && !f.Commit(&error)) {
        ok = false;
    } else if (!ok && error.empty()) {
        error = file + ": cannot write: " + std::strerror(errno);
    }
    if (!ok) {
        std::fprintf(stderr, "trackdos-sim: %s\n", error.c_str());
    }
    return ok;
}

// What the program wrote to the DOS console, with DOS's line ends made Unix ones.
void PrintConsole() {
    std::string out;
    for (char c : SIM.output) {
        if (c != '\r') {
            out += c;
        }
    }
    std::fputs(out.c_str(), stdout);
}

// The closing line: how the run ended. False when it could not be written.
bool PrintClosingLine(int status) {
    char divisor[32] = "untouched";
    if (!SIM.divisors.empty()) {
        std::snprintf(divisor, sizeof divisor, "0x%04X", SIM.divisors.back());
    }
    char display[32] = "yes";
    if (SIM.displayMode != 0x03) {
        std::snprintf(display, sizeof display, "no (VBE mode 0x%03X)", SIM.displayMode);
    }
    char exitText[32] = "none (stopped)";
    if (status >= 0) {
        std::snprintf(exitText, sizeof exitText, "%d", status);
    }
    std::printf("trackdos-sim: exit status %s, timer divisor %s, vector 0x1C back: %s, text "
                "mode: %s, %zu frames in %.3f s\n",
                exitText, divisor, SIM_VectorIsOriginal(0x1C) ? "yes" : "no", display,
                SIM.frames.size(), SIM_Seconds());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "trackdos-sim: standard output: cannot write: %s\n",
                     std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    shot::GuardOutputs();
    Request request;
    int ended = ParseArgs(argc, argv, &request);
    if (ended < 0) {
        ended = CheckOutputs(request);
    }
    if (ended >= 0) {
        return ended;
    }
    int status = Simulate(&request);
    bool complete = ShotsWritten(request.shots);
    if (!request.framesFile.empty() && !WriteFrames(request.framesFile)) {
        complete = false;
    }
    PrintConsole();
    if (!SIM.abort.empty()) {
        std::fprintf(stderr, "trackdos-sim: %s\n", SIM.abort.c_str());
    }
    // The closing line is the run's report: not written, the run failed.
    if (!PrintClosingLine(status) || !complete) {
        return NotWritten;
    }
    return status >= 0 ? status : 125;
}
