// The error record of the script lexer and compiler.
//
// The lexer and the compiler stop at the first error by throwing sslERROR
// by value; the compile entries (ssl_compiler.h) catch it by reference,
// report it through the log callback and return {code, line} as an
// sslRESULT. This is the only exception in the program: nothing outside the
// lexer and the compiler throws or catches it.
//
// Codes (sslSTATUS): sslST_REFUSED local variables, containers and labels;
// sslST_SYNTAX everything the lexer and the parser reject; sslST_NAME name
// conflicts, overrides, unknown parameter and result types, handler
// conditions; sslST_DUPLICATE duplicated parameter names. A failing status
// of a class operation is thrown with its own code.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "engine/ssl/ssl_obj_ref.h"

struct sslERROR {
    int code = 0;
    int line = 0;
    // The formatted message, for the error report (truncated when long).
    char message[256] = {};

    // A record with its message formatted printf-style.
    sslERROR(int errorCode, int errorLine, const char* format, ...) __attribute__((format(printf, 4, 5)))
    : code(errorCode), line(errorLine)
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof(message), format, args);
        va_end(args);
    }

    sslRESULT ToResult() const
    {
        sslRESULT r;
        r.code = code;
        r.line = line;
        return r;
    }
};
