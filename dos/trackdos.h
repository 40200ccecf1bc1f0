// The DOS program's entry function, called by the runtime (real or simulated).
#ifndef DOS_TRACKDOS_H
#define DOS_TRACKDOS_H

// Both arguments are ignored. 0 after a normal end, 1 when the program could not start (after
// printing one line that names the cause).
int DOS_Main(int argc, char** argv);

#endif
