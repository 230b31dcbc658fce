/*
 * Turns state-machine changes and running values into bit streams and back. A change starts in
 * fsmRaiseChange, which passes a state's record to its parent; running values come from
 * fsmCollectUpdate. Writing nests: a level puts down its own leading bits, then the record below
 * goes on in the same stream. Reading walks the same levels through the reader's own states, which
 * supply the counts and the empty records. The stream carries no lengths or type tags, so both
 * sides need matching states, and each Write must keep the bit order of its Read.
 */
#include "engine/fsm/fsm_sync.h"

#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/fsm_container.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_holder.h"
#include "engine/fsm/fsm_machine.h"

namespace {

// Change counters run 0..6 and go in 3 bits.
constexpr uint32_t kCounterMax = 7;

// "No state": all ones of the width of an index ranged over 0..count, which
// a reader sees as beyond its states.
void WriteIndex(ds::BIT_STREAM& stream, int index, int count)
{
    // With count 7 the width is 3 bits, so "none" goes out as (1 << 3) - 1 = 7, and the reader's
    // test `value >= count` tells it from the indices 0..6. An index out of range is sent as
    // "none" too, not clamped.
    const uint32_t bits = ds::RangedBitCount(uint32_t(count));
    if (index < 0 || index >= count)
        stream.Write((1u << bits) - 1, bits);
    else
        stream.WriteRanged(uint32_t(index), uint32_t(count));
}

// Counters 0..6 leave the 3-bit pattern 7 unused, so reading a 7 means the bits hold no counter,
// and the record fails. `counter` changes only on success.
bool ReadCounter(ds::BIT_STREAM& stream, int& counter)
{
    uint32_t value = 0;
    if (!stream.ReadRanged(value, kCounterMax) || value >= kCounterMax)
        return false;
    counter = int(value);
    return true;
}

// Leaves `flag` as it was when the bit cannot be read, so callers must test the result before
// using it.
bool ReadFlag(ds::BIT_STREAM& stream, bool& flag)
{
    uint32_t bit = 0;
    if (!stream.Read(bit, 1))
        return false;
    flag = bit != 0;
    return true;
}

}   // namespace

fsmSYNC_RECORD::~fsmSYNC_RECORD() = default;

// A getter builds its id on the first call and returns the same object afterwards, so the
// reference stays valid and no id depends on the order in which globals are initialised.
#define TVX_SYNC_EVENT_ID(GETTER, NAME)                                                                                \
    const fsmKEPT_EVENT_ID& GETTER()                                                                                   \
    {                                                                                                                  \
        static const fsmKEPT_EVENT_ID id(fsmJoinEventId("sync", NAME));                                                \
        return id;                                                                                                     \
    }
TVX_SYNC_EVENT_ID(fsmGetChangeApplyEventId, "change_apply")
TVX_SYNC_EVENT_ID(fsmGetChangeApplyOfflineEventId, "change_apply_offline")
TVX_SYNC_EVENT_ID(fsmGetSyncUpdateEventId, "update")
TVX_SYNC_EVENT_ID(fsmGetChangeActivateEventId, "change_activate")
TVX_SYNC_EVENT_ID(fsmGetChangeActivateFsmEventId, "change_activate_fsm")
TVX_SYNC_EVENT_ID(fsmGetServerStartEventId, "server_start")
TVX_SYNC_EVENT_ID(fsmGetServerStopEventId, "server_stop")
TVX_SYNC_EVENT_ID(fsmGetClientStartEventId, "client_start")
TVX_SYNC_EVENT_ID(fsmGetClientStopEventId, "client_stop")
#undef TVX_SYNC_EVENT_ID

void fsmRaiseChange(fsmSTATE_BASE& state, std::unique_ptr<fsmSYNC_RECORD> record, uint8_t flag)
{
    // A state without a parent has nobody to tell: its change ends here and the record is
    // destroyed with the argument.
    fsmSTATE* parent = state.GetParent();
    if (!parent || !record)
        return;
    fsmCHANGE_NOTICE notice;
    notice.flag = flag;
    notice.index = state.GetIndex();
    // From here the notice owns the record. A handler that wants it must move it out, because
    // whatever is left is destroyed when this function returns.
    notice.record = std::move(record);
    parent->RunEventHandlers(fsmGetChangeActivateEventId(), &notice);
}

