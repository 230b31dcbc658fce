/*
 * Packs the event domain's records to bit streams and reads them back, field by field through the
 * packer registry. Writer and reader must visit fields in the same order, and each reader ends in
 * DomainReadResult, which turns a failure into a default record. DOMAIN_MSG and DOMAIN_EVENT first
 * ask DomainStraight whether a per-thread cached plan lets them skip the structures and key
 * lookups; otherwise they take the keyed path, and both paths must give the same bits because
 * there is one reader. The keys and ids are function-local statics that start-up touches once,
 * along with the record types.
 */
#include "engine/mp/mp_event_domain_records.h"

#include <cstdio>

#include "engine/ds/ds_types_scalar.h"
#include "engine/mp/mp_message_data.h"
#include "engine/mp/mp_pack_keyed.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_structure_packer.h"
#include "engine/net/net_recipient_list.h"

namespace {

constexpr const char* kEventDomainSource = "gs_mp_event_domain";

// Each member is formed by its initialiser, so the one const instance in DomainKeys is complete on
// construction. relativeChange is a plain id because EXEC_ID_REF passes it as the packer kind, not
// as a field key.
struct EVENT_DOMAIN_KEYS {
    dsSTRID execIdRef = mp::PackerKey("EXEC_ID_REF::execId", kEventDomainSource);
    dsSTRID relativeChange = dsSTRID("mpPACKER_RELATIVE_CHANGE_WORD");
    dsSTRID migrateList = mp::PackerKey("MIGRATE_MSG::migrateList", kEventDomainSource);
    dsSTRID migrationOnline = mp::PackerKey("MIGRATION_STATE::isOnline", kEventDomainSource);
    dsSTRID migrationExecId = mp::PackerKey("MIGRATION_STATE::execId", kEventDomainSource);
    dsSTRID onlineState = mp::PackerKey("clientOnlineStateState", kEventDomainSource);
    dsSTRID joinMask = mp::PackerKey("SYNC_START_MSG::joinMask", kEventDomainSource);
    dsSTRID eventExecId = mp::PackerKey("SYNC_START_MSG::eventExecId", kEventDomainSource);
    dsSTRID execIdsLength = mp::PackerKey("syncStartMsgExecIdsLength", kEventDomainSource);
    dsSTRID domainMsg = mp::PackerKey("DOMAIN_MSG", kEventDomainSource);
    dsSTRID domainMsgId = mp::PackerKey("DOMAIN_MSG::id", kEventDomainSource);
    dsSTRID domainEvent = mp::PackerKey("DOMAIN_EVENT", kEventDomainSource);
    dsSTRID isOnlyOrigin = mp::PackerKey("domainEventIsOnlyOrigin", kEventDomainSource);
    dsSTRID isPacked = mp::PackerKey("domainEventIsPacked", kEventDomainSource);
    dsSTRID numIncs = mp::PackerKey("domainEventNumIncs", kEventDomainSource);
    dsSTRID increment = mp::PackerKey("domainEventIncrement_I", kEventDomainSource);
};

const EVENT_DOMAIN_KEYS& DomainKeys()
{
    // Built by the first caller; the language makes that initialisation thread-safe, and the keys
    // are read-only afterwards.
    static const EVENT_DOMAIN_KEYS keys;
    return keys;
}

mp::PACKER_REGISTRY& DomainRegistry() { return mp::PACKER_REGISTRY::Instance(); }

// A value with its type's default packer, no key (the scalar and string
// descriptors are constants: no guard on a use). The type's default kind
// runs its form in place.
template <class T>
void DomainPackByType(ds::BIT_STREAM& stream, const T& value)
{
    mp::PACKER_TPL<T>* packer = mp::AsTyped<T>(DomainRegistry().GetDefaultPacker(mp::PackedType<T>()));
    if (packer && packer->WritesDefaultForm())
        mp::DEFAULT_FORM<T>::Write(stream, value);
    else if (packer)
        packer->LockedPack(stream, value);
}

// The reading half of DomainPackByType; it must choose between the fixed form and the packer by
// the same test. With no typed default packer it answers false and leaves out at T().
template <class T>
bool DomainUnpackByType(ds::BIT_STREAM& stream, T& out)
{
    mp::PACKER_TPL<T>* packer = mp::AsTyped<T>(DomainRegistry().GetDefaultPacker(mp::PackedType<T>()));
    out = T();
    if (packer && packer->WritesDefaultForm()) {
        // The overflow test stands beside Read's own result, so a value taken from an exhausted
        // stream is dropped and out goes back to T().
        if (mp::DEFAULT_FORM<T>::Read(stream, out) && !stream.IsOverflow())
            return true;
        out = T();
        return false;
    }
    return packer && packer->LockedUnpack(stream, out);
}

void DomainPackMask(dsSTRID key, ds::BIT_STREAM& stream, uint64_t mask)
{
    mp::PACKER_REGISTRY::Pack<net::RECIPIENT_LIST>(key, stream, net::RECIPIENT_LIST(mask));
}

// The mask is assigned even when the unpack fails; callers pass the result to DomainReadResult,
// which clears it with the rest of the record.
bool DomainUnpackMask(dsSTRID key, ds::BIT_STREAM& stream, uint64_t& mask)
{
    net::RECIPIENT_LIST list;
    const bool ok = mp::PACKER_REGISTRY::Unpack<net::RECIPIENT_LIST>(key, stream, list);
    mask = list.GetMask();
    return ok;
}

// Capacity counts bytes and the position counts bits: 4 bytes with the position at 20 leave 12. At
// or past the end the answer is 0, so the unsigned subtraction can't wrap.
uint32_t DomainBitsLeft(const ds::BIT_STREAM& stream)
{
    const uint64_t end = uint64_t(stream.GetCapacity()) * 8;
    return stream.GetBitPos() < end ? uint32_t(end - stream.GetBitPos()) : 0;
}

// Reading a record: on failure the record goes back to its default.
template <class T>
bool DomainReadResult(T& record, bool ok, const ds::BIT_STREAM& stream)
{
    if (ok && !stream.IsOverflow())
        return true;
    record = T();
    return false;
}

// Closes a read structure the reader opened, whatever happened since (an
// overflowed stream has already closed it).
bool DomainEndRead(dsSTRID key, ds::BIT_STREAM& stream, int depth)
{
    bool ok = true;
    // The depth is the one noted before the structure was opened, so nothing is closed if the
    // opening failed, and structures of an outer reader stay open. EndReadStruct stands left of
    // the && so that it still runs once ok is false; otherwise the loop would not end.
    while (mp::PACKER_REGISTRY::GetReadDepth() > depth)
        ok = mp::PACKER_REGISTRY::EndReadStruct(key, stream) && ok;
    return ok;
}

// Whether a keyed value of T under the key goes out in T's fixed form: its
// packer is the type's default kind.
template <class T>
bool DomainKeyDirect(mp::PACKER_REGISTRY& registry, dsSTRID key)
{
    bool typed = false;
    mp::PACKER* packer = registry.ResolvePacker(key, ds_data::dsDATA_TYPE_IMPL<T>::Instance(), dsSTRID(), typed);
    // The packer is touched only when the registry reports it as typed for T.
    return typed && packer->WritesDefaultForm();
}

// The same question for a value without a key, such as listenerId. The packer's data type is
// compared by address with T's before its form is trusted to be T's.
template <class T>
bool DomainTypeDirect(mp::PACKER_REGISTRY& registry)
{
    const mp::PACKER* packer = registry.GetDefaultPacker(ds_data::dsDATA_TYPE_IMPL<T>::Instance());
    return packer && &packer->GetDataType() == &ds_data::dsDATA_TYPE_IMPL<T>::Instance() && packer->WritesDefaultForm();
}

// The domain message's and event's fixed keys resolved once per registry
// generation, per thread. When both structures open without state and
// every fixed key packs with its type's default kind, a record whose data
// is empty or of a plain type (one packed in its fixed form) is written
// straight: the same bits as the structures and keyed fields give, with
// no structure opened and no lookup per field.
struct DOMAIN_PLAN {
    // 0 marks a plan that has to be resolved before use, which is also how each thread starts.
    uint32_t generation = 0;
    bool straight = false;
    mp::STRUCTURE_PACKER_BASE* msgStructure = nullptr;
    mp::STRUCTURE_PACKER_BASE* eventStructure = nullptr;
    const dsDATA_TYPE* plainType = nullptr;   // the last data type found plain
};
// One plan per thread, so DomainStraight can read and refresh it without a lock.
thread_local DOMAIN_PLAN gDomainPlan;

mp::STRUCTURE_PACKER_BASE* DomainStructure(mp::PACKER_REGISTRY& registry, dsSTRID key)
{
    // As the first BeginWriteStruct under the key finds or makes it.
    mp::PACKER* known = registry.FindPacker(key);
    // Either branch may leave the caller with null; ResolveDomainPlan tests for that and keeps the
    // plan off the straight path.
    return known ? known->AsStructurePacker() : registry.CreateStructurePacker(key);
}

void ResolveDomainPlan(mp::PACKER_REGISTRY& registry, DOMAIN_PLAN& plan)
{
    // Forgotten with the old generation, since the remembered type's default packer may have been
    // replaced since.
    plan.plainType = nullptr;
    if (registry.IsCollecting()) {
        // Collecting packers count the values: every field goes by its key.
        plan.straight = false;
        plan.generation = registry.GetGeneration();
        return;
    }
    const EVENT_DOMAIN_KEYS& keys = DomainKeys();
    plan.msgStructure = DomainStructure(registry, keys.domainMsg);
    plan.eventStructure = DomainStructure(registry, keys.domainEvent);
    // Made packers move the generation on: the plan holds from here.
    const uint32_t generation = registry.GetGeneration();
    // The structure pointers are tested first, so straight being true also guarantees that
    // DomainStraight may dereference both. The keys checked here must cover each fixed field the
    // straight path writes; a new field needs its key added, or a custom packer for it would be
    // bypassed.
    plan.straight =
        plan.msgStructure && plan.eventStructure && DomainTypeDirect<int32_t>(registry) &&
        DomainKeyDirect<dsSTRID>(registry, keys.domainMsgId) &&
        DomainKeyDirect<uint8_t>(registry, mpClientIndexKey()) && DomainKeyDirect<bool>(registry, keys.isOnlyOrigin) &&
        DomainKeyDirect<bool>(registry, keys.isPacked) && DomainKeyDirect<uint8_t>(registry, keys.numIncs) &&
        DomainKeyDirect<uint16_t>(registry, keys.increment);
    // If resolving the keys itself moved the generation on, the answers may be mixed, so 0 is
    // stored and the next call resolves again.
    plan.generation = registry.GetGeneration() == generation ? generation : 0;
}

// Whether the record with this data goes out straight on the stream. Not
// when a structure that takes its fields as values is open on the stream
// (the fields are the outer structure's then).
bool DomainStraight(ds::BIT_STREAM& stream, const dsDATA& data)
{
    mp::PACKER_REGISTRY& registry = DomainRegistry();
    DOMAIN_PLAN& plan = gDomainPlan;
    if (plan.generation == 0 || plan.generation != registry.GetGeneration())
        ResolveDomainPlan(registry, plan);
    // Asked on each call rather than kept in the plan, because these answers are not tied to the
    // registry's generation here, and the last one depends on the stream.
    if (!plan.straight || !plan.msgStructure->OpensWithoutState() || !plan.eventStructure->OpensWithoutState() ||
        mp::PACKER_REGISTRY::FieldTakingPacker(stream, false))
        return false;
    // Data without a type goes straight at once. Otherwise one type is remembered, so a run of
    // records with the same data type costs a pointer comparison, while alternating types look up
    // the default packer each time.
    const dsDATA_TYPE* type = data.GetType();
    if (!type || type == plan.plainType)
        return true;
    const mp::PACKER* packer = registry.GetDefaultPacker(*type);
    if (!packer || !packer->WritesDefaultForm())
        return false;
    plan.plainType = type;
    return true;
}

// DOMAIN_MSG's bits with its keys' fixed forms.
void DomainMsgStraight(ds::BIT_STREAM& stream, const DOMAIN_MSG& msg)
{
    mp::DEFAULT_FORM<int32_t>::Write(stream, msg.listenerId);
    mp::DEFAULT_FORM<dsSTRID>::Write(stream, msg.id);
    mpWriteMessageData(stream, msg.data);
}

}   // namespace

