/*
 * Writes the relay's records to bit streams and reads them back, Read taking the fields in the
 * order and widths Write used. Most fields pass through PACKER_REGISTRY under interned keys, while
 * some go as raw bits or words. While a RELAY_TRANSLATION_SCOPE is alive, most member indices are
 * mapped through its table as they are read, and one without an entry becomes -1 although Read
 * still succeeds. A Read that returns false may have changed some fields already, so a record is
 * usable only after true.
 */
#include "engine/mp/net_relay_records.h"

#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_packer_registry.h"

namespace net {
namespace {

using mp::PACKER_REGISTRY;

// Table in force for the Reads, not owned here; null means indices pass unchanged. It is a plain
// global without a lock, so scopes and Reads belong on one thread.
const dsVECTOR<int32_t>* gRelayRecordTable = nullptr;

// Goes into each key built by RELAY_KEY. The client id helpers use "net_types" instead, so their
// key is a different one.
constexpr const char* kRelayRecordSource = "net_relay";

// Both word helpers pass this id, because a 16-bit field has to be unpacked by the same factory
// that packed it.
dsSTRID RelayRecordFactoryWord()
{
    static const dsSTRID id("mpPACKER_RELATIVE_CHANGE_WORD");
    return id;
}

// Keys are interned once per field: the same text the registry would
// build on every call.
#define RELAY_KEY(text)                                                                                                \
    ([]() -> dsSTRID {                                                                                                 \
        static const dsSTRID key = mp::PackerKey(text, kRelayRecordSource);                                            \
        return key;                                                                                                    \
    }())

// Each pack and unpack pair fixes one value type, so the two sides of a field cannot drift apart.
// Changing the type in one helper means changing it in its partner.
void RelayPackInt(dsSTRID key, ds::BIT_STREAM& stream, int32_t value)
{
    PACKER_REGISTRY::Pack<int32_t>(key, stream, value);
}
bool RelayUnpackInt(dsSTRID key, ds::BIT_STREAM& stream, int32_t& value)
{
    return PACKER_REGISTRY::Unpack<int32_t>(key, stream, value);
}
void RelayPackWord(dsSTRID key, ds::BIT_STREAM& stream, uint16_t value)
{
    PACKER_REGISTRY::Pack<uint16_t>(key, stream, value, RelayRecordFactoryWord());
}
bool RelayUnpackWord(dsSTRID key, ds::BIT_STREAM& stream, uint16_t& value)
{
    return PACKER_REGISTRY::Unpack<uint16_t>(key, stream, value, RelayRecordFactoryWord());
}
void RelayPackDword(dsSTRID key, ds::BIT_STREAM& stream, uint32_t value)
{
    PACKER_REGISTRY::Pack<uint32_t>(key, stream, value);
}
bool RelayUnpackDword(dsSTRID key, ds::BIT_STREAM& stream, uint32_t& value)
{
    return PACKER_REGISTRY::Unpack<uint32_t>(key, stream, value);
}
bool RelayUnpackBool(ds::BIT_STREAM& stream, bool& value) { return PACKER_REGISTRY::UnpackBool(stream, value); }

// Bypasses the registry and does the byte swap by hand. With swapping on, 0x11223344 is written as
// 0x44332211, and RelayReadRaw32 swaps it back, so both ends need the same setting.
void RelayWriteRaw32(ds::BIT_STREAM& stream, uint32_t value)
{
    stream.Write(stream.GetByteSwap() ? __builtin_bswap32(value) : value, 32);
}
bool RelayReadRaw32(ds::BIT_STREAM& stream, uint32_t& value)
{
    if (!stream.Read(value, 32))
        return false;
    if (stream.GetByteSwap())
        value = __builtin_bswap32(value);
    return true;
}

}   // namespace

// --- receive context ------------------------------------------------------

RELAY_TRANSLATION_SCOPE::RELAY_TRANSLATION_SCOPE(const dsVECTOR<int32_t>* table) : m_previous(gRelayRecordTable)
{
    // The previous table was saved in the initialiser, before this line replaces it. Scopes can
    // therefore nest, and a null table turns translation off for the inner one. The table must
    // outlive its scope.
    gRelayRecordTable = table;
}
// Puts back what was in force before, which is right only when scopes end in the reverse order of
// their creation.
RELAY_TRANSLATION_SCOPE::~RELAY_TRANSLATION_SCOPE() { gRelayRecordTable = m_previous; }

// Maps a received index through the table. With the table {4, 0, 7}, index 2 gives 7, while 3 and
// -1 fall outside and give -1. Callers must check for -1 before using the result as an array
// index.
int32_t RelayTranslateIndex(int32_t index)
{
    const dsVECTOR<int32_t>* table = gRelayRecordTable;
    if (!table)
        return index;
    if (index < 0 || index >= table->Count())
        return -1;
    return (*table)[index];
}

// Moves each set bit to its translated position. With the table {4, 0, 7}, mask 0x5 has bits 0 and
// 2, which become bits 4 and 7, giving 0x90. Two bits that map to the same index merge into one.
uint64_t RelayTranslateMask(uint64_t mask)
{
    if (!gRelayRecordTable)
        return mask;
    uint64_t out = 0;
    for (int32_t bit = 0; bit < 64; ++bit) {
        if (!(mask & (uint64_t(1) << bit)))
            continue;
        const int32_t local = RelayTranslateIndex(bit);
        // Drops members without a local index and keeps the shift defined, since shifting by a
        // negative amount or by 64 or more is not.
        if (local >= 0 && local < 64)
            out |= uint64_t(1) << local;
    }
    return out;
}

// Keeps the low byte, so -1 travels as 255 and ids 0 to 254 come back unchanged. A larger id would
// be cut: 256 would arrive as 0.
void RelayWriteClientId(ds::BIT_STREAM& stream, int32_t clientId)
{
    static const dsSTRID key = mp::PackerKey("packerClientId", "net_types");
    PACKER_REGISTRY::Pack<uint8_t>(key, stream, uint8_t(clientId & 0xFF));
}
bool RelayReadClientId(ds::BIT_STREAM& stream, int32_t& clientId)
{
    static const dsSTRID key = mp::PackerKey("packerClientId", "net_types");
    uint8_t byte = 0;
    const bool ok = PACKER_REGISTRY::Unpack<uint8_t>(key, stream, byte);
    // Yields -1 both for byte 255 and for a failed read; only the returned flag tells the two
    // apart.
    clientId = ok ? (byte == 255 ? -1 : int32_t(byte)) : -1;
    return ok;
}

// --- records ----------------------------------------------------------------

void STREAMING_INIT_REC::Write(ds::BIT_STREAM& stream) const
{
    RelayPackWord(RELAY_KEY("STREAMING_INIT_REC::execId"), stream, execId);
}
bool STREAMING_INIT_REC::Read(ds::BIT_STREAM& stream)
{
    return RelayUnpackWord(RELAY_KEY("STREAMING_INIT_REC::execId"), stream, execId);
}

void TOPOLOGY_REF::Write(ds::BIT_STREAM& stream) const
{
    RelayPackInt(RELAY_KEY("TOPOLOGY_REF::index"), stream, index);
    stream.WriteBits(joinId.stationId, 128);
    PACKER_REGISTRY::Pack<uint8_t>(RELAY_KEY("TOPOLOGY_REF::joinId.subId"), stream, joinId.subId);
    // The address words go least significant byte first, never swapped.
    const uint32_t words[6] = {uint32_t(address.kind), address.reserved0, address.a, address.b, address.c,
                               address.reserved1};
    for (uint32_t word : words)
        stream.Write(word, 32);
    PACKER_REGISTRY::PackBool(stream, gen);
    PACKER_REGISTRY::PackBool(stream, hasLink);
    // The timeout flag takes up stream space only when there is a link, so Read has to look at
    // hasLink before it expects the flag.
    if (hasLink)
        PACKER_REGISTRY::PackBool(stream, isTimedOut);
}
bool TOPOLOGY_REF::Read(ds::BIT_STREAM& stream)
{
    // This index is not translated, unlike those in the other records: the caller gets the number
    // exactly as it was sent.
    if (!RelayUnpackInt(RELAY_KEY("TOPOLOGY_REF::index"), stream, index))
        return false;
    if (!stream.ReadBits(joinId.stationId, 128))
        return false;
    if (!PACKER_REGISTRY::Unpack<uint8_t>(RELAY_KEY("TOPOLOGY_REF::joinId.subId"), stream, joinId.subId))
        return false;
    // Gathered in Write's order first, so the address is left alone unless all six words arrive.
    uint32_t words[6] = {};
    for (uint32_t& word : words)
        if (!stream.Read(word, 32))
            return false;
    address.kind = int32_t(words[0]);
    address.reserved0 = words[1];
    address.a = words[2];
    address.b = words[3];
    address.c = words[4];
    address.reserved1 = words[5];
    if (!RelayUnpackBool(stream, gen) || !RelayUnpackBool(stream, hasLink))
        return false;
    // Cleared first because the flag is absent without a link, and a reused record would otherwise
    // keep its old value.
    isTimedOut = false;
    return !hasLink || RelayUnpackBool(stream, isTimedOut);
}

void TOPOLOGY_DEREF::Write(ds::BIT_STREAM& stream) const
{
    RelayPackInt(RELAY_KEY("TOPOLOGY_DEREF::idxClient"), stream, idxClient);
    PACKER_REGISTRY::PackBool(stream, gen);
}
bool TOPOLOGY_DEREF::Read(ds::BIT_STREAM& stream)
{
    if (!RelayUnpackInt(RELAY_KEY("TOPOLOGY_DEREF::idxClient"), stream, idxClient))
        return false;
    // Translated in place. When the result is -1, the rest of the record is still read, so that
    // the stream stands at the start of whatever follows.
    idxClient = RelayTranslateIndex(idxClient);
    return RelayUnpackBool(stream, gen);
}

void TOPOLOGY_UPDATE_REC::Write(ds::BIT_STREAM& stream) const
{
    RelayPackInt(RELAY_KEY("TOPOLOGY_UPDATE_REC::index"), stream, index);
    PACKER_REGISTRY::PackBool(stream, hasLink);
    PACKER_REGISTRY::PackBool(stream, isNeedRef);
    PACKER_REGISTRY::PackBool(stream, isTimedOut);
}
bool TOPOLOGY_UPDATE_REC::Read(ds::BIT_STREAM& stream)
{
    if (!RelayUnpackInt(RELAY_KEY("TOPOLOGY_UPDATE_REC::index"), stream, index))
        return false;
    index = RelayTranslateIndex(index);
    // The && chain reads the flags in Write's order and stops at the first failure. Reordering the
    // terms would swap the meaning of the bits.
    return RelayUnpackBool(stream, hasLink) && RelayUnpackBool(stream, isNeedRef) &&
           RelayUnpackBool(stream, isTimedOut);
}

void DELIVERY_RECEIPT::Write(ds::BIT_STREAM& stream) const
{
    RelayPackInt(RELAY_KEY("DELIVERY_RECEIPT::idxClient"), stream, idxClient);
    RelayPackWord(RELAY_KEY("DELIVERY_RECEIPT::execId"), stream, execId);
}
bool DELIVERY_RECEIPT::Read(ds::BIT_STREAM& stream)
{
    if (!RelayUnpackInt(RELAY_KEY("DELIVERY_RECEIPT::idxClient"), stream, idxClient))
        return false;
    // Only the member index depends on the table; execId is taken as sent.
    idxClient = RelayTranslateIndex(idxClient);
    return RelayUnpackWord(RELAY_KEY("DELIVERY_RECEIPT::execId"), stream, execId);
}

void CLIENT_JOIN_DECLARATION::Write(ds::BIT_STREAM& stream) const
{
    RelayPackInt(RELAY_KEY("CLIENT_JOIN_DECLARATION::idxClient"), stream, idxClient);
    RelayWriteClientId(stream, clientId);
}
bool CLIENT_JOIN_DECLARATION::Read(ds::BIT_STREAM& stream)
{
    if (!RelayUnpackInt(RELAY_KEY("CLIENT_JOIN_DECLARATION::idxClient"), stream, idxClient))
        return false;
    // The index is a position and needs mapping, while clientId is an identifier and is kept as
    // read.
    idxClient = RelayTranslateIndex(idxClient);
    return RelayReadClientId(stream, clientId);
}

void CLIENT_JOIN_NETWORK::Write(ds::BIT_STREAM& stream) const
{
    RelayWriteRaw32(stream, signature);
    // The count goes ahead of the list and is not limited here. Read refuses more than
    // kMaxDeclarations, so a longer list would be written whole and then rejected by the receiver.
    RelayPackInt(RELAY_KEY("clientJoinNetworkDeclarationsLength"), stream, declarations.Count());
    for (const CLIENT_JOIN_DECLARATION& declaration : declarations)
        declaration.Write(stream);
    RelayWriteClientId(stream, clientId);
    RelayWriteRaw32(stream, uint32_t(revision));
}
bool CLIENT_JOIN_NETWORK::Read(ds::BIT_STREAM& stream)
{
    // Emptied before anything can fail, so an early false does not leave declarations from a
    // previous use.
    declarations.Clear();
    if (!RelayReadRaw32(stream, signature))
        return false;
    int32_t count = 0;
    if (!RelayUnpackInt(RELAY_KEY("clientJoinNetworkDeclarationsLength"), stream, count))
        return false;
    // Each declaration takes at least one bit: a count above the bits left
    // is a lie, never an allocation.
    const uint64_t bitsLeft = uint64_t(stream.GetCapacity()) * 8u - stream.GetBitPos();
    if (count < 0 || count > kMaxDeclarations || uint64_t(count) > bitsLeft)
        return false;
    // Allocates only after the count has passed the check. With 28 bits left, for instance, a
    // count of 29 has already been refused.
    declarations.Resize(count);
    for (CLIENT_JOIN_DECLARATION& declaration : declarations)
        if (!declaration.Read(stream))
            return false;
    uint32_t rawRevision = 0;
    if (!RelayReadClientId(stream, clientId) || !RelayReadRaw32(stream, rawRevision))
        return false;
    // Undoes the cast in Write: a revision of -1 travels as 0xFFFFFFFF and becomes -1 again.
    revision = int32_t(rawRevision);
    return true;
}

void NET_CLIENT_REF::Write(ds::BIT_STREAM& stream) const
{
    RelayPackInt(RELAY_KEY("NET_CLIENT_REF::idxClient"), stream, idxClient);
}
bool NET_CLIENT_REF::Read(ds::BIT_STREAM& stream)
{
    if (!RelayUnpackInt(RELAY_KEY("NET_CLIENT_REF::idxClient"), stream, idxClient))
        return false;
    idxClient = RelayTranslateIndex(idxClient);
    return true;
}

void NET_DISCONNECT_MSG::Write(ds::BIT_STREAM& stream) const
{
    RelayPackInt(RELAY_KEY("NET_DISCONNECT_MSG::idxClient"), stream, idxClient);
    PACKER_REGISTRY::PackStrId(RELAY_KEY("NET_DISCONNECT_MSG::reason"), stream, reason);
}
bool NET_DISCONNECT_MSG::Read(ds::BIT_STREAM& stream)
{
    if (!RelayUnpackInt(RELAY_KEY("NET_DISCONNECT_MSG::idxClient"), stream, idxClient))
        return false;
    idxClient = RelayTranslateIndex(idxClient);
    // Read even when the index became -1, so a false result means a failed read and not an unknown
    // member.
    return PACKER_REGISTRY::UnpackStrId(RELAY_KEY("NET_DISCONNECT_MSG::reason"), stream, reason);
}

void SET_ROUTE_PATH::Write(ds::BIT_STREAM& stream) const
{
    RelayPackInt(RELAY_KEY("SET_ROUTE_PATH::idxClient"), stream, idxClient);
    // Exec ids wrap at 16 bits, so this start point is to be compared with Compare16 and not with
    // a plain less-than: 2 follows 65535.
    RelayPackWord(RELAY_KEY("SET_ROUTE_PATH::startingExecId"), stream, startingExecId);
}
bool SET_ROUTE_PATH::Read(ds::BIT_STREAM& stream)
{
    if (!RelayUnpackInt(RELAY_KEY("SET_ROUTE_PATH::idxClient"), stream, idxClient))
        return false;
    idxClient = RelayTranslateIndex(idxClient);
    return RelayUnpackWord(RELAY_KEY("SET_ROUTE_PATH::startingExecId"), stream, startingExecId);
}

// Four raw words, 128 bits in all, with no keys. Nothing in the stream marks the fields, so their
// order is all that tells them apart.
void MIGRATE_START_STRUCT::Write(ds::BIT_STREAM& stream) const
{
    RelayWriteRaw32(stream, signature);
    RelayWriteRaw32(stream, uint32_t(revision));
    RelayWriteRaw32(stream, uint32_t(historyEnd));
    RelayWriteRaw32(stream, uint32_t(priority));
}
bool MIGRATE_START_STRUCT::Read(ds::BIT_STREAM& stream)
{
    // The three signed fields wait here until all have arrived; signature is stored straight away.
    uint32_t words[3] = {};
    if (!RelayReadRaw32(stream, signature))
        return false;
    for (uint32_t& word : words)
        if (!RelayReadRaw32(stream, word))
            return false;
    revision = int32_t(words[0]);
    historyEnd = int32_t(words[1]);
    priority = int32_t(words[2]);
    return true;
}

void MIGRATE_FINALIZE_STRUCT::Write(ds::BIT_STREAM& stream) const
{
    RelayPackDword(RELAY_KEY("MIGRATE_FINALIZE_STRUCT::signature"), stream, signature);
    RelayPackDword(RELAY_KEY("MIGRATE_FINALIZE_STRUCT::newSignature"), stream, newSignature);
    RelayPackInt(RELAY_KEY("MIGRATE_FINALIZE_STRUCT::startFromRev"), stream, startFromRev);
    // Sends the low 32 bits of the mask, one for each slot from 0 to 31. A higher bit would not
    // reach the receiver.
    RelayPackDword(RELAY_KEY("migrateFinalizeStructJoinedClients"), stream, uint32_t(joinedClients));
}
bool MIGRATE_FINALIZE_STRUCT::Read(ds::BIT_STREAM& stream)
{
    uint32_t low = 0;
    if (!RelayUnpackDword(RELAY_KEY("MIGRATE_FINALIZE_STRUCT::signature"), stream, signature) ||
        !RelayUnpackDword(RELAY_KEY("MIGRATE_FINALIZE_STRUCT::newSignature"), stream, newSignature) ||
        !RelayUnpackInt(RELAY_KEY("MIGRATE_FINALIZE_STRUCT::startFromRev"), stream, startFromRev) ||
        !RelayUnpackDword(RELAY_KEY("migrateFinalizeStructJoinedClients"), stream, low))
        return false;
    // Translated as a set of members, not as a number. The table may move a bit above position 31,
    // so the local mask needs its full 64 bits.
    joinedClients = RelayTranslateMask(uint64_t(low));
    return true;
}

void NETWORK_HISTORY::Write(ds::BIT_STREAM& stream) const
{
    // Limits what is sent without changing the record: a num of -3 writes 0 commands, and one
    // above kMaxCommands writes the first kMaxCommands. The count written is also the loop's
    // bound, so the two always agree.
    const int32_t count = num < 0 ? 0 : (num > kMaxCommands ? kMaxCommands : num);
    RelayPackInt(RELAY_KEY("NETWORK_HISTORY::startRev"), stream, startRev);
    RelayPackInt(RELAY_KEY("NETWORK_HISTORY::num"), stream, count);
    for (int32_t i = 0; i < count; ++i) {
        const NETWORK_HISTORY_COMMAND& command = commands[i];
        PACKER_REGISTRY::PackBool(stream, command.isJoin);
        RelayPackInt(RELAY_KEY("NETWORK_HISTORY::commands[i].idxClient"), stream, command.idxClient);
        if (command.isJoin)
            RelayWriteClientId(stream, command.clientId);
    }
}
bool NETWORK_HISTORY::Read(ds::BIT_STREAM& stream)
{
    // The signature is not part of the stream. Zeroing it keeps a reused record from showing an
    // old one, and the caller has to supply the value if it is needed.
    signature = 0;
    if (!RelayUnpackInt(RELAY_KEY("NETWORK_HISTORY::startRev"), stream, startRev) ||
        !RelayUnpackInt(RELAY_KEY("NETWORK_HISTORY::num"), stream, num))
        return false;
    // Checked before the loop because num bounds the index into commands. Read refuses a count out
    // of range where Write would limit it.
    if (num < 0 || num > kMaxCommands)
        return false;
    for (int32_t i = 0; i < num; ++i) {
        NETWORK_HISTORY_COMMAND& command = commands[i];
        if (!RelayUnpackBool(stream, command.isJoin))
            return false;
        if (!RelayUnpackInt(RELAY_KEY("NETWORK_HISTORY::commands[i].idxClient"), stream, command.idxClient))
            return false;
        command.idxClient = RelayTranslateIndex(command.idxClient);
        // A command that is not a join carries no client id, so it gets -1 and not whatever the
        // entry held before.
        command.clientId = -1;
        if (command.isJoin && !RelayReadClientId(stream, command.clientId))
            return false;
    }
    return true;
}

void BOOL_STRUCT::Write(ds::BIT_STREAM& stream) const
{
    RelayPackDword(RELAY_KEY("BOOL_STRUCT::sessionSignature"), stream, sessionSignature);
    PACKER_REGISTRY::PackBool(stream, val);
}
bool BOOL_STRUCT::Read(ds::BIT_STREAM& stream)
{
    // The signature comes first, and val is left as it was if that read fails.
    return RelayUnpackDword(RELAY_KEY("BOOL_STRUCT::sessionSignature"), stream, sessionSignature) &&
           RelayUnpackBool(stream, val);
}

#undef RELAY_KEY

// Registers the record types on the first call; later calls do nothing. The function's static
// makes this hold even when first calls come from several threads.
void RegisterRelayRecordTypes()
{
    static const bool done = [] {
        mpRecordType<STREAMING_INIT_REC>();
        mpRecordType<TOPOLOGY_REF>();
        mpRecordType<TOPOLOGY_DEREF>();
        mpRecordType<TOPOLOGY_UPDATE_REC>();
        mpRecordType<DELIVERY_RECEIPT>();
        mpRecordType<EXEC_ID_REF>();
        mpRecordType<CLIENT_JOIN_DECLARATION>();
        mpRecordType<CLIENT_JOIN_NETWORK>();
        mpRecordType<NET_CLIENT_REF>();
        mpRecordType<NET_DISCONNECT_MSG>();
        mpRecordType<SET_ROUTE_PATH>();
        mpRecordType<MIGRATE_START_STRUCT>();
        mpRecordType<MIGRATE_FINALIZE_STRUCT>();
        mpRecordType<NETWORK_HISTORY>();
        mpRecordType<BOOL_STRUCT>();
        mpRecordType<EMPTY_DATA>();
        // The value itself means nothing: the static needs something to hold so that its
        // initialiser runs once.
        return true;
    }();
    (void)done;
}

}   // namespace net
