// The adapters that trackdos-sim offers by name: what each lists at 640 x 480.
#include "dossim/sim.h"

namespace {

SIM_Mode SIM_Make(uint16_t number, uint16_t width, uint16_t height, uint8_t bpp, uint16_t pitch) {
    SIM_Mode m;
    m.number = number;
    m.width = width;
    m.height = height;
    m.bpp = bpp;
    m.pitch = pitch;
    return m;
}

} // namespace

bool SIM_NamedAdapter(const std::string& name, SIM_Adapter* adapter) {
    SIM_Adapter a;
    a.totalMemory = 64; // 4 MiB
    a.vramBytes = 64u * 65536;
    a.modes = {SIM_Make(0x101, 640, 480, 8, 640), SIM_Make(0x110, 640, 480, 15, 1280),
               SIM_Make(0x111, 640, 480, 16, 1280)};
    if (name == "32") {
        a.modes.push_back(SIM_Make(0x112, 640, 480, 32, 2560));
    } else if (name == "32pad") {
        a.modes.push_back(SIM_Make(0x112, 640, 480, 32, 4096));
    } else if (name == "24") {
        a.modes.push_back(SIM_Make(0x112, 640, 480, 24, 1920));
    } else if (name == "24pad") {
        a.modes.push_back(SIM_Make(0x112, 640, 480, 24, 2048));
    } else if (name == "16") {
        // only 15 and 16 bits per pixel at 640 x 480
    } else if (name == "none") {
        a.present = false;
        a.modes.clear();
    } else {
        return false;
    }
    a.modes.push_back(SIM_Make(0x115, 800, 600, 32, 3200));
    *adapter = a;
    return true;
}
