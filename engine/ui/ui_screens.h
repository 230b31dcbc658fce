// The user-interface layer's screen table as the rest of the engine uses
// it: opening a screen (a movie) by name and tag, closing it, calling a
// function of its movie, and the frame of an in-world screen, whose script
// functions can be called with named parameters.
//
// The UI manager is the table (ui_manager.h: its in-world frame slots),
// installed by UI_Init; without one no screen opens (its users answer
// uiSCREEN_NO_LAYER).
//
// Main thread only.
#pragma once

#include <cstdint>

class dsPARAM_LIST_VIEW;

// The handle error when no screen table is installed.
inline constexpr int32_t uiSCREEN_NO_LAYER = -1;

// The UI frame of an in-world screen.
class uiSCREEN_FRAME {
public:
    virtual ~uiSCREEN_FRAME() = default;
    // Calls the frame's script function, each entry passed to the parameter
    // of its name; the call's status.
    virtual int32_t CallScript(const char* function, const dsPARAM_LIST_VIEW& params) = 0;
};

class uiSCREENS {
public:
    virtual ~uiSCREENS() = default;
    // A handle, negative on error.
    virtual int32_t Open(const char* name, const char* tag) = 0;
    virtual void Close(int32_t screen) = 0;
    // Calls a function of the screen's movie.
    virtual void Invoke(int32_t screen, const char* function, const dsPARAM_LIST_VIEW& params) = 0;
    // The frame of an in-world screen's handle; null for a closed one.
    virtual uiSCREEN_FRAME* GetFrame(int32_t screen) = 0;
};

// The installed table (borrowed; null removes it), or null.
void uiSetScreens(uiSCREENS* screens);
uiSCREENS* uiGetScreens();
