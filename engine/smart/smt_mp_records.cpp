/*
 * Turns the smart objects' multiplayer records into bits and back. The small records hold a base
 * and a few fields; the state records nest, a group state holding single states and those a logic
 * state and an ownership list. Each Read takes the fields in the exact order its Write put them,
 * because nothing in the stream marks where a field begins. Reads are chained so that the first
 * failure stops the rest, which leaves the earlier fields already overwritten. Counts from the
 * stream pass through two helpers that compare them with the bits left before memory is reserved.
 */
#include "engine/smart/smt_mp_records.h"

#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_typed_value.h"

namespace {

// The file key of the records' packers.
constexpr const char kFileKey[] = "smt_obj";

// The key picks the packer, so a field's Write and Read must name the same member here. The two
// list lengths and the unit state have bare names without the "RECORD::" part, and the unit state
// alone uses another file key.
struct KEYS {
    dsSTRID idxSubSmt = mp::PackerKey("MP_DATA_SMT_BASE::idxSubSmt", kFileKey);
    dsSTRID nameActionEnter = mp::PackerKey("MP_DATA_SMT_USER::nameActionEnter", kFileKey);
    dsSTRID isAbort = mp::PackerKey("MP_DATA_SMT_USER::isAbort", kFileKey);
    dsSTRID dataStateSync = mp::PackerKey("MP_DATA_SMT_LOGIC_SYNC::stateSync", kFileKey);
    dsSTRID eventName = mp::PackerKey("MP_DATA_SMT_SSL_EVENT::name", kFileKey);
    dsSTRID eventParams = mp::PackerKey("MP_DATA_SMT_SSL_EVENT::params", kFileKey);
    dsSTRID hostStateSync = mp::PackerKey("MP_SYNC_STATE_LOGIC_HOST::stateSync", kFileKey);
    dsSTRID unitStateSync = mp::PackerKey("MP_SYNC_STATE_LOGIC_UNIT::stateSync", kFileKey);
    dsSTRID replicationInfo = mp::PackerKey("MP_SYNC_STATE_SMT_BASE::replicationInfo", kFileKey);
    dsSTRID countStreamingPreload = mp::PackerKey("MP_SYNC_STATE_SMT_SINGLE::countStreamingPreload", kFileKey);
    dsSTRID ownershipLength = mp::PackerKey("mpSyncStateSmtSingleListActionOwnershipLength", kFileKey);
    dsSTRID unitState = mp::PackerKey("mpSyncStateOwnershipUnitState", "prop_ownership_mng");
    dsSTRID subSmtLength = mp::PackerKey("mpSyncStateSmtGroupInfoSubSmtLength", kFileKey);
};

// The keys are made at the first call, not while the program's globals are being set up. C++
// constructs a local static once even when several threads arrive together, so records can be
// written from any thread.
const KEYS& Keys()
{
    static const KEYS keys;
    return keys;
}

// The fewest bits an element of each list takes: an ownership entry (the
// client byte and the state), a single state (the replication count, the
// shortest entity id, the preload count, the logic state, the list length).
constexpr uint32_t kOwnershipEntryBits = 8 + 32;
// Adds up to 129 bits. It must stay a lower bound: a figure above the real minimum would make
// ReadLength refuse valid lists, so a field removed from the single state has to be removed here
// too.
constexpr uint32_t kSingleStateBits = 32 + 1 + 32 + 32 + 32;

// The capacity is in bytes and the position in bits, hence the factor 8. A position at or past the
// end gives 0; the plain subtraction would wrap to a huge unsigned number there.
uint32_t BitsLeft(const ds::BIT_STREAM& stream)
{
    const uint64_t total = uint64_t(stream.GetCapacity()) * 8;
    return stream.GetBitPos() >= total ? 0 : uint32_t(total - stream.GetBitPos());
}

// A list length read from the stream: false for one whose elements cannot
// fit in what is left; below 1 reads as no elements.
bool ReadLength(ds::BIT_STREAM& stream, dsSTRID key, uint32_t elementBits, int32_t& count)
{
    // The product is taken in 64 bits because a large count times the element size overflows 32.
    // With 1000 bits left and 40 bits per entry, a count of 25 passes (1000) and 26 is refused
    // (1040).
    int32_t read = 0;
    if (!mp::PACKER_REGISTRY::Unpack(key, stream, read))
        return false;
    count = read < 1 ? 0 : read;
    return uint64_t(count) * elementBits <= BitsLeft(stream);
}

// A parameter list as its byte count and its typed-value form (nothing for
// an empty list); a list that has no such form writes as empty.
void WriteParams(ds::BIT_STREAM& stream, dsSTRID key, const dsVECTOR_PARAM_LIST& params)
{
    // Clearing after a failed conversion also drops bytes it may have written before failing. The
    // byte count is packed in every case, so the reader stays in step with the fields that follow.
    dsVECTOR<uint8_t> bytes;
    if (params.Count() > 0 && (!dsWriteParamListBytes(params, bytes) || bytes.Count() > int32_t(mpPAYLOAD_MAX_RECORD)))
        bytes.Clear();
    mp::PACKER_REGISTRY::Pack(key, stream, bytes.Count());
    if (bytes.Count() > 0)
        stream.WriteBits(bytes.Data(), uint32_t(bytes.Count()) * 8);
}

// The sign is tested before the size is cast to unsigned, and both limits before the buffer is
// sized from it.
bool ReadParams(ds::BIT_STREAM& stream, dsSTRID key, dsVECTOR_PARAM_LIST& params)
{
    int32_t size = 0;
    if (!mp::PACKER_REGISTRY::Unpack(key, stream, size) || size < 0 || uint32_t(size) > mpPAYLOAD_MAX_RECORD ||
        uint64_t(size) * 8 > BitsLeft(stream))
        return false;
    // Reset before the early return, so that a record read a second time does not keep its old
    // parameters when the new list is empty.
    params = dsVECTOR_PARAM_LIST();
    if (size == 0)
        return true;
    dsVECTOR<uint8_t> bytes;
    bytes.Resize(size, 0);
    return stream.ReadBits(bytes.Data(), uint32_t(size) * 8) &&
           dsReadParamListBytes(bytes.Data(), uint32_t(size), params);
}

}   // namespace

