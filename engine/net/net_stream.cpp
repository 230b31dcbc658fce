/*
 * Carries a client index in one byte of a bit stream; only -1 to 254 survive the round trip, as
 * 255 reads back as -1 and 256 as 0.
 */
#include "engine/net/net_stream.h"

namespace net {

void WriteClientIndex(int32_t clientIndex, ds::BIT_STREAM& stream) { stream.Write(uint32_t(clientIndex) & 0xFFu, 8); }

bool ReadClientIndex(ds::BIT_STREAM& stream, int32_t& clientIndex)
{
    uint32_t byte = 0;
    if (!stream.Read(byte, 8)) {
        clientIndex = -1;
        return false;
    }
    clientIndex = byte == 0xFFu ? -1 : int32_t(byte);
    return true;
}

}   // namespace net
