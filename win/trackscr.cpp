// trackscr.exe: the scene full screen until Esc. It reads no command line.
#include "win/trackscr.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    (void)hPrevInstance;
    (void)lpCmdLine;
    return WIN_Run(hInstance, nCmdShow);
}