// The mask keeps the low byte: -1 is 0xFFFFFFFF and becomes 0xFF. Only ids 0 to 254 and -1 survive
// the trip; 255 would come back as -1 and 256 as 0.
void smtWriteClientId(ds::BIT_STREAM& stream, int32_t clientId) { stream.Write(uint32_t(clientId) & 0xFFu, 8); }

bool smtReadClientId(ds::BIT_STREAM& stream, int32_t& clientId)
{
    uint32_t byte = 0;
    if (!stream.Read(byte, 8))
        return false;
    clientId = byte == 0xFFu ? -1 : int32_t(byte);
    return true;
}

void MP_DATA_SMT_BASE::Write(ds::BIT_STREAM& stream) const
{
    smtWriteClientId(stream, clientId);
    mp::PACKER_REGISTRY::Pack(Keys().idxSubSmt, stream, idxSubSmt);
}

// The && runs left to right, so it also fixes the order in which the fields leave the stream.
bool MP_DATA_SMT_BASE::Read(ds::BIT_STREAM& stream)
{
    return smtReadClientId(stream, clientId) && mp::PACKER_REGISTRY::Unpack(Keys().idxSubSmt, stream, idxSubSmt);
}

void MP_DATA_SMT_USER::Write(ds::BIT_STREAM& stream) const
{
    MP_DATA_SMT_BASE::Write(stream);
    mpWriteEntityId(stream, user);
    mp::PACKER_REGISTRY::PackStrId(Keys().nameActionEnter, stream, nameActionEnter);
    mp::PACKER_REGISTRY::PackBoolField(Keys().isAbort, stream, isAbort);
}

// The base must be read first, through the qualified call: this struct's Read hides the base's,
// and an unqualified call would recurse.
bool MP_DATA_SMT_USER::Read(ds::BIT_STREAM& stream)
{
    return MP_DATA_SMT_BASE::Read(stream) && mpReadEntityId(stream, user) &&
           mp::PACKER_REGISTRY::UnpackStrId(Keys().nameActionEnter, stream, nameActionEnter) &&
           mp::PACKER_REGISTRY::UnpackBoolField(Keys().isAbort, stream, isAbort);
}

void MP_DATA_SMT_LOGIC_SYNC::Write(ds::BIT_STREAM& stream) const
{
    MP_DATA_SMT_BASE::Write(stream);
    mp::PACKER_REGISTRY::Pack(Keys().dataStateSync, stream, stateSync);
}

bool MP_DATA_SMT_LOGIC_SYNC::Read(ds::BIT_STREAM& stream)
{
    return MP_DATA_SMT_BASE::Read(stream) && mp::PACKER_REGISTRY::Unpack(Keys().dataStateSync, stream, stateSync);
}

// The parameters come last and are the one part whose length varies with the content of the list.
void MP_DATA_SMT_SSL_EVENT::Write(ds::BIT_STREAM& stream) const
{
    MP_DATA_SMT_BASE::Write(stream);
    mp::PACKER_REGISTRY::PackStrId(Keys().eventName, stream, name);
    WriteParams(stream, Keys().eventParams, params);
}

