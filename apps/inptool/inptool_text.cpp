// inptool glyph and inptool text: the UI's controller glyphs and its texts
// with inline arguments.
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/inptool/inptool.h"
#include "engine/ds/ds_strid.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/input/inp_glyphs.h"
#include "engine/level/loc_localization.h"
#include "engine/os/os_file.h"
#include "engine/ui/ui_glyph_tables.h"
#include "engine/ui/ui_text_lookup.h"

// Turns one command-line request into one printed line, either a button glyph or a filled-in UI
// text. Each function checks its input first, registers the glyph tables before its lookup, and
// writes the result to out only once every step has worked. Failures go to err with a nonzero
// code.
int inptoolGlyph(const char* kind, const char* code, std::FILE* out, std::FILE* err)
{
    char* end = nullptr;
    const long number = std::strtol(code, &end, 10);
    // An empty code fails on end == code and "6x" on the leftover character. strtol clamps a
    // number too big for long, so the range test refuses that as well.
    if (end == code || *end || number < -1 || number > 0xFFFF) {
        std::fprintf(err, "inptool: %s is no button code\n", code);
        return 2;
    }
    uiRegisterGlyphTables();
    const char* glyph = inpFindGlyph(inpCONTROLLER_KINDS::Get().Find(dsSTRID(kind)), int32_t(number));
    if (!glyph) {
        std::fprintf(err, "inptool: %s has no glyph for button %ld\n", kind, number);
        return 1;
    }
    std::fprintf(out, "%s\n", glyph);
    return 0;
}

int inptoolText(const char* text, const char* folder, const char* language, std::FILE* out, std::FILE* err)
{
    const std::string path = std::string(folder) + "/" + language + ".str";
    fioFILE_MEM file;
    locSTRING_TABLE table;
    if (!file.LoadFile(path.c_str()) || table.LoadFromStream(file) != locLOAD_OK) {
        std::fprintf(err, "inptool: %s: no string file\n", path.c_str());
        return 1;
    }
    // UTF-16 never needs more units than the UTF-8 text has bytes, so the byte count plus a
    // terminator is enough.
    std::vector<char16_t> key(std::string(text).size() + 1);
    if (!osUtf8ToWide(text, key.data(), int(key.size()))) {
        std::fprintf(err, "inptool: the text does not convert\n");
        return 1;
    }
    uiRegisterGlyphTables();
    std::vector<dsWSTRING> arguments;
    const dsWSTRING found = uiLookupText(key.data(), arguments, &table);
    // One UTF-16 unit becomes at most 3 bytes of UTF-8, and a surrogate pair 4 bytes for its 2
    // units. A text of 10 units gets 31 bytes, terminator included.
    std::vector<char> utf8(size_t(found.Length()) * 3 + 1);
    if (!osWideToUtf8(found.CStr(), utf8.data(), int(utf8.size()))) {
        std::fprintf(err, "inptool: the result does not convert\n");
        return 1;
    }
    std::fprintf(out, "%s\n", utf8.data());
    return 0;
}
