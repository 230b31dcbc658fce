/*
 * Hashes entry names with zlib's CRC-32, folding ASCII capitals to small letters first where
 * needed.
 */
#include "engine/fio/fio_source.h"

#include <zlib.h>

#include <cstring>

namespace {

char LowerSourceChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}   // namespace

uint32_t fioSOURCE::HashName(const char* name, bool isLower)
{
    if (!name)
        return 0;
    size_t length = strlen(name);
    uLong crc = crc32(0L, Z_NULL, 0);
    if (isLower)
        return static_cast<uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(length)));
    // Folding goes through a fixed buffer, so no length needs an allocation; carrying crc from
    // piece to piece gives the same value as one pass.
    unsigned char piece[256];
    while (length > 0) {
        size_t n = length < sizeof piece ? length : sizeof piece;
        for (size_t i = 0; i < n; i++)
            piece[i] = static_cast<unsigned char>(LowerSourceChar(name[i]));
        crc = crc32(crc, piece, static_cast<uInt>(n));
        name += n;
        length -= n;
    }
    return static_cast<uint32_t>(crc);
}
