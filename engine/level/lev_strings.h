// The current localised string table: the level system's table of texts
// (".str" files) as the rest of the program reaches it.
//
// A table installs itself as current when it loads and removes itself when
// destroyed; nothing is installed at start. The forwarders below answer null
// or false while no table is installed.
#pragma once

class locSTRING_TABLE {
public:
    virtual ~locSTRING_TABLE() = default;
    // The wide text of a key (the table's first text when the key is absent).
    virtual const char16_t* FindWide(const char* key) = 0;
    virtual const char* FindNarrow(const char* key) = 0;
    // Copies a wide text into a narrow buffer of `size` bytes, keeping
    // characters below 128 and writing a replacement for the others; true
    // when nothing was replaced.
    virtual bool WideToNarrow(const char16_t* text, char* buffer, int size) = 0;
    // Converts UTF-8 text into the table's wide buffer; null when it does
    // not fit.
    virtual const char16_t* Utf8ToWide(const char* text) = 0;
    // The table's further conversion of a narrow text.
    virtual const char* ConvertNarrow(const char* text) = 0;
};

void locSetCurrentStringTable(locSTRING_TABLE* table);
locSTRING_TABLE* locGetCurrentStringTable();
// Clears the current table only when it is `table`.
void locRemoveCurrentStringTable(locSTRING_TABLE* table);

const char16_t* locFindWideText(const char* key);
const char* locFindNarrowText(const char* key);
bool locWideToNarrow(const char16_t* text, char* buffer, int size);
const char16_t* locUtf8ToWide(const char* text);
const char* locConvertNarrow(const char* text);