std::unique_ptr<fsmSYNC_RECORD> fsmCollectUpdate(fsmSTATE& state)
{
    fsmUPDATE_COLLECTION collection;
    // The qualified call runs fsmSTATE's own Query even when the class of `state` overrides it.
    // The answer need not be checked: with no answer the record simply stays null.
    state.fsmSTATE::Query(fsmQueryTypeNumber<fsmUPDATE_COLLECTION>(), &collection);
    return std::move(collection.record);
}

bool fsmSkipsSync(fsmSTATE& state)
{
    fsmSKIP_SYNC query;
    state.Ask(query);
    return query.skip;
}

// --- container records ------------------------------------------------------------------

void fsmCONTAINER_CHANGE_REC::Write(ds::BIT_STREAM& stream) const
{
    WriteIndex(stream, index, count);
    if (child)
        child->Write(stream);
}

bool fsmCONTAINER_CHANGE_REC::Read(ds::BIT_STREAM& stream, fsmSTATE& owner)
{
    auto* container = dynamic_cast<fsmCONTAINER*>(&owner);
    if (!container)
        return false;
    uint32_t value = 0;
    const int children = container->ChildCount();
    // A container change has no valid "none". With 7 children, the 7 that WriteIndex sends for an
    // index out of range is refused here, and a container without children refuses every value.
    if (!stream.ReadRanged(value, uint32_t(children)) || value >= uint32_t(children))
        return false;
    index = int(value);
    count = children;
    fsmSTATE_BASE* state = container->GetChild(index);
    // A child that makes no change record adds no bits, matching the null `child` in Write; the
    // change is then the index alone. On failure the fields may be half filled, so the record must
    // be dropped.
    child = state->CreateChangeRecord();
    if (child && !child->Read(stream, *state))
        return false;
    return !stream.IsOverflow();
}

void fsmCONTAINER_UPDATE_REC::Write(ds::BIT_STREAM& stream) const
{
    for (const ENTRY& entry : entries)
        if (entry.record)
            entry.record->Write(stream);
}

bool fsmCONTAINER_UPDATE_REC::Read(ds::BIT_STREAM& stream, fsmSTATE& owner)
{
    auto* container = dynamic_cast<fsmCONTAINER*>(&owner);
    if (!container)
        return false;
    entries.clear();
    for (int i = 0; i < container->ChildCount(); ++i) {
        fsmSTATE_BASE* state = container->GetChild(i);
        // If children 0 and 2 make records and child 1 does not, the stream holds two records back
        // to back and the entries get the indices 0 and 2. A writer that left out child 0 would
        // have child 2's bits read as child 0's.
        std::unique_ptr<fsmSYNC_RECORD> record = state->CreateUpdateRecord();
        if (!record)
            continue;
        if (!record->Read(stream, *state))
            return false;
        entries.push_back(ENTRY{i, std::move(record)});
    }
    return !stream.IsOverflow();
}

// --- holder records ---------------------------------------------------------------------

void fsmHOLDER_CHANGE_REC::Write(ds::BIT_STREAM& stream) const
{
    // The bit must come first because it selects the form: a nested machine is the only one of its
    // holder and needs no index, while a child does.
    stream.Write(fromMachine ? 1 : 0, 1);
    if (!fromMachine)
        fsmCONTAINER_CHANGE_REC::Write(stream);
    else if (child)
        child->Write(stream);
}

bool fsmHOLDER_CHANGE_REC::Read(ds::BIT_STREAM& stream, fsmSTATE& owner)
{
    auto* holder = dynamic_cast<fsmHOLDER*>(&owner);
    if (!holder || !ReadFlag(stream, fromMachine))
        return false;
    if (!fromMachine)
        return fsmCONTAINER_CHANGE_REC::Read(stream, owner);
    fsmMACHINE* machine = holder->GetMachine();
    if (!machine)
        return false;
    child = machine->CreateChangeRecord();
    return child->Read(stream, *machine) && !stream.IsOverflow();
}

void fsmHOLDER_UPDATE_REC::Write(ds::BIT_STREAM& stream) const
{
    stream.Write(machine ? 1 : 0, 1);
    if (machine)
        machine->Write(stream);
    stream.Write(children ? 1 : 0, 1);
    if (children)
        children->Write(stream);
}

