// Fuzz target for the parameter-script text reader and writer: any bytes
// parse without touching memory outside the input, with and without defined
// symbols and a macro resolver; and a tree that parsed writes back as text
// that reads back into the same tree, whose text is then stable: writing and
// reading it again gives the same text.
//
// Trees read in the older format hold their values as unconverted text,
// which the writer puts out in the newer format, so for them only the
// second read and the second write are checked, not the tree's values. A
// script ("#ssl") may gain one line break in front on its first write, and
// a key without a value (as "k = ," leaves) is written as a comment line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_old.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/ps/ps_text_writer.h"
#include "fuzz/fuzz_data_system.h"

namespace {

const char* const kSymbols[] = {"A", "B", "PC", "DEBUG"};

// Macros beginning with "a" resolve to their name's length; any other
// reference fails, as an unknown macro does.
dsDATA ResolveMacro(const char* name, dsSTRING& error, void*)
{
    if (name[0] == 'a')
        return dsMakeIntData(static_cast<int>(std::strlen(name)));
    error = "unknown macro";
    return dsDATA();
}

// Prints the failing texts and stops the run, so that libFuzzer keeps the
// input as a crash.
[[noreturn]] void Fail(const char* what, const std::string& first, const std::string& second)
{
    std::fprintf(stderr, "ps_text_fuzz: %s\n--- first:\n%s\n--- second:\n%s\n", what, first.c_str(), second.c_str());
    std::abort();
}

std::string Dump(const dsDATA& value, bool& hasOld);

std::string DumpSection(const psSECTION& s, bool& hasOld)
{
    std::string out = "{";
    for (int i = 0; i < s.Count(); ++i) {
        // A key without a value is written as a comment line.
        if (s.GetValueAt(i).IsEmpty())
            continue;
        dsSTRID name = s.GetKeyName(i);
        const char* key = name.IsValid() ? name.GetStr() : "";
        out += key;
        out += '=';
        std::string value = Dump(s.GetValueAt(i), hasOld);
        // A script that does not begin with a line break is written on the
        // line after "#ssl_begin", so it reads back with one in front.
        if (std::strcmp(key, "#ssl") == 0 && value.compare(0, 3, "s'\n") == 0)
            value.erase(2, 1);
        out += value;
        out += ' ';
    }
    return out + "}";
}

// A picture of a value independent of the writer's layout. Reals are shown
// by their written text: the writer's fixed six decimals are its documented
// precision, and what matters is that the text reads back as the same text.
std::string Dump(const dsDATA& value, bool& hasOld)
{
    switch (psValueKind(value)) {
    case PS_KIND_INT: return "i" + std::to_string(value.AsInt());
    case PS_KIND_FLOAT: return std::string("f") + psValueToText(0, value).CStr();
    case PS_KIND_STRING: return "s'" + std::string(value.AsString().CStr()) + "'";
    case PS_KIND_BOOL: {
        const psBOOL b = *static_cast<const psBOOL*>(value.GetConstData());
        return "b" + std::to_string(b.flag) + "/" + std::to_string(b.style);
    }
    case PS_KIND_OLD:
        hasOld = true;
        return "o'" + std::string(static_cast<const psOLD*>(value.GetConstData())->text.CStr()) + "'";
    case PS_KIND_ARRAY: {
        psARRAY a;
        psDataToArray(value, a);
        std::string out = "[";
        for (int i = 0; i < a.Count(); ++i)
            out += Dump(a.Get(i), hasOld) + ",";
        return out + "]";
    }
    case PS_KIND_SECTION: return DumpSection(psSECTION::FromData(value), hasOld);
    default: return value.IsEmpty() ? "_" : "?";
    }
}

// Reads `text` back into `section`, or stops the run naming `source`.
void ReadBack(const dsSTRING& text, psSECTION& section, const std::string& source)
{
    psPARSER reader;
    if (!reader.Parse(text.CStr(), text.CStr() + text.Length(), section)) {
        const std::string what = std::string("written text does not read back: ") + reader.GetError().CStr() +
                                 " at line " + std::to_string(reader.GetLine());
        Fail(what.c_str(), source, text.CStr());
    }
}

// Parses [data, data + size); when it succeeds, writes the tree and reads
// the text back, which must give the same tree; then writes and reads once
// more, which must give the same text.
void ParseAndRoundTrip(const char* data, size_t size, bool withSymbols, bool withMacros)
{
    psPARSER parser;
    if (withMacros)
        parser.SetMacroResolver(ResolveMacro, nullptr);
    psSECTION first;
    const bool ok = parser.Parse(data, data + size, first, withSymbols ? kSymbols : nullptr,
                                 withSymbols ? int(sizeof kSymbols / sizeof kSymbols[0]) : 0);
    // The fault description is always available, whatever the outcome.
    (void)parser.GetExcerpt();
    if (!ok)
        return;

    const dsSTRING firstText = first.ToText();
    psSECTION second;
    ReadBack(firstText, second, std::string(data, size));
    bool hasOld = false;
    const std::string firstTree = DumpSection(first, hasOld);
    const std::string secondTree = DumpSection(second, hasOld);
    // A value the text format cannot hold (some control characters beside
    // ">>>", reals beyond 2^31, entries the conditional pass would cut) is
    // written as an "//err:" comment line and so is left out on reading.
    const bool dropped = std::strstr(firstText.CStr(), "//err: ") != nullptr;
    if (!hasOld && !dropped && firstTree != secondTree)
        Fail("written text reads back as another tree", firstTree, secondTree);

    const dsSTRING secondText = second.ToText();
    psSECTION third;
    ReadBack(secondText, third, firstText.CStr());
    const dsSTRING thirdText = third.ToText();
    if (!(thirdText == secondText))
        Fail("writing again gives another text", secondText.CStr(), thirdText.CStr());
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tvxfuzz::StartDataSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    ParseAndRoundTrip(text, size, false, false);
    ParseAndRoundTrip(text, size, true, true);
    return 0;
}
