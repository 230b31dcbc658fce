// Writing values as parameter-script text: psValueToText.
//
// The writer produces text that psPARSER reads back into the same tree:
// sections as "name    =    value" lines (a nested section between "{" and
// "}" with its lines indented by one tab per level), arrays as "[ ]" lists
// with one element per line, strings quoted and escaped (or as a "<<< >>>"
// raw block when a line feed stands near their start), flags in the words
// they were read in, and the "#ssl" key as a "#ssl_begin" ... "#ssl_end"
// block. No ";" is written: the line break ends each value list.
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"

// Levels deeper than this write nothing, so that a value holding itself
// (possible only in trees built in code) cannot recurse without end.
inline constexpr int psWRITE_MAX_DEPTH = 512;

// The text of `value`; level 0 is the top of a file (a section's keys with no
// braces around them), each deeper level one more tab of indent.
dsSTRING psValueToText(int level, const dsDATA& value);
