// uitool's movie verbs: `movie FILE.gfx` (the clips of a movie) and
// `events DIR FRAME ...` (a movie frame's traffic with the game).
#pragma once

// Prints "clip PATH" a clip; a movie that does not read is one line
// "uitool: FILE(LINE): PROBLEM", exit code 1.
int RunMovie(const char* file);
// argv from the frame's name on; exit code 0, 1 (a refusal or an error
// line) or 2 (a usage error).
int RunEvents(const char* dir, int argc, char** argv);
