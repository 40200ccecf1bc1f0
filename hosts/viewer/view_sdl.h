// The desktop presenter's parts (view_sdl.cpp, view_choose.cpp, view_report.cpp): the state
// they share, and the steps one calls in another.
#ifndef VIEWER_VIEW_SDL_H
#define VIEWER_VIEW_SDL_H

#include <SDL.h>
#include <stdint.h>

extern SDL_Window* VIEW_Window;
extern SDL_Renderer* VIEW_Renderer; // null on the surface path
extern SDL_Texture* VIEW_Texture;
extern uint32_t* VIEW_Staging;     // the canvas and the overlay, surface path
extern const char* VIEW_Why;       // why the renderer was chosen, for --verbose
extern uint64_t VIEW_Period;       // performance-counter ticks per refresh
extern uint64_t VIEW_Presents;     // frames presented since VIEW_Open
extern uint64_t VIEW_PresentTicks; // counter ticks spent presenting them
extern uint64_t VIEW_HandOffTicks; // of which in handing the pixels to the display
extern uint64_t VIEW_OpenTime;     // performance counter at VIEW_Open
extern int VIEW_Paced;             // presents that had to be spaced out by VIEW_Pace

// The name --renderer gives the window-surface presenter.
extern const char VIEW_Surface_Name[];

// Choosing the presenter (view_choose.cpp). The OpenGL probe starts before SDL opens the
// display; VIEW_OpenPresenter takes its answer for --renderer auto, VIEW_EndProbe reaps a
// probe whose answer was never asked.
void VIEW_StartProbe(void);
void VIEW_EndProbe(void);
// Opens the presenter --renderer names (NULL or "auto": the surface where OpenGL
// rasterizes in software, else SDL's renderer) on VIEW_Window: 1 when done.
int VIEW_OpenPresenter(const char* wanted);
// The window surface alone; quiet: a failure is no error.
int VIEW_OpenSurface(int quiet);

#endif
