/*
 * Makes, compares, prints and reads 128-bit identifiers; creation and parsing both collect into
 * locals first, so a failure leaves the target id as it was.
 */
#include "engine/os/ds_guid.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/random.h>

int dsGUID::Create()
{
    uint8_t bytes[16];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from what it has.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno ? errno : -1;
        }
        got += size_t(n);
    }
    std::memcpy(&data1, bytes, 4);
    std::memcpy(&data2, bytes + 4, 2);
    std::memcpy(&data3, bytes + 6, 2);
    std::memcpy(data4, bytes + 8, 8);
    data3 = uint16_t((data3 & 0x0FFF) | 0x4000);    // version 4: random
    data4[0] = uint8_t((data4[0] & 0x3F) | 0x80);   // variant 1
    return 0;
}

bool dsGUID::operator==(const dsGUID& o) const
{
    return data1 == o.data1 && data2 == o.data2 && data3 == o.data3 && std::memcmp(data4, o.data4, 8) == 0;
}

int dsFormatGuid(const dsGUID& id, char* out)
{
    const int n = std::snprintf(out, dsGUID_TEXT_SIZE, "{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                                unsigned(id.data1), unsigned(id.data2), unsigned(id.data3), id.data4[0], id.data4[1],
                                id.data4[2], id.data4[3], id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
    return n < dsGUID_TEXT_SIZE ? n : dsGUID_TEXT_SIZE - 1;
}

bool dsParseGuid(const char* text, dsGUID& id)
{
    if (text == nullptr) {
        return false;
    }
    // %x stores a whole unsigned int, too wide for the 16-bit and 8-bit fields, hence these locals
    // and the casts below.
    unsigned d1, d2, d3;
    unsigned b[8];
    const int fields = std::sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0], &b[1], &b[2],
                                   &b[3], &b[4], &b[5], &b[6], &b[7]);
    if (fields != 11) {
        return false;
    }
    id.data1 = d1;
    id.data2 = uint16_t(d2);
    id.data3 = uint16_t(d3);
    for (int i = 0; i < 8; ++i) {
        id.data4[i] = uint8_t(b[i]);
    }
    return true;
}

bool dsNewGuidText(char* out)
{
    dsGUID id;
    if (id.Create() != 0) {
        // A caller that ignores the result still finds a terminated string.
        out[0] = 0;
        return false;
    }
    dsFormatGuid(id, out);
    return true;
}
