// The sizes of the primary display's modes, as the desktop offers them.
//
// Read from SDL's display modes while the window layer runs on a real
// display (pltInit without the dummy driver). Headless, before pltInit and
// after pltShutdown there is no display to ask: the list is empty and the
// caller uses fixed answers of its own. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct pltDISPLAY_SIZE {
    int32_t width = 0;
    int32_t height = 0;
};

// Every mode of display 0 in SDL's order (several refresh rates of one size
// give repeated sizes); empty when there is no display.
std::vector<pltDISPLAY_SIZE> pltGetDisplaySizes();
