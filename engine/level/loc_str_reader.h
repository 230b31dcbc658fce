// The reader of string files (".str"): UTF-16 little-endian text of
// (key, text) lines, parsed into entries for the string table.
//
// The file starts with the byte-order mark (bytes FF FE). Lines end at CR or
// LF; empty lines and lines starting with ';' are skipped. A line is a key
// and a text, separated by spaces or tabs; a double quote toggles quoting
// (inside quotes spaces and tabs belong to the token; the quotes are
// dropped), and words after the text are ignored. Escapes, inside or
// outside quotes: \" a quote, \\ a backslash, \n a line feed, \0 followed by
// hexadecimal digits to the end of the line one character of that value
// (value * 16 + digit, cut to 16 bits; the escape ends the line). Keys are
// ASCII (1..127) and cut to locSTR_KEY_MAX characters.
//
// A line with an unknown escape, a non-digit in a numeric escape, a quote
// left open, or a key character outside ASCII is invalid: it is skipped and
// reading goes on with the next line. A trailing odd byte is ignored. The
// reader never reads outside the bytes it is given.
#pragma once

#include <cstdint>

inline constexpr int locSTR_KEY_MAX = 255;

// One valid line. The key and text point into the reader's own buffers,
// valid for the call that hands them on; neither is terminated.
struct locSTR_LINE {
    const char* key;
    int32_t keyLength;   // 0..locSTR_KEY_MAX
    const char16_t* text;
    int32_t textLength;
};

using locSTR_SINK = void (*)(void* context, const locSTR_LINE& line);

// Reads the file's bytes and hands each valid line to the sink, in file
// order. False (nothing handed on) when the byte-order mark is missing.
bool locReadStringFile(const uint8_t* bytes, int32_t size, locSTR_SINK sink, void* context);