// --- the records ---------------------------------------------------------------

void CLIENT_REF_MSG::Write(ds::BIT_STREAM& stream) const { mpPackClientIndex(stream, client); }

bool CLIENT_REF_MSG::Read(ds::BIT_STREAM& stream)
{
    // The unpack runs while the arguments are evaluated and the stream is passed by reference, so
    // DomainReadResult sees an overflow that this very read caused. The other readers written this
    // way rely on the same.
    return DomainReadResult(*this, mpUnpackClientIndex(stream, client), stream);
}

void EXEC_ID_REF::Write(ds::BIT_STREAM& stream) const
{
    // The kind passed last must be the same in Read, as the two ends have to settle on the same
    // packer for the word.
    mp::PACKER_REGISTRY::Pack<uint16_t>(DomainKeys().execIdRef, stream, execId, DomainKeys().relativeChange);
}

bool EXEC_ID_REF::Read(ds::BIT_STREAM& stream)
{
    const bool ok =
        mp::PACKER_REGISTRY::Unpack<uint16_t>(DomainKeys().execIdRef, stream, execId, DomainKeys().relativeChange);
    return DomainReadResult(*this, ok, stream);
}

void MIGRATE_MSG::Write(ds::BIT_STREAM& stream) const { DomainPackMask(DomainKeys().migrateList, stream, migrateList); }

