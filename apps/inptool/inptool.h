// inptool: looks at the input devices the game would use, the bindings its
// device classes give them, and the commands they turn on.
//
//   inptool devices              one line per device the device layer makes
//                                at start-up, in its order: the kind id, the
//                                name in quotes, and whether it vibrates (a
//                                force feedback controller that drives
//                                motors). Without a display the platform's
//                                keyboard and mouse are still there.
//   inptool bindings DIR         reads DIR's "inp_devices.ps" and the class
//                                files it lists and prints one line per
//                                chord: class, context, layout, command,
//                                chord text and the names of its keys on the
//                                device of the class's kind ("?" for a key
//                                without name or a kind without device):
//                                inp_device_keyboard game default jump { 0x39 } SPACE
//                                A missing or malformed class file, or a
//                                refused chord text, is reported with its
//                                name and line, and the classes that did
//                                load are listed; without any class, "DIR:
//                                no device classes from inp_devices.ps".
//   inptool watch [DIR] [-frames N]
//                                opens a window, starts the input system
//                                over DIR's device file (the current folder
//                                without DIR) and prints each command of
//                                "common" and "general" that goes just on or
//                                just off ("general jump on"), until the
//                                window closes or, with -frames, for N
//                                frames (headless runs use it).
//   inptool glyph KIND CODE      the glyph the UI shows for the button code
//                                on the controller kind ("gamepad_xenon",
//                                "gamepad_ps3", "gamepad_keyboard" ...):
//                                inptool glyph gamepad_xenon 6 prints xbox_LS;
//                                "xenon" and "ps3" stand for the pads' kinds.
//                                A code the kind's table lacks is reported,
//                                exit 1.
//   inptool text TEXT DIR [LANGUAGE]
//                                the UI text of TEXT (a key with inline
//                                comma-separated arguments) from DIR's string
//                                file LANGUAGE.str ("english" by default),
//                                its placeholders filled, as UTF-8; a key the
//                                file lacks prints as it is. Without the file,
//                                exit 1.
//   inptool --help, -h           prints the usage on stdout, exit 0
//
// The engine's log and error lines go to stderr as "inptool: TEXT"; a run
// that wrote one exits 1 (part of the input was refused or left out). A
// wrong command line prints the usage on stderr and exits 2.
#pragma once

#include <cstdio>

int inptoolDevices(std::FILE* out, std::FILE* err);
int inptoolBindings(const char* folder, std::FILE* out, std::FILE* err);
int inptoolWatch(const char* folder, int frames, std::FILE* out, std::FILE* err);
int inptoolGlyph(const char* kind, const char* code, std::FILE* out, std::FILE* err);
int inptoolText(const char* text, const char* folder, const char* language, std::FILE* out, std::FILE* err);
