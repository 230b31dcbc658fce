// Fuzz target for the link datagram reader: the input is cut into
// datagrams received by a packet stream that already has a history of sent
// datagrams and voice frames waiting, with the clock moved between them;
// then one datagram is built. Nothing may crash, the window must hold and
// the built datagram must fit.
//
// Input: a sequence of chunks {control byte, length byte, bytes}. Control
// bit 0 commits the tick after the datagram, bit 1 marks it late, bits 2-7
// times 16 are the milliseconds the clock moves before it.
#include <cstdint>
#include <cstring>

#include "engine/net/net_clock.h"
#include "engine/net/net_packet_stream_pc.h"
#include "fuzz/fuzz_check.h"

namespace {

uint32_t gLinkFuzzNow = 0;
uint32_t LinkFuzzClock(void* /*context*/) { return gLinkFuzzNow; }

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gLinkFuzzNow = 0xFFFFF000u;
    net::SCOPED_CLOCK clock(&LinkFuzzClock, nullptr);
    net::STREAM_CHANNELS::RegisterStandard();
    net::PACKET_STREAM_PC stream;
    const int slot = stream.AllocSlot(3);
    stream.MapRemoteSlot(slot, 0);
    stream.MapRemoteSlot(slot, 5);
    uint8_t buffer[1500];
    for (int i = 0; i < 5; ++i) {
        stream.Prepare(slot, 1500);
        stream.Channel(0).Write(uint32_t(i), 8);
        const uint8_t voice[3] = {1, 2, 3};
        stream.PushVoice(voice, 3);
        tvxfuzz::Check(stream.BuildLinkDatagram(buffer, int(sizeof buffer)) > 0);
    }
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t control = data[at];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at) {
            length = size - at;
        }
        gLinkFuzzNow += uint32_t(control >> 2) * 16;
        ds::BIT_STREAM reader;
        int bits = 0;
        uint16_t sentAt = 0;
        int32_t value = 0;
        uint8_t sequence = 0;
        const int remote =
            stream.ParseLinkDatagram(data + at, int(length), (control & 2) != 0, reader, bits, sentAt, value, sequence);
        tvxfuzz::Check(remote >= -1 && remote < 8);
        if (remote >= 0) {
            uint32_t ignored = 0;
            while (reader.Read(ignored, 8)) {
            }
        }
        if (control & 1) {
            stream.CommitReceived();
        }
        uint8_t voice[502];
        while (const int frame = stream.PopVoice(voice)) {
            tvxfuzz::Check(frame > 0 && frame <= 254);
        }
        bool arrived = false;
        while (stream.NextNotification(sequence, arrived, value) >= 0) {
        }
        tvxfuzz::Check(stream.GetHistorySize() <= 8);
        at += length;
    }
    stream.Prepare(slot, 1500);
    stream.Channel(0).Write(7, 8);
    const int built = stream.BuildLinkDatagram(buffer, int(sizeof buffer));
    tvxfuzz::Check(built > 0 && built <= 1500);
    return 0;
}