bool MIGRATE_MSG::Read(ds::BIT_STREAM& stream)
{
    return DomainReadResult(*this, DomainUnpackMask(DomainKeys().migrateList, stream, migrateList), stream);
}

void MIGRATION_STATE::Write(ds::BIT_STREAM& stream) const
{
    // Only zero or non-zero travels: an isOnline of 2 is sent as a set bit and reads back as 1.
    mp::PACKER_REGISTRY::PackBool(stream, isOnline != 0);
    mp::PACKER_REGISTRY::Pack<uint16_t>(DomainKeys().migrationExecId, stream, execId);
}

bool MIGRATION_STATE::Read(ds::BIT_STREAM& stream)
{
    bool online = false;
    bool ok = mp::PACKER_REGISTRY::UnpackBool(stream, online);
    isOnline = online ? 1 : 0;
    ok = ok && mp::PACKER_REGISTRY::Unpack<uint16_t>(DomainKeys().migrationExecId, stream, execId);
    return DomainReadResult(*this, ok, stream);
}

void CLIENT_ONLINE_STATE::Write(ds::BIT_STREAM& stream) const
{
    const uint8_t byte = uint8_t(uint32_t(state) & 0xFFu);
    mpPackKeyedByte(DomainRegistry(), stream, DomainKeys().onlineState, &byte);
    if (state == 2)
        mpPackClientIndex(stream, host);
}

