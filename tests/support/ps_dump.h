// A compact, writer-independent picture of parameter-script values for
// tests: i<int>, f<float>, s'<text>', b<flag>/<style>, o'<old text>',
// [a,b], {key=value key=value}, _ for empty, ? for any other type.
// Reals are shown with "%g", or with every digit that tells two floats apart
// when `exact` is set (round-trip tests).
#pragma once

#include <cstdio>
#include <string>

#include "engine/ps/ps_array.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_old.h"
#include "engine/ps/ps_section.h"

inline std::string psTestDump(const dsDATA& value, bool exact = false);

inline std::string psTestDumpSection(const psSECTION& s, bool exact = false)
{
    std::string out = "{";
    for (int i = 0; i < s.Count(); ++i) {
        if (i > 0)
            out += ' ';
        const dsSTRID name = s.GetKeyName(i);
        out += name.IsValid() ? name.GetStr() : "";
        out += '=';
        out += psTestDump(s.GetValueAt(i), exact);
    }
    return out + "}";
}

inline std::string psTestDump(const dsDATA& value, bool exact)
{
    char buffer[64];
    switch (psValueKind(value)) {
    case PS_KIND_INT: return "i" + std::to_string(value.AsInt());
    case PS_KIND_FLOAT:
        std::snprintf(buffer, sizeof buffer, exact ? "f%.9g" : "f%g", static_cast<double>(value.AsFloat()));
        return buffer;
    case PS_KIND_STRING: return "s'" + std::string(value.AsString().CStr()) + "'";
    case PS_KIND_BOOL: {
        const psBOOL b = *static_cast<const psBOOL*>(value.GetConstData());
        return "b" + std::to_string(b.flag) + "/" + std::to_string(b.style);
    }
    case PS_KIND_OLD: return "o'" + std::string(static_cast<const psOLD*>(value.GetConstData())->text.CStr()) + "'";
    case PS_KIND_ARRAY: {
        psARRAY a;
        psDataToArray(value, a);
        std::string out = "[";
        for (int i = 0; i < a.Count(); ++i)
            out += (i > 0 ? "," : "") + psTestDump(a.Get(i), exact);
        return out + "]";
    }
    case PS_KIND_SECTION: return psTestDumpSection(psSECTION::FromData(value), exact);
    default: return value.IsEmpty() ? "_" : "?";
    }
}
