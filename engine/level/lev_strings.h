// The engine's string-table interface and the current string table: how
// the rest of the program reaches the localised texts (".str" files).
//
// locSTRINGS is what a table offers to code that only reads texts; the
// level system's table (locSTRING_TABLE, loc_localization.h) implements it.
// One table is current at a time: a table makes itself current on its first
// successful load when none is, and a destroyed table that is current
// clears the pointer. The forwarders below answer null or false while no
// table is current.
//
// Wide text is UTF-16 (char16_t). The conversions write into buffers of the
// calling thread, so a converted text stays valid until that thread's next
// conversion of the same kind.
#pragma once

class fioFILE;

class locSTRINGS {
public:
    virtual ~locSTRINGS() = default;
    // The text of a key (compared without regard to ASCII case), or the
    // empty text when the key is missing; never null.
    virtual const char16_t* GetText(const char* key) = 0;
    // GetText, then ToNarrow.
    virtual const char* GetTextNarrow(const char* key) = 0;
    // Copies a wide text into a narrow buffer of bufferLength bytes:
    // characters below 128 as they are, `replacement` for every other; at
    // most bufferLength - 1 characters, always terminated (nothing is
    // written when bufferLength < 1). True when no character was replaced
    // and the whole text fitted.
    virtual bool WideToNarrow(const char16_t* wide, char* buffer, int bufferLength, char replacement) = 0;
    // UTF-8 text as wide text (a buffer of 4096 characters of the calling
    // thread); null for invalid UTF-8 or a text that does not fit.
    virtual const char16_t* ToWide(const char* narrow) = 0;
    // Wide text as UTF-8 (a buffer of 4096 bytes of the calling thread);
    // null for a lone surrogate or a text that does not fit.
    virtual const char* ToNarrow(const char16_t* wide) = 0;
};

void locSetCurrentStringTable(locSTRINGS* table);
locSTRINGS* locGetCurrentStringTable();
// Clears the current table only when it is `table`.
void locRemoveCurrentStringTable(locSTRINGS* table);

// The forwarders to the current table's operations.
const char16_t* locFindWideText(const char* key);
const char* locFindNarrowText(const char* key);
bool locWideToNarrow(const char16_t* text, char* buffer, int size, char replacement = '?');
const char16_t* locUtf8ToWide(const char* text);
const char* locConvertNarrow(const char16_t* text);

// The "Strings" block of a preload list or package: when the game's table
// exists, holds no loaded strings yet and `name` occurs (without regard to
// case) inside the string-file path of the current language, the table
// loads its strings from the stream (positioned at the block, limited to
// it). True when the block was loaded or not wanted; false when it was
// wanted and is no string file (no byte-order mark).
bool locLoadStringsBlock(const char* name, fioFILE& stream);