bool CLIENT_ONLINE_STATE::Read(ds::BIT_STREAM& stream)
{
    uint8_t byte = 0;
    bool ok = mpUnpackKeyedByte(DomainRegistry(), stream, DomainKeys().onlineState, &byte);
    state = byte;
    // The host is read only after the state is known, mirroring the writer. A failure here resets
    // the state too, not just the host.
    if (ok && state == 2)
        ok = mpUnpackClientIndex(stream, host);
    return DomainReadResult(*this, ok, stream);
}

void SYNC_START_MSG::Write(ds::BIT_STREAM& stream) const
{
    int count = execIds.Count();
    // Clamped before the count byte is written, so the byte and the number of values that follow
    // agree: 40 ids give a count of 32 and 32 values.
    if (count > kSyncStartMaxExecIds) {
        std::fprintf(stderr, "mp: SYNC_START_MSG with %d exec ids sends the first %d\n", count, kSyncStartMaxExecIds);
        count = kSyncStartMaxExecIds;
    }
    DomainPackMask(DomainKeys().joinMask, stream, joinMask);
    mp::PACKER_REGISTRY::Pack<uint16_t>(DomainKeys().eventExecId, stream, eventExecId);
    const uint8_t length = uint8_t(count);
    mpPackKeyedByte(DomainRegistry(), stream, DomainKeys().execIdsLength, &length);
    for (int i = 0; i < count; ++i)
        DomainPackByType<uint16_t>(stream, execIds[i]);
}

bool SYNC_START_MSG::Read(ds::BIT_STREAM& stream)
{
    bool ok = DomainUnpackMask(DomainKeys().joinMask, stream, joinMask) &&
              mp::PACKER_REGISTRY::Unpack<uint16_t>(DomainKeys().eventExecId, stream, eventExecId);
    uint8_t length = 0;
    ok = ok && mpUnpackKeyedByte(DomainRegistry(), stream, DomainKeys().execIdsLength, &length);
    // Checked before the list is resized, so a corrupt count can't ask for more than 32 entries. A
    // count of 20 with 12 bits left is refused here without reading a single id.
    ok = ok && length <= kSyncStartMaxExecIds && length <= DomainBitsLeft(stream);
    if (ok) {
        execIds.Resize(length);
        for (int i = 0; ok && i < int(length); ++i)
            ok = DomainUnpackByType<uint16_t>(stream, execIds[i]);
    }
    return DomainReadResult(*this, ok, stream);
}

