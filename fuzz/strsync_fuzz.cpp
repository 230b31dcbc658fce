// Fuzz target for the string dictionaries: bytes arrive as strings read from
// a peer's packet and as the two messages ("MP_MSG_ASSIGN_ID",
// "MP_MSG_ID_ACCEPTED") from three senders and from client indices outside
// 0-31. A string that reads is the text of one of the three forms; one that
// does not leaves the value empty. An announcement that is taken maps its id
// to exactly its text; a refused one is counted.
//
// Input layout: a run of chunks {kind, sender, length, length bytes}; kind
// 0 reads strings from the bytes until they end or one is refused, 1 hands
// them over as an announcement, 2 as a confirmation. The sender byte names
// the client index (sender - 4: -4 to 251). The machine writes a few
// strings to each peer first, so that records and ids exist.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_startup.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_machine.h"
#include "engine/mp/mp_str_sync.h"
#include "fuzz/fuzz_check.h"

namespace {

using tvxfuzz::Check;

// A session that carries nothing: the answers the machine sends vanish.
class STRSYNC_FUZZ_SESSION final : public mpSESSION {
public:
    bool HasRelay() const override { return true; }
    void SendMessage(mpDISPATCHER&, uint64_t, int32_t, const mpPAYLOAD&) override {}
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static STRSYNC_FUZZ_SESSION session;
    static mpMACHINE* machine = [] {
        dsDataRuntimeInit();
        auto* m = new mpMACHINE;
        m->GetDispatcher().RegisterAllInterfaces();
        m->GetDispatcher().AttachSession(&session);
        m->GetNetwork().SetLocalClientId(0);
        return m;
    }();
    mpMACHINE_SCOPE scope(*machine);
    mpSTR_SYNC sync(*machine);
    dsVECTOR<dsSTRING> dictionary;
    dictionary.Push(dsSTRING("alpha"));
    dictionary.Push(dsSTRING("beta"));
    sync.SetDictionary(dictionary, "fuzz");
    sync.Connect(&session);
    for (int32_t peer = 1; peer < 3; ++peer) {
        mpSTR_SYNC_PEER_SCOPE current(mpSTR_SYNC_ROLE::WRITE_FOR, peer, &session);
        ds::BIT_STREAM out(64);
        for (int i = 0; i < 5; ++i)
            sync.WriteString(out, "gamma");
    }
    sync.Update();

    size_t at = 0;
    while (at + 3 <= size) {
        const int kind = data[at] % 3;
        const int32_t sender = int32_t(data[at + 1]) - 4;
        const size_t length = data[at + 2] < size - at - 3 ? data[at + 2] : size - at - 3;
        at += 3;
        // A block of exactly the chunk's size, so that a read past it shows.
        uint8_t* bytes = static_cast<uint8_t*>(std::malloc(length ? length : 1));
        if (length)
            std::memcpy(bytes, data + at, length);
        at += length;
        if (kind == 0) {
            mpSTR_SYNC_PEER_SCOPE current(mpSTR_SYNC_ROLE::READ_FROM, sender, &session);
            ds::BIT_STREAM in(bytes, uint32_t(length));
            dsSTRING text;
            while (sync.ReadString(in, text))
                Check(in.GetBitPos() <= length * 8);
            Check(text.IsEmpty());
        } else if (kind == 1) {
            const uint32_t refused = sync.GetRefusals().message;
            sync.OnAssignIdRecord(sender, bytes, uint32_t(length));
            if (sync.GetRefusals().message == refused) {
                // Taken: the id maps to the text the record holds.
                Check(sender >= 0 && sender < mpSTR_SYNC_MAX_CLIENTS && length >= 4);
                const uint16_t id = uint16_t(bytes[length - 2] | bytes[length - 1] << 8);
                const dsSTRING* text = sync.FindPeerString(sender, id);
                Check(text && uint32_t(text->Length()) == length - 4);
                Check(std::memcmp(text->CStr(), bytes + 2, length - 4) == 0);
            }
        } else {
            sync.OnIdAcceptedRecord(sender, bytes, uint32_t(length));
        }
        std::free(bytes);
    }
    sync.Disconnect();
    return 0;
}
