// 128-bit unique identifiers and their text form.
//
// Identifiers of users and of multiplayer games. New ones are 122 random
// bits from the kernel (getrandom) with the version-4 and variant bits of a
// random unique id set. The text form is
// "{%08lX-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}": the 32-bit value,
// the first 16-bit value, the second 16-bit value in lower-case hexadecimal,
// then the eight bytes in order; 38 characters and a terminator.
#pragma once

#include <cstdint>

struct dsGUID {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    // A new identifier; on failure this one keeps its contents and the
    // result is the failure's errno value, else 0.
    int Create();
    void Clear() { *this = dsGUID(); }
    bool operator==(const dsGUID& o) const;
    bool operator!=(const dsGUID& o) const { return !(*this == o); }
};

constexpr int dsGUID_TEXT_SIZE = 39;   // 38 characters and the terminator

// Writes the text form into out (dsGUID_TEXT_SIZE characters); returns the
// number of characters written, terminator excluded.
int dsFormatGuid(const dsGUID& id, char* out);
// Reads the text form; true, and id set, only when all eleven fields read.
bool dsParseGuid(const char* text, dsGUID& id);
// A new identifier's text form into out (dsGUID_TEXT_SIZE characters).
// Returns false, with out empty, when no identifier could be made.
bool dsNewGuidText(char* out);