bool SYNC_START_MSG::operator==(const SYNC_START_MSG& other) const
{
    // The counts are compared first, which keeps the index valid for both lists below. Order
    // matters: the same ids in another sequence are unequal.
    if (joinMask != other.joinMask || eventExecId != other.eventExecId || execIds.Count() != other.execIds.Count())
        return false;
    for (int i = 0; i < execIds.Count(); ++i)
        if (execIds[i] != other.execIds[i])
            return false;
    return true;
}

void DOMAIN_MSG::Write(ds::BIT_STREAM& stream) const
{
    if (DomainStraight(stream, data)) {
        DomainMsgStraight(stream, *this);
        return;
    }
    // listenerId goes out before the structure opens, so Read takes it before BeginReadStruct.
    // DomainMsgStraight must keep this order: listenerId, id, data.
    DomainPackByType<int32_t>(stream, listenerId);
    mp::PACKER_REGISTRY::BeginWriteStruct(DomainKeys().domainMsg, stream);
    mp::PACKER_REGISTRY::PackValueField<dsSTRID>(DomainKeys().domainMsgId, stream, id);
    mpWriteMessageData(stream, data);
    mp::PACKER_REGISTRY::EndWriteStruct(DomainKeys().domainMsg, stream);
}

bool DOMAIN_MSG::Read(ds::BIT_STREAM& stream)
{
    bool ok = DomainUnpackByType<int32_t>(stream, listenerId);
    if (ok) {
        // Noted before the structure opens, so DomainEndRead knows how far to unwind on success
        // and failure alike.
        const int depth = mp::PACKER_REGISTRY::GetReadDepth();
        ok = mp::PACKER_REGISTRY::BeginReadStruct(DomainKeys().domainMsg, stream);
        ok = ok && mp::PACKER_REGISTRY::UnpackValueField<dsSTRID>(DomainKeys().domainMsgId, stream, id);
        ok = ok && mpReadMessageData(stream, data);
        // The closing call comes first in the && so that a failed field can't skip it and leave
        // the structure open for the next reader.
        ok = DomainEndRead(DomainKeys().domainMsg, stream, depth) && ok;
    }
    return DomainReadResult(*this, ok, stream);
}

bool DOMAIN_MSG::operator==(const DOMAIN_MSG& other) const
{
    return listenerId == other.listenerId && id == other.id && mpMessageDataEqual(data, other.data);
}

