// Shared between the two halves of the stand-in layer.
#ifndef WINSTUB_WINSTUB_INTERNAL_H
#define WINSTUB_WINSTUB_INTERNAL_H

#include "winstub.h"

// Logs a call that the platform may fail; 1 when this one is to fail, with
// the result to give in *result (DDERR_GENERIC unless a fault names another).
int WINSTUB_Fails(HRESULT* result, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void WINSTUB_Violation(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
const char* WINSTUB_HwndName(HWND hWnd);
HDC WINSTUB_DC(void);

#endif