bool fsmHOLDER_UPDATE_REC::Read(ds::BIT_STREAM& stream, fsmSTATE& owner)
{
    auto* holder = dynamic_cast<fsmHOLDER*>(&owner);
    bool present = false;
    if (!holder || !ReadFlag(stream, present))
        return false;
    // Both parts are cleared before their bits are acted on, so an absent part ends up null even
    // when the record was filled before.
    machine.reset();
    if (present) {
        fsmMACHINE* nested = holder->GetMachine();
        if (!nested)
            return false;
        machine = nested->CreateUpdateRecord();
        if (!machine->Read(stream, *nested))
            return false;
    }
    if (!ReadFlag(stream, present))
        return false;
    children.reset();
    if (present) {
        children = std::make_unique<fsmCONTAINER_UPDATE_REC>();
        // The holder itself is the owner here, since the children are its own; the nested Read
        // casts it to fsmCONTAINER again.
        if (!children->Read(stream, owner))
            return false;
    }
    return !stream.IsOverflow();
}

// --- machine records --------------------------------------------------------------------

void fsmSYNC_CHANGE_REC::Write(ds::BIT_STREAM& stream) const
{
    stream.WriteRanged(uint32_t(counter), kCounterMax);
    WriteIndex(stream, stateIndex, stateCount);
    // The payload needs its own bit because a change to a state with no record of its own, or to
    // no state, is still a valid change.
    stream.Write(payload ? 1 : 0, 1);
    if (payload)
        payload->Write(stream);
}

bool fsmSYNC_CHANGE_REC::Read(ds::BIT_STREAM& stream, fsmSTATE& owner)
{
    auto* machine = dynamic_cast<fsmMACHINE*>(&owner);
    if (!machine || !ReadCounter(stream, counter))
        return false;
    // The reader's own count sets the width of the index. A writer with 8 states uses at least 4
    // bits where a reader with 7 takes 3, and all later bits would be misread.
    stateCount = machine->StateCount();
    uint32_t value = 0;
    bool present = false;
    if (!stream.ReadRanged(value, uint32_t(stateCount)) || !ReadFlag(stream, present))
        return false;
    payload.reset();
    fsmSTATE_BASE* state = value < uint32_t(stateCount) ? machine->GetState(int(value)) : nullptr;
    // With 7 states, a value of 3 stays 3 and a 7 becomes -1, meaning that the machine went to no
    // state.
    stateIndex = value < uint32_t(stateCount) ? int(value) : -1;
    if (!present)
        return !stream.IsOverflow();
    // A payload for no state, or for a state that cannot read one, puts
    // the rest of the stream out of reach.
    if (!state)
        return false;
    payload = state->CreateChangeRecord();
    return payload && payload->Read(stream, *state) && !stream.IsOverflow();
}

void fsmSYNC_STATE_REC::Write(ds::BIT_STREAM& stream) const
{
    stream.WriteRanged(uint32_t(counter), kCounterMax);
    // The index doubles as the presence mark, so no separate bit is sent; the counter still goes
    // out without a payload.
    WriteIndex(stream, payload ? stateIndex : -1, stateCount);
    // An index out of range has just gone out as "none", after which the reader stops, so the
    // payload must be held back as well.
    if (payload && stateIndex >= 0 && stateIndex < stateCount)
        payload->Write(stream);
}

bool fsmSYNC_STATE_REC::Read(ds::BIT_STREAM& stream, fsmSTATE& owner)
{
    auto* machine = dynamic_cast<fsmMACHINE*>(&owner);
    if (!machine || !ReadCounter(stream, counter))
        return false;
    stateCount = machine->StateCount();
    uint32_t value = 0;
    if (!stream.ReadRanged(value, uint32_t(stateCount)))
        return false;
    payload.reset();
    if (value >= uint32_t(stateCount)) {
        stateIndex = -1;   // no state: nothing follows
        return !stream.IsOverflow();
    }
    stateIndex = int(value);
    fsmSTATE_BASE* state = machine->GetState(stateIndex);
    // A valid index promises a payload, so a state that makes no update record fails the whole
    // read.
    payload = state ? state->CreateUpdateRecord() : nullptr;
    return payload && payload->Read(stream, *state) && !stream.IsOverflow();
}
