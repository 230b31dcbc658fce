// demogen --strings FILE DEMO_FOLDER: the demo's static string dictionary
// (data/demo/mp_strid_dict.ps).
#pragma once

#include <cstdio>

// The class names of DEMO_FOLDER's .cls files, the event domain's message
// and event ids and its record names, as the array "strings" of a
// parameter script: "demogen: FILE: N strings". 0, or 1 after saying why
// on err.
int WriteDemoStrings(const char* path, const char* demoFolder, std::FILE* out, std::FILE* err);
