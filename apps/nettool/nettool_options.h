// The "--name VALUE" options of nettool's trial verbs: each names a whole
// number within its range and where it goes. A missing value, a text that
// is not a whole decimal number within the range, or an unknown option is
// refused with one line on stderr.
#pragma once

#include <cstddef>
#include <functional>

struct NETTOOL_NUMBER_OPTION {
    const char* name;
    long min;
    long max;
    std::function<void(long)> set;
};

// Whether text is a whole decimal number from min to max (then in out).
bool NettoolParseNumber(const char* text, long min, long max, long& out);

// Reads argv[first..argc) as options of the table; false after the line.
bool NettoolReadNumberOptions(int argc, char** argv, int first, const NETTOOL_NUMBER_OPTION* options, size_t count);
