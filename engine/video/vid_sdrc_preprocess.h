// The shader preprocessor: what the shader compiler runs over a shader
// source before the text goes into a compiled blob.
//
// It understands #define (object-like and function-like macros, with # and
// ## in their bodies; no variadic ones), #undef, #if, #ifdef,
// #ifndef, #elif, #else and #endif (expressions over integers with
// `defined NAME` and `defined(NAME)`), #include "FILE" and #include <FILE>
// through an include handler, #error, and passes #pragma lines on. Comments
// are removed, lines joined by a backslash are spliced, macros are expanded
// in the text (a function-like macro's call and its arguments must be on
// one logical line), and every line that a directive, a skipped branch or a
// comment took is kept as an empty line, so that the lines of the main file
// keep their numbers up to its first include.
//
// Sources are outside input: a NUL byte, an #if without #endif, an
// unterminated comment or macro call, includes nested deeper than
// vidSDRC_MAX_INCLUDE_DEPTH (an include loop among them), macros nested
// deeper than vidSDRC_MAX_MACRO_DEPTH, output beyond
// vidSDRC_MAX_OUTPUT_BYTES, more than vidSDRC_MAX_INCLUDES includes or
// vidSDRC_MAX_INCLUDED_BYTES bytes of included files in all (a chain of
// files that each include the next one twice doubles the work at every
// level), and macro expansion that would read or make much more than the
// output's bound all end the run with an error text "FILE(LINE): message";
// nothing is read outside the bytes handed in. Every
// vidSDRC_INCLUDE_STOP_CHECK includes a run asks whether the program is
// shutting down (apLoadStopRequested, os/ap_keep_alive.h) and ends if so.
//
// One run per object; no shared state (the stop query answers on any
// thread), so runs on different threads are independent.
#pragma once

#include <cstdint>
#include <string>

namespace vid_sdrc {

inline constexpr int32_t vidSDRC_MAX_INCLUDE_DEPTH = 32;
inline constexpr int32_t vidSDRC_MAX_MACRO_DEPTH = 200;
inline constexpr int32_t vidSDRC_MAX_EXPRESSION_DEPTH = 200;
inline constexpr size_t vidSDRC_MAX_OUTPUT_BYTES = size_t(16) << 20;
inline constexpr int32_t vidSDRC_MAX_INCLUDES = 4096;
inline constexpr size_t vidSDRC_MAX_INCLUDED_BYTES = size_t(16) << 20;
inline constexpr int32_t vidSDRC_INCLUDE_STOP_CHECK = 256;

// Include type handed to INCLUDE_HANDLER::Open: "FILE" or <FILE>.
enum : int32_t {
    vidSDRC_INCLUDE_LOCAL = 0,
    vidSDRC_INCLUDE_SYSTEM = 1,
};

// Reads the files that a source includes. Open hands out the whole file's
// bytes (false when it cannot), Close takes them back once the file is
// processed. `parentData` is the data of the file whose #include asked.
class INCLUDE_HANDLER {
public:
    virtual ~INCLUDE_HANDLER() = default;
    virtual bool Open(int32_t type, const char* name, const void* parentData, const void*& data, int32_t& size) = 0;
    virtual void Close(const void* data) = 0;
};

// A macro given from outside: name and definition text. Lists of them end
// with a pair of nulls.
struct MACRO {
    const char* name;
    const char* definition;
};

// Whether `name` is a macro name: a letter or '_', then letters, digits
// and '_'.
bool IsMacroName(const char* name);

// Preprocesses `size` bytes of `text` (the file `fileName`, for messages)
// with the macros of the list (may be null) defined first. True with the
// result in `out`; false with the first error in `error` ("FILE(LINE):
// message") and `out` undefined. A null handler fails every #include.
bool Preprocess(const char* text, int32_t size, const char* fileName, const MACRO* macros, INCLUDE_HANDLER* includes,
                std::string& out, std::string& error);

}   // namespace vid_sdrc