// Picks the shortest of three layouts for the increments: none, a packed list, or the full array.
// The choice is made from the values alone, and the straight and keyed branches must make it
// identically, because Read can't tell which one wrote the bits.
void DOMAIN_EVENT::Write(ds::BIT_STREAM& stream) const
{
    int nonZero = 0;
    for (uint16_t increment : increments)
        nonZero += increment != 0;
    // The range test on sender precedes its use as an index. With sender 3, a lone increments[3]
    // of 1 sends nothing more; a lone increments[3] of 2, or a lone increments[4] of 1, goes as a
    // packed list with one entry.
    const bool onlyOrigin = nonZero == 1 && sender >= 0 && sender < kDomainEventClients && increments[sender] == 1;
    if (DomainStraight(stream, data)) {
        DomainMsgStraight(stream, *this);
        // The low byte carries the client index: 3 goes as 3 and -1 as 255, matching
        // mpPackClientIndex on the keyed path.
        mp::DEFAULT_FORM<uint8_t>::Write(stream, uint8_t(uint32_t(sender) & 0xFFu));
        mp::DEFAULT_FORM<bool>::Write(stream, onlyOrigin);
        if (onlyOrigin)
            return;
        // Five non-zero increments are still packed; a sixth switches to the full array. No
        // non-zero increment at all is packed too, as a count of 0 with no entries.
        const bool packed = nonZero <= kDomainEventMaxPacked;
        mp::DEFAULT_FORM<bool>::Write(stream, packed);
        if (!packed) {
            for (uint16_t increment : increments)
                mp::DEFAULT_FORM<uint16_t>::Write(stream, increment);
            return;
        }
        mp::DEFAULT_FORM<uint8_t>::Write(stream, uint8_t(nonZero));
        for (int i = 0; i < kDomainEventClients; ++i) {
            if (increments[i] == 0)
                continue;
            // Five bits hold 0 to 31, exactly the range of kDomainEventClients; raising that
            // constant would need a wider index here, on the keyed path and in Read.
            stream.Write(uint32_t(i), 5);
            mp::DEFAULT_FORM<uint16_t>::Write(stream, increments[i]);
        }
        return;
    }
    // Qualified, since a plain Write would call this method again. It asks DomainStraight anew for
    // the message part.
    DOMAIN_MSG::Write(stream);
    mpPackClientIndex(stream, sender);
    const EVENT_DOMAIN_KEYS& keys = DomainKeys();
    mp::PACKER_REGISTRY::BeginWriteStruct(keys.domainEvent, stream);
    mp::PACKER_REGISTRY::PackBoolField(keys.isOnlyOrigin, stream, onlyOrigin);
    if (!onlyOrigin) {
        const bool packed = nonZero <= kDomainEventMaxPacked;
        mp::PACKER_REGISTRY::PackBoolField(keys.isPacked, stream, packed);
        if (packed) {
            const uint8_t count = uint8_t(nonZero);
            mpPackKeyedByte(DomainRegistry(), stream, keys.numIncs, &count);
            for (int i = 0; i < kDomainEventClients; ++i) {
                if (increments[i] == 0)
                    continue;
                // The index is written raw between keyed fields, as on the straight path; only the
                // count and the increment go through keys.
                stream.Write(uint32_t(i), 5);
                mp::PACKER_REGISTRY::PackValueField<uint16_t>(keys.increment, stream, increments[i]);
            }
        } else {
            for (uint16_t increment : increments)
                mp::PACKER_REGISTRY::PackValueField<uint16_t>(keys.increment, stream, increment);
        }
    }
    mp::PACKER_REGISTRY::EndWriteStruct(keys.domainEvent, stream);
}

bool DOMAIN_EVENT::Read(ds::BIT_STREAM& stream)
{
    const EVENT_DOMAIN_KEYS& keys = DomainKeys();
    bool ok = DOMAIN_MSG::Read(stream) && mpUnpackClientIndex(stream, sender);
    // Cleared up front because two of the layouts leave zero increments out; without this a reused
    // record would keep old values in the slots not sent.
    for (uint16_t& increment : increments)
        increment = 0;
    if (ok) {
        const int depth = mp::PACKER_REGISTRY::GetReadDepth();
        ok = mp::PACKER_REGISTRY::BeginReadStruct(keys.domainEvent, stream);
        bool onlyOrigin = false;
        bool packed = false;
        ok = ok && mp::PACKER_REGISTRY::UnpackBoolField(keys.isOnlyOrigin, stream, onlyOrigin);
        if (ok && onlyOrigin) {
            // The sender comes from the stream, so it is checked before it indexes the array: an
            // only-origin event from sender -1 is refused.
            ok = sender >= 0 && sender < kDomainEventClients;
            if (ok)
                increments[sender] = 1;
        } else if (ok) {
            ok = mp::PACKER_REGISTRY::UnpackBoolField(keys.isPacked, stream, packed);
        }
        if (ok && !onlyOrigin && packed) {
            uint8_t count = 0;
            // A count above the packed limit is refused, since the writer would have sent the full
            // array instead.
            ok = mpUnpackKeyedByte(DomainRegistry(), stream, keys.numIncs, &count) && count <= kDomainEventMaxPacked;
            uint32_t seen = 0;
            for (int n = 0; ok && n < int(count); ++n) {
                uint32_t index = 0;
                // seen holds one bit per index already taken. After index 3 it is 8, so a second 3
                // fails; ascending order, though, is not checked. A five-bit index can't pass 31,
                // which keeps increments[index] in range.
                ok = stream.Read(index, 5) && (seen & (1u << index)) == 0;
                seen |= 1u << (index & 31);
                ok = ok && mp::PACKER_REGISTRY::UnpackValueField<uint16_t>(keys.increment, stream, increments[index]);
            }
        } else if (ok && !onlyOrigin) {
            for (int i = 0; ok && i < kDomainEventClients; ++i)
                ok = mp::PACKER_REGISTRY::UnpackValueField<uint16_t>(keys.increment, stream, increments[i]);
        }
        ok = DomainEndRead(keys.domainEvent, stream, depth) && ok;
    }
    // Resets the whole event; the base reader's own reset covers just the message part.
    return DomainReadResult(*this, ok, stream);
}

