#include "engine/mp/mp_sync_state.h"

#include "engine/ds/ds_vector.h"

namespace {

constexpr uint32_t kCountBits = 16;
constexpr uint32_t kLengthBits = 16;
constexpr uint32_t kMaxStateBytes = 1024;

uint64_t BitsLeft(const ds::BIT_STREAM& stream)
{
    const uint64_t total = uint64_t(stream.GetCapacity()) * 8;
    return total > stream.GetBitPos() ? total - stream.GetBitPos() : 0;
}

}   // namespace

mpSYNC_STATE::~mpSYNC_STATE()
{
    if (m_network && netId != mpENTITY_ID_NONE && m_network->FindByUid(netId) == this)
        m_network->Release(netId);
}

bool mpSYNC_STATE::Register(const char* name)
{
    mpENTITY_MAP& network = mpENTITY_MAP::Get();
    const int32_t restoring = network.GetRestoringId();
    netId = restoring != mpENTITY_ID_NONE ? restoring : network.MakeNamedId(name);
    if (!network.Register(this)) {
        netId = mpENTITY_ID_NONE;
        return false;
    }
    m_network = &network;
    m_bits &= ~mpSYNC_STATE_UNREGISTERED;
    m_released = false;
    return true;
}

void mpSYNC_STATE::Unregister()
{
    if (m_bits & mpSYNC_STATE_UNREGISTERED)
        return;
    if (m_network && netId != mpENTITY_ID_NONE && m_network->FindByUid(netId) == this)
        m_network->Release(netId);
    m_bits |= mpSYNC_STATE_UNREGISTERED;
    m_released = true;
}

void mpSYNC_STATE::ReleaseId()
{
    if (m_network && netId != mpENTITY_ID_NONE && m_network->FindByUid(netId) == this)
        m_network->Release(netId);
    netId = mpENTITY_ID_NONE;
    m_released = true;
}

bool mpSYNC_STATE::Serialize(ds::BIT_STREAM&) { return false; }
void mpSYNC_STATE::Deserialize(ds::BIT_STREAM&) {}
bool mpSYNC_STATE::IsReplicated() const { return false; }

int32_t mpWriteWorldState(ds::BIT_STREAM& stream)
{
    dsVECTOR<mpSYNC_RECORD*> records;
    mpENTITY_MAP::Get().GetRecords(records);
    dsVECTOR<mpSYNC_STATE*> states;
    for (mpSYNC_RECORD* record : records)
        if (record->state && record->state->IsReplicated())
            states.Push(record->state);
    stream.Write(uint32_t(states.Count()), kCountBits);
    for (mpSYNC_STATE* state : states) {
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
