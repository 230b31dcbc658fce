// The global loading object's three mode words, as the libraries below the
// shell read them: 0 at start. The second word chooses the language of the
// lip-sync spline folders (0: the "_en" folders).
//
// Main thread only.
#pragma once

#include <cstdint>

// The words the loading object has.
inline constexpr int32_t gsLOADING_MODE_WORDS = 3;

// Mode word `word` (0 .. gsLOADING_MODE_WORDS - 1); 0 for any other word.
uint32_t gsLoadingModeFlags(int32_t word);
// Sets mode word `word`; nothing for a word outside the three.
void gsSetLoadingModeFlags(int32_t word, uint32_t value);
