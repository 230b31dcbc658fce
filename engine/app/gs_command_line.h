// The game's command line: one text, as the application shell reads it.
//
// The program's arguments are joined into it with single spaces; an argument
// that is empty or holds a blank (space or tab) or a double quote is written
// between double quotes, with a double quote or a backslash inside written
// after a backslash, so that every argument comes back whole, a path with
// spaces included. Reading splits the text the same way: a word starting with
// a double quote runs to the next unescaped double quote (or the end), any
// other word to the next blank.
#pragma once

#include <vector>

#include "engine/ds/ds_string.h"

// The program's arguments after its name as one command line; empty without
// any. Null arguments are skipped.
dsSTRING gsJoinCommandLine(int argc, const char* const* argv);
// The word after the first word of `commandLine` equal to `option` (its
// letters in any case); empty when the option is missing or nothing follows
// it.
dsSTRING gsCommandLineOptionWord(const dsSTRING& commandLine, const char* option);
// The word after each word of `commandLine` equal to `option` (its letters
// in any case), in order; an option at the end gives nothing.
std::vector<dsSTRING> gsCommandLineOptionWords(const dsSTRING& commandLine, const char* option);
// Whether a word of `commandLine` equals `option` (its letters in any case).
bool gsCommandLineHasOption(const dsSTRING& commandLine, const char* option);
