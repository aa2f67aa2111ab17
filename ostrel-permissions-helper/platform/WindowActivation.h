#pragma once

#include <sys/types.h>

// Asks the X11 window manager to bring forward the top-level window whose _NET_WM_PID is `pid`.
// Returns whether such a window was found and the request sent; no display, no window: false.
bool activateWindowOfProcess(pid_t pid);
