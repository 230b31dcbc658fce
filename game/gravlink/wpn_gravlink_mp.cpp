// What the gravity-link weapon sends: the start of a hold and its end.
#include "engine/physactor/phys_mp_rb.h"
#include "game/gravlink/wpn_gravlink.h"

namespace {

template <class RECORD>
void SendRecord(wpnGRAVLINK& weapon, uint64_t mask, int32_t index, const RECORD& record)
{
    // An empty mask ends here, before anything is serialized, so callers can pass on whatever mask
    // they computed.
    if (mask == 0)
        return;
    ds::BIT_STREAM stream(512);
    record.Write(stream);
    // A record too large for the stream is dropped whole, never sent cut short.
    if (stream.IsOverflow())
        return;
    const mpTARGET target{wpnGravlinkInterface().GetId(), static_cast<propBASE*>(&weapon)};
    mpSendInterfaceRecord(mask, target, index, stream.GetData(), stream.GetByteSize());
}

}   // namespace

void wpnGravlinkSendStart(wpnGRAVLINK& weapon, const gvlMANIP_START_DATA& start)
{
    // A negative local client sends no start at all.
    const int32_t local = physMpLocalClient();
    if (local >= 0)
        SendRecord(weapon, ~mpClientBit(local), wpnGRAVLINK_MSG_START, start);
}

void wpnGravlinkSendStop(wpnGRAVLINK& weapon, const gvlPUSH_INFO& record, bool includeSelf)
{
    const int32_t local = physMpLocalClient();
    uint64_t mask = 0;
    // For local client 2, includeSelf sets every bit; without it, bit 2 alone is clear.
    if (local >= 0)
        mask = ~mpClientBit(local) | (includeSelf ? mpClientBit(local) : 0);
    else if (includeSelf)
        mask = mpClientBit(0);
    // With no local client and includeSelf false, the mask is still 0 and nothing is sent.
    SendRecord(weapon, mask, wpnGRAVLINK_MSG_STOP, record);
}
