#include "engine/level/lev_strings.h"

#include <atomic>

namespace {
std::atomic<locSTRING_TABLE*> gCurrent{nullptr};
}

void locSetCurrentStringTable(locSTRING_TABLE* table) { gCurrent.store(table); }
locSTRING_TABLE* locGetCurrentStringTable() { return gCurrent.load(); }

void locRemoveCurrentStringTable(locSTRING_TABLE* table)
{
    locSTRING_TABLE* expected = table;
    gCurrent.compare_exchange_strong(expected, nullptr);
}

const char16_t* locFindWideText(const char* key)
{
    locSTRING_TABLE* t = gCurrent.load();
    return t ? t->FindWide(key) : nullptr;
}

const char* locFindNarrowText(const char* key)
{
    locSTRING_TABLE* t = gCurrent.load();
    return t ? t->FindNarrow(key) : nullptr;
}

bool locWideToNarrow(const char16_t* text, char* buffer, int size)
{
    locSTRING_TABLE* t = gCurrent.load();
    return t ? t->WideToNarrow(text, buffer, size) : false;
}

const char16_t* locUtf8ToWide(const char* text)
{
    locSTRING_TABLE* t = gCurrent.load();
    return t ? t->Utf8ToWide(text) : nullptr;
}

const char* locConvertNarrow(const char* text)
{
    locSTRING_TABLE* t = gCurrent.load();
    return t ? t->ConvertNarrow(text) : nullptr;
}
