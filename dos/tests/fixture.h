// Shared pieces of the DOS host's tests: adapters, runs and picture comparison.
#ifndef DOSSIM_TESTS_FIXTURE_H
#define DOSSIM_TESTS_FIXTURE_H

#include "platforms/dossim/sim.h"

#include <cstdint>
#include <string>
#include <vector>

// An adapter with 4 MiB and the given list.
SIM_Adapter MakeAdapter(std::vector<SIM_Mode> modes);
SIM_Config ConfigWith(const SIM_Adapter& adapter, double keySeconds = 0.1,
                      SIM_KeyKind kind = SIM_KeyChar, uint8_t code = ' ');

// Resets the PC, seeds the C library's generator as a fresh process has it and runs the
// program; returns its exit status.
int RunProgram(const SIM_Config& config);

// The frames the scene paints for these SceneTimes in a fresh process, the DOS variant: the
// last one, as 0x00RRGGBB.
std::vector<uint32_t> ExpectedLastFrame(const std::vector<float>& times);

// "" when equal (the colours, every pixel); else shot::CheckPicture's message, with the three
// files in the test's output folder.
std::string ComparePictures(const std::string& name, const std::vector<uint32_t>& actual,
                            const std::vector<uint32_t>& expected, int width, int height);

// Calls the program's pieces on the PC outside a whole run.
bool OpenDisplay(); // VESA_Open(640, 480, 32)
void BlitImage(const std::vector<uint32_t>& image);
void BlitImageRows(const std::vector<uint32_t>& image, int32_t top,
                   int32_t bottom); // VESA_BlitRows

#endif