bool MP_DATA_SMT_SSL_EVENT::Read(ds::BIT_STREAM& stream)
{
    return MP_DATA_SMT_BASE::Read(stream) && mp::PACKER_REGISTRY::UnpackStrId(Keys().eventName, stream, name) &&
           ReadParams(stream, Keys().eventParams, params);
}

// The host and unit states look alike but pack their value under different keys, so each must be
// read back by its own type.
void MP_SYNC_STATE_LOGIC_HOST::Write(ds::BIT_STREAM& stream) const
{
    mp::PACKER_REGISTRY::Pack(Keys().hostStateSync, stream, stateSync);
}

bool MP_SYNC_STATE_LOGIC_HOST::Read(ds::BIT_STREAM& stream)
{
    return mp::PACKER_REGISTRY::Unpack(Keys().hostStateSync, stream, stateSync);
}

void MP_SYNC_STATE_LOGIC_UNIT::Write(ds::BIT_STREAM& stream) const
{
    mp::PACKER_REGISTRY::Pack(Keys().unitStateSync, stream, stateSync);
}

bool MP_SYNC_STATE_LOGIC_UNIT::Read(ds::BIT_STREAM& stream)
{
    return mp::PACKER_REGISTRY::Unpack(Keys().unitStateSync, stream, stateSync);
}

void MP_SYNC_STATE_SMT_BASE::Write(ds::BIT_STREAM& stream) const
{
    WriteParams(stream, Keys().replicationInfo, replicationInfo);
}

bool MP_SYNC_STATE_SMT_BASE::Read(ds::BIT_STREAM& stream)
{
    return ReadParams(stream, Keys().replicationInfo, replicationInfo);
}

// The length goes out just before the entries and must equal the number written, since the reader
// takes exactly that many pairs of client byte and state.
void MP_SYNC_STATE_SMT_SINGLE::Write(ds::BIT_STREAM& stream) const
{
    MP_SYNC_STATE_SMT_BASE::Write(stream);
    mpWriteEntityId(stream, user);
    mp::PACKER_REGISTRY::Pack(Keys().countStreamingPreload, stream, countStreamingPreload);
    logic.Write(stream);
    mp::PACKER_REGISTRY::Pack(Keys().ownershipLength, stream, actionOwnership.Count());
    for (const ACTION_OWNERSHIP& entry : actionOwnership) {
        smtWriteClientId(stream, entry.clientId);
        mp::PACKER_REGISTRY::Pack(Keys().unitState, stream, entry.unitState);
    }
}

// ReadLength has to come last in the chain, as it weighs the count against what is left after all
// the fixed fields are read.
bool MP_SYNC_STATE_SMT_SINGLE::Read(ds::BIT_STREAM& stream)
{
    int32_t count = 0;
    if (!MP_SYNC_STATE_SMT_BASE::Read(stream) || !mpReadEntityId(stream, user) ||
        !mp::PACKER_REGISTRY::Unpack(Keys().countStreamingPreload, stream, countStreamingPreload) ||
        !logic.Read(stream) || !ReadLength(stream, Keys().ownershipLength, kOwnershipEntryBits, count))
        return false;
    // The list is emptied so that reading into a used record replaces its entries instead of
    // adding to them. The reserve is bounded by the check above.
    actionOwnership.Clear();
    actionOwnership.Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        // The entry is filled in place, so a failure here leaves a partly read entry at the end of
        // the list.
        ACTION_OWNERSHIP& entry = actionOwnership.PushDefault();
        if (!smtReadClientId(stream, entry.clientId) ||
            !mp::PACKER_REGISTRY::Unpack(Keys().unitState, stream, entry.unitState))
            return false;
    }
    return true;
}

// The group writes its own logic state, then each place writes a full single state with its own
// replication info and logic.
void MP_SYNC_STATE_SMT_GROUP::Write(ds::BIT_STREAM& stream) const
{
    MP_SYNC_STATE_SMT_BASE::Write(stream);
    logic.Write(stream);
    mp::PACKER_REGISTRY::Pack(Keys().subSmtLength, stream, subSmt.Count());
    for (const MP_SYNC_STATE_SMT_SINGLE& single : subSmt)
        single.Write(stream);
}

// The length check uses the smallest possible place: a count of 2 needs at least 258 bits left.
// Real places may be longer, so each one's Read can still fail in the loop.
bool MP_SYNC_STATE_SMT_GROUP::Read(ds::BIT_STREAM& stream)
{
    int32_t count = 0;
    if (!MP_SYNC_STATE_SMT_BASE::Read(stream) || !logic.Read(stream) ||
        !ReadLength(stream, Keys().subSmtLength, kSingleStateBits, count))
        return false;
    subSmt.Clear();
    subSmt.Reserve(count);
    for (int32_t i = 0; i < count; ++i)
        if (!subSmt.PushDefault().Read(stream))
            return false;
    return true;
}
