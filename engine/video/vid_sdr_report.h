// Shader failures as the user sees them: a variant that cannot be made
// (its source missing or refused by the preprocessor, or no shader for it
// in any archive or slot) is named on stderr in every build, whatever the
// debug output does, so that a material that draws nothing says why.
//
// The line is "shader NAME.EXT: WHAT (defines A B C)", the defines those of
// the variant's mask in the pass's table in index order ("none" for an
// empty set). Each pass, kind and mask is reported once for the program's
// run; the draws of other variants go on.
#pragma once

#include <cstdint>

// Reports `what` (the file name and what went wrong, as "terrain.psh:
// cannot read the source from ...") of the variant of kind 0 (vertex) or
// 1 (pixel) of pass `pass` (0-34) with the defines of `mask` (six words);
// false when that variant was reported before. Thread-safe.
bool vidReportShaderFailure(int32_t pass, int32_t kind, const uint32_t* mask, const char* what);
// The names of the mask's defines in the pass's table, joined by spaces
// ("none" without any).
void vidShaderDefineList(int32_t pass, const uint32_t* mask, char* out, int32_t size);
