// Stand-in for the multimedia header: the millisecond clock.
#ifndef WINSTUB_MMSYSTEM_H
#define WINSTUB_MMSYSTEM_H

#include <windows.h>

DWORD WINAPI timeGetTime(void);

#endif
