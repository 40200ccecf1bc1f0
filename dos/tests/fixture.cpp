#include "dos/tests/fixture.h"

#include "core/gfx.h"
#include "dos/vesa.h"
#include "platforms/dossim/program.h"
#include "scene/tools.h"
#include "testkit/picture_check.h"
#include "hosts/shot/shot.h"

#include <cstdlib>

SIM_Adapter MakeAdapter(std::vector<SIM_Mode> modes) {
    SIM_Adapter a;
    a.modes = std::move(modes);
    a.totalMemory = 64;
    a.vramBytes = 64u * 65536;
    return a;
}

SIM_Config ConfigWith(const SIM_Adapter& adapter, double keySeconds, SIM_KeyKind kind,
                      uint8_t code) {
    SIM_Config c;
    c.adapter = adapter;
    SIM_Key k;
    k.seconds = keySeconds;
    k.kind = kind;
    k.code = code;
    c.keys.push_back(k);
    c.limitSeconds = keySeconds + 30;
    return c;
}

int RunProgram(const SIM_Config& config) {
    SIM_Reset(config);
    std::srand(1);
    return SIM_RunProgram();
}

namespace {

struct LastFrame : shot::FrameSink {
    std::vector<uint32_t> pixels;
    bool Frame(size_t, const shot::Picture& p, std::string*) override {
        pixels.assign(p.pixels, p.pixels + SCR_Width * SCR_Height);
        return true;
    }
    bool Finish(std::string*) override { return true; }
};

} // namespace

std::vector<uint32_t> ExpectedLastFrame(const std::vector<float>& times) {
    shot::Options options;
    options.times = times;
    options.host = KVX_SCOPES_DOS;
    options.cold = true; // the program's own frames, however late the first one came
    LastFrame sink;
    std::string error;
    std::srand(1);
    if (!shot::Run(options, &sink, &error)) {
        return {};
    }
    for (uint32_t& p : sink.pixels) {
        p &= 0x00FFFFFF;
    }
    return sink.pixels;
}

std::string ComparePictures(const std::string& name, const std::vector<uint32_t>& actual,
                            const std::vector<uint32_t>& expected, int width, int height) {
    if (actual.size() != (size_t)width * height || expected.size() != actual.size()) {
        return "picture " + name + ": " + std::to_string(actual.size()) + " and " +
               std::to_string(expected.size()) + " pixels, not " + std::to_string(width) + "x" +
               std::to_string(height);
    }
    return shot::CheckPicture(name, DOSSIM_TEST_OUT, {actual, width, height},
                              {expected, width, height}, shot::Mask());
}

namespace {
void OpenThunk(void* ok) {
    *(int*)ok = VESA_Open(640, 480, 32);
}
void BlitThunk(void* image) {
    const auto* v = (const std::vector<uint32_t>*)image;
    VESA_Blit(v->data(), (int32_t)(v->size() * 4));
}
struct RowsCall {
    const std::vector<uint32_t>* image;
    int32_t top, bottom;
};
void BlitRowsThunk(void* call) {
    const auto* c = (const RowsCall*)call;
    VESA_BlitRows(c->image->data(), (int32_t)(c->image->size() * 4), c->top, c->bottom);
}
} // namespace

bool OpenDisplay() {
    int ok = 0;
    SIM_LoadProgram();
    SIM_Invoke(OpenThunk, &ok);
    return ok != 0;
}

void BlitImage(const std::vector<uint32_t>& image) {
    SIM_Invoke(BlitThunk, (void*)&image);
}

void BlitImageRows(const std::vector<uint32_t>& image, int32_t top, int32_t bottom) {
    RowsCall call{&image, top, bottom};
    SIM_Invoke(BlitRowsThunk, &call);
}
