/*
 * Ties an object's life to the network manager's map and copies replicated states to other
 * machines. Register obtains an id and remembers the manager; Unregister, Detach, ReleaseId and
 * the destructor each end that tie in their own way, with the id, bits and marks showing what has
 * already been done. mpWriteWorldState stores each replicated state as id, bit length and form,
 * and mpReadWorldState walks the same layout.
 */
#include "engine/mp/mp_sync_state.h"

#include "engine/ds/ds_vector.h"

namespace {

// Writer and reader must agree on these widths. Sixteen bits hold at most 65535: states in the
// count, bits in a form's length.
constexpr uint32_t kCountBits = 16;
constexpr uint32_t kLengthBits = 16;
constexpr uint32_t kMaxStateBytes = mpSNAPSHOT_BYTES;

uint64_t BitsLeft(const ds::BIT_STREAM& stream)
{
    // Widened before multiplying, so a large capacity cannot wrap. Ten bytes at bit 30 leave 80 -
    // 30 = 50; a position at or past the end leaves 0.
    const uint64_t total = uint64_t(stream.GetCapacity()) * 8;
    return total > stream.GetBitPos() ? total - stream.GetBitPos() : 0;
}

}   // namespace

mpSYNC_STATE::~mpSYNC_STATE()
{
    // The id may lead to another object by now, so it is released only while the map still answers
    // this one.
    if (m_network && netId != mpENTITY_ID_NONE && m_network->FindByUid(netId) == this)
        m_network->Release(netId);
}

bool mpSYNC_STATE::Register(const char* name)
{
    mpENTITY_MAP& network = mpENTITY_MAP::Get();
    m_unregistered = false;
    // Cleared before the manager answers, so a refused registration loses the bit too.
    m_bits &= ~mpSYNC_JUST_CREATED;
    const int32_t pending = network.GetRestoringId();
    if (pending != mpENTITY_ID_NONE) {
        if (!network.RegisterEntityWithId(this, name, pending)) {
            netId = mpENTITY_ID_NONE;
            return false;
        }
    } else {
        netId = network.RegisterNewEntity(name, this, GetRegistrationOption());
        if (netId == mpENTITY_ID_NONE)
            return false;
    }
    // Set only on success: for a state that never registered, Unregister returns at once and the
    // destructor releases nothing.
    m_network = &network;
    // A new registration starts a new life with the manager.
    m_bits &= ~(mpSYNC_TERM_CALLED | mpSYNC_KEPT);
    m_released = false;
    m_detached = false;
    return true;
}

void mpSYNC_STATE::Unregister(bool keep)
{
    if (!m_network)
        return;
    // The manager is told at most once per registration. Unregister(true) adds bits 0x4 and 0x8;
    // an Unregister(false) after it skips the manager but still marks the state released.
    if (!(m_bits & mpSYNC_TERM_CALLED) && !m_unregistered) {
        if (m_network->FindByUid(netId) == this) {
            if (keep)
                m_network->DetachObject(netId);
            else
                m_network->Unregister(netId);
        }
        m_bits |= mpSYNC_TERM_CALLED;
    }
    if (keep) {
        m_bits |= mpSYNC_KEPT;
    } else {
        m_unregistered = true;
        m_released = true;
    }
}

FARM_SEED* mpSYNC_STATE::Detach()
{
    if (netId == mpENTITY_ID_NONE)
        return nullptr;
    mpENTITY_MAP& network = m_network ? *m_network : mpENTITY_MAP::Get();
    FARM_SEED* seed = nullptr;
    if (mpENTITY_RECORD* record = network.FindRecord(netId)) {
        record->flags |= mpENTITY_REMOVED;
        // The record outlives the object: it must not lead to it.
        if (record->object == this)
            record->object = nullptr;
    }
    // The hook is given the id, so it has to run before the id is cleared.
    if (mpENTITY_MAP::GetFarmSeedHooks().detachSeed)
        seed = mpENTITY_MAP::GetFarmSeedHooks().detachSeed(netId);
    netId = mpENTITY_ID_NONE;
    m_detached = true;
    // Makes a later Unregister skip the manager.
    m_bits |= mpSYNC_TERM_CALLED;
    return seed;
}

void mpSYNC_STATE::ReleaseId()
{
    if (m_network && netId != mpENTITY_ID_NONE && m_network->FindByUid(netId) == this)
        m_network->Release(netId);
    netId = mpENTITY_ID_NONE;
    m_released = true;
}

bool mpSYNC_STATE::GetRegistrationOption() const { return false; }
void mpSYNC_STATE::OnWorldDestroy() { Unregister(); }
bool mpSYNC_STATE::FillReplicateInfo(dsDATA&) { return false; }
void mpSYNC_STATE::OnWorldHistory(mpWORLD_HISTORY, int32_t) {}

bool mpSYNC_STATE::Serialize(ds::BIT_STREAM&) { return false; }
void mpSYNC_STATE::Deserialize(ds::BIT_STREAM&) {}
bool mpSYNC_STATE::IsReplicated() const { return false; }

int32_t mpWriteWorldState(ds::BIT_STREAM& stream)
{
    dsVECTOR<mpSYNC_RECORD*> records;
    mpENTITY_MAP::Get().GetRecords(records);
    dsVECTOR<mpSYNC_STATE*> states;
    // Collected first because the count precedes the states in the stream.
    for (mpSYNC_RECORD* record : records)
        if (record->state && record->state->IsReplicated())
            states.Push(record->state);
    stream.Write(uint32_t(states.Count()), kCountBits);
    for (mpSYNC_STATE* state : states) {
        // Each form gets its own stream because its bit length must go out ahead of it.
        // Serialize's answer is not consulted: a state that writes nothing is sent with length 0.
        ds::BIT_STREAM form(kMaxStateBytes);
        form.SetByteSwap(stream.GetByteSwap());
        state->Serialize(form);
        mpWriteEntityId(stream, state->GetNetId());
        stream.Write(form.GetBitPos(), kLengthBits);
        stream.WriteStream(form);
    }
    return states.Count();
}

int32_t mpReadWorldState(ds::BIT_STREAM& stream)
{
    uint32_t count = 0;
    if (!stream.Read(count, kCountBits))
        return -1;
    int32_t applied = 0;
    mpENTITY_MAP& network = mpENTITY_MAP::Get();
    for (uint32_t i = 0; i < count; ++i) {
        int32_t id = mpENTITY_ID_NONE;
        uint32_t length = 0;
        // The length is checked before it is used: with 50 bits left, 51 ends the read with -1.
        // States applied before that stay applied.
        if (!mpReadEntityId(stream, id) || !stream.Read(length, kLengthBits) || length > BitsLeft(stream))
            return -1;
        const uint32_t end = stream.GetBitPos() + length;
        mpSYNC_RECORD* record = network.FindByUid(id);
        if (record && record->state && record->state->IsReplicated()) {
            record->state->Deserialize(stream);
            ++applied;
        }
        // The length decides where the next state starts, whatever the
        // state read.
        stream.SetBitPos(end);
    }
    return applied;
}
