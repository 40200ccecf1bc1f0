// How many threads trackshot's video writers take: the processors this process
// may run on, not the machine's, and for the encoders a memory budget that
// grows with the frame.
#ifndef TOOLS_ENCODER_SHAPE_H
#define TOOLS_ENCODER_SHAPE_H

#include <string>

namespace shot {

// The whole processors a cgroup v2 CPU limit allows: the tightest `cpu.max`
// ("QUOTA PERIOD", or "max PERIOD" for none) of the process's cgroup and its
// parents, its quota over its period rounded up; 0 where none is set. `root` is
// where the cgroup v2 hierarchy is mounted, `selfCgroup` the text of
// /proc/self/cgroup (its "0::PATH" line names the cgroup).
int CgroupCores(const std::string& root, const std::string& selfCgroup);

// The processors of this thread's affinity mask (sched_getaffinity), at most the
// cgroup's limit; at least 1.
int AllowedCores();

// The encoder's threads and the frames it looks ahead for a width x height
// frame and `cores` processors; `held` is what the encoder holds besides, in
// frames of the size, taken from the look-ahead's share (libvpx's VP9 keeps a
// token buffer of 48 bytes a pixel: VpxHeld).
struct EncoderShape {
    int threads, lookahead;
};
EncoderShape ShapeFor(int width, int height, int cores, double held = 0);
constexpr double VpxHeld = 32;

// The bytes ShapeFor lets an encoder's frames take at that size.
double EncoderBudget(int width, int height);

// Threads for the conversion to yuv420p: one per 500,000 pixels, at most 8.
int ConversionThreads(int width, int height, int cores);

} // namespace shot

#endif