bool DOMAIN_EVENT::operator==(const DOMAIN_EVENT& other) const
{
    // The base comparison is named explicitly because this operator hides it.
    if (!DOMAIN_MSG::operator==(other) || sender != other.sender)
        return false;
    for (int i = 0; i < kDomainEventClients; ++i)
        if (increments[i] != other.increments[i])
            return false;
    return true;
}

// Any non-zero value is sent as 1, so 7 reads back as 1.
void HOST_REQ::Write(ds::BIT_STREAM& stream) const { stream.Write(value != 0 ? 1u : 0u, 1); }

bool HOST_REQ::Read(ds::BIT_STREAM& stream)
{
    uint32_t bit = 0;
    const bool ok = stream.Read(bit, 1);
    value = uint8_t(bit);
    return DomainReadResult(*this, ok, stream);
}

// --- start-up ------------------------------------------------------------------------

const mpEVENT_DOMAIN_IDS& mpEventDomainIds()
{
    // Filled by position: the order must match the member list of mpEVENT_DOMAIN_IDS. As the
    // members share one type, two swapped lines would still compile and silently exchange two ids.
    static const mpEVENT_DOMAIN_IDS ids{
        dsSTRID("msgHostInitNotification"),
        dsSTRID("msgClientInitNotification"),
        dsSTRID("msgSyncRequest"),
        dsSTRID("msgMigrateJoin"),
        dsSTRID("msgClientStartSync"),
        dsSTRID("msgClientFinishSync"),
        dsSTRID("msgClientReady"),
        dsSTRID("msgClientStopSync"),
        dsSTRID("msgClientExecRelease"),
        dsSTRID("msgHostExecRelease"),
        dsSTRID("evtDomainClientJoined"),
        dsSTRID("evtDomainClientLeft"),
        dsSTRID("evtDomainHostChanged"),
        dsSTRID("msgDomainMessage"),
        dsSTRID("msgHostMessage"),
        dsSTRID("msgEventReqMessage"),
        dsSTRID("msgEvent"),
        dsSTRID("msgCoordinatorRequest"),
        dsSTRID("msgClientState"),
        dsSTRID("msgClientRequest"),
        dsSTRID("msgAssignHost"),
        dsSTRID("msgMigrationRequest"),
        dsSTRID("msgMigrationState"),
        dsSTRID("msgMigrateHost"),
        dsSTRID("msgResumeHost"),
        dsSTRID("msgStartHost"),
        dsSTRID("msgMigrateRestart"),
    };
    return ids;
}

// The sequence of calls is significant: mpEventDomainRecordType repeats it as its case numbers, so
// a new record has to be added to both, and to kEventDomainRecordCount.
void mpRegisterEventDomainRecords()
{
    (void)mpEventDomainIds();
    (void)mpRecordType<CLIENT_REF_MSG>();
    (void)mpRecordType<MIGRATE_MSG>();
    (void)mpRecordType<EXEC_ID_REF>();
    (void)mpRecordType<SYNC_START_MSG>();
    (void)mpRecordType<DOMAIN_MSG>();
    (void)mpRecordType<DOMAIN_EVENT>();
    (void)mpRecordType<HOST_REQ>();
    (void)mpRecordType<CLIENT_ONLINE_STATE>();
    (void)mpRecordType<MIGRATION_STATE>();
    (void)DomainKeys();
}

const dsDATA_TYPE& mpEventDomainRecordType(int i)
{
    switch (i) {
    case 0: return mpRecordType<CLIENT_REF_MSG>();
    case 1: return mpRecordType<MIGRATE_MSG>();
    case 2: return mpRecordType<EXEC_ID_REF>();
    case 3: return mpRecordType<SYNC_START_MSG>();
    case 4: return mpRecordType<DOMAIN_MSG>();
    case 5: return mpRecordType<DOMAIN_EVENT>();
    case 6: return mpRecordType<HOST_REQ>();
    case 7: return mpRecordType<CLIENT_ONLINE_STATE>();
    // Serves index 8, and also whatever lies outside 0 to 8, so a caller looping past
    // kEventDomainRecordCount gets this type again rather than an error.
    default: return mpRecordType<MIGRATION_STATE>();
    }
}
