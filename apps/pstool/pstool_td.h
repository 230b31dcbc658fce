// `pstool td FILE.td`: a texture description as the engine reads it.
//
// Prints the description the reader makes of the file (usage names and
// bits, address modes, biases, alpha-kill reference, detail and HDR
// figures, flags, streaming priorities), then "--- written:" and the text
// the writer makes of it. Exit 0; or 1 with a message on stderr for a file
// that cannot be read or does not parse, holds no key at all (empty, or
// comments only), or whose usage text is missing or names an unknown usage.
#pragma once

#include <cstdio>

int pstoolTd(const char* path, std::FILE* out, std::FILE* err);
