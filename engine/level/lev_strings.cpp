/*
 * Holds the current string table as an atomic pointer and forwards text queries to it; each
 * forwarder reads the pointer once, so that its null check and its call see the same table. The
 * block loader works on the game's table instead, current or not.
 */
#include "engine/level/lev_strings.h"

#include <atomic>

#include "engine/level/loc_localization.h"

namespace {
std::atomic<locSTRINGS*> gCurrent{nullptr};
}

void locSetCurrentStringTable(locSTRINGS* table) { gCurrent.store(table); }
locSTRINGS* locGetCurrentStringTable() { return gCurrent.load(); }

void locRemoveCurrentStringTable(locSTRINGS* table)
{
    // Compare and clear are one atomic step, so a table made current by another thread in between
    // is not wiped out.
    locSTRINGS* expected = table;
    gCurrent.compare_exchange_strong(expected, nullptr);
}

const char16_t* locFindWideText(const char* key)
{
    locSTRINGS* t = gCurrent.load();
    return t ? t->GetText(key) : nullptr;
}

const char* locFindNarrowText(const char* key)
{
    locSTRINGS* t = gCurrent.load();
    return t ? t->GetTextNarrow(key) : nullptr;
}

bool locWideToNarrow(const char16_t* text, char* buffer, int size, char replacement)
{
    locSTRINGS* t = gCurrent.load();
    return t ? t->WideToNarrow(text, buffer, size, replacement) : false;
}

const char16_t* locUtf8ToWide(const char* text)
{
    locSTRINGS* t = gCurrent.load();
    return t ? t->ToWide(text) : nullptr;
}

const char* locConvertNarrow(const char16_t* text)
{
    locSTRINGS* t = gCurrent.load();
    return t ? t->ToNarrow(text) : nullptr;
}

bool locLoadStringsBlock(const char* name, fioFILE& stream)
{
    locSTRING_TABLE* table = locGetLocalization();
    // An unwanted block counts as success, and the stream is left unread.
    if (!table || table->HoldsLoadedStrings() || !name)
        return true;
    if (table->GetStringFilePath().FindSubstring(name, 0, true) < 0)
        return true;
    return table->LoadFromStream(stream) == locLOAD_OK;
}
