// Controller input to movies: the navigation table that turns the UI
// input context's command names into the key codes a movie expects from a
// keyboard (the movie frame's HandleInput and SendControllerInput,
// ui_gfx_frame.h, use it).
//
//   ui_enter 13 (27 swapped)  ui_esc 27 (13 swapped)  ui_space 32
//   ui_backspace 8  ui_tab 9  ui_shift 16  ui_left 37  ui_right 39  ui_up 38
//   ui_down 40  ui_start 112  ui_back 113  ui_home 36  ui_end 35  ui_pgup 33
//   ui_pgdn 34  ui_insert 45  ui_delete 46  ui_down_1 98  ui_left_1 100
//   ui_right_1 102  ui_up_1 104  ui_dpad_left 103  ui_dpad_right 105
//   ui_dpad_up 97  ui_dpad_down 99
//
// Buttons ("ui_enter", "ui_esc", "ui_start", "ui_back", "ui_insert",
// "ui_delete") send at most one a frame; directions ("ui_left", "ui_right",
// "ui_up", "ui_down") are not sent when pressed with a negative value.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"

class apCONFIG;

namespace ui_new {

class GFX_NAV_TABLE {
public:
    // "ui_enter" and "ui_esc" swapped when `swapped`.
    explicit GFX_NAV_TABLE(bool swapped);

    // The process's table, built on first use with the swap of the primary
    // user's configuration, which it keeps until the program ends.
    static const GFX_NAV_TABLE& Get();
    // Whether the configuration swaps "ui_enter" and "ui_esc":
    // "Input.SwapNavBtns" present and a non-zero int; false without one.
    static bool ReadSwap(const apCONFIG* config);

    // The command's key code; 0 for a command not in the table.
    int32_t KeyCode(dsSTRID command) const;
    static bool IsButton(dsSTRID command);
    static bool IsDirection(dsSTRID command);

    static constexpr int32_t SIZE = 26;

private:
    struct ENTRY {
        dsSTRID command;
        int32_t keyCode;
    };
    ENTRY m_entries[SIZE];
};

}   // namespace ui_new
