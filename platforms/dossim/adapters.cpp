// The adapters that trackdos-sim offers by name: what each lists at 640 x 480.
#include "platforms/dossim/sim.h"

bool SIM_NamedAdapter(const std::string& name, SIM_Adapter* adapter) {
    SIM_Adapter a;
    a.totalMemory = 64; // 4 MiB
    a.vramBytes = 64u * 65536;
    a.modes = {SIM_MakeMode(0x101, 8, 640), SIM_MakeMode(0x110, 15, 1280),
               SIM_MakeMode(0x111, 16, 1280)};
    if (name == "32") {
        a.modes.push_back(SIM_MakeMode(0x112, 32, 2560));
    } else if (name == "32pad") {
        a.modes.push_back(SIM_MakeMode(0x112, 32, 4096));
    } else if (name == "24") {
        a.modes.push_back(SIM_MakeMode(0x112, 24, 1920));
    } else if (name == "24pad") {
        a.modes.push_back(SIM_MakeMode(0x112, 24, 2048));
    } else if (name == "16") {
        // only 15 and 16 bits per pixel at 640 x 480
    } else if (name == "none") {
        a.present = false;
        a.modes.clear();
    } else {
        return false;
    }
    a.modes.push_back(SIM_MakeMode(0x115, 32, 3200, 800, 600));
    *adapter = a;
    return true;
}
