/*
 * Turns animation commands and the host's layer time into small byte records and back, and applies
 * what arrives. A command goes from propAnimMngSendCommand through the sync interface to a
 * COMMAND_HANDLER, which checks the fields and calls the matching Local operation. Phase time goes
 * from the node's SendUpdate to the UPDATE_HANDLER and on through propAnimMngApplyPhaseUpdate to
 * Correct, whose last times and wrap count carry over between updates. Writer and reader of a
 * record must agree on offsets and size, since the readers test the bytes for presence and size
 * alone.
 */
#include "engine/anim/prop_anim_sync.h"

#include <cmath>
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/prop_anim_mng.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/obj/m3d_anim_range.h"

namespace {

// The host's time is taken as this far ahead (one frame at 30 per second).
constexpr float kLead = 0.033333335f;
// A difference of 0.2 s moves the factor by 1: a local time 0.2 s ahead of the led host time gives
// 0, one 0.8 s behind it reaches the limit of 5.
constexpr float kGain = 5.0f;
constexpr float kMaxFactor = 5.0f;

uint32_t Swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// memcpy lets the field start at any address; a cast to a word pointer would need alignment the
// byte buffers do not promise.
void Put(uint8_t* out, uint32_t word, bool swap)
{
    const uint32_t w = swap ? Swap32(word) : word;
    std::memcpy(out, &w, 4);
}

uint32_t Take(const uint8_t* in, bool swap)
{
    uint32_t w = 0;
    std::memcpy(&w, in, 4);
    return swap ? Swap32(w) : w;
}

// Copies the representation, not the value: 1.0f becomes 0x3F800000, where a cast would give 1 and
// lose every fraction.
uint32_t Bits(float f)
{
    uint32_t w = 0;
    std::memcpy(&w, &f, 4);
    return w;
}

float FromBits(uint32_t w)
{
    float f = 0.0f;
    std::memcpy(&f, &w, 4);
    return f;
}

// With 3 animations the indices -2 to 2 pass. Without a set every index fails, the negative ones
// included.
bool IsValidIndex(const propANIM_MNG& property, int32_t index)
{
    const objBODY_SET* set = property.GetManager();
    return index >= -2 && set && index < set->GetAnimationCount();
}

// A received command: checked, then the property's local effect.
class COMMAND_HANDLER final : public mpMSG_HANDLER {
public:
    // The message index picks the effect in Handle, so one class serves the four commands.
    explicit COMMAND_HANDLER(int32_t index) : m_index(index) {}
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* target = static_cast<propANIM_MNG*>(iface.FindTarget(payload));
        MP_ANIM_CMD_REC rec;
        // An empty record becomes null, which the reader refuses, so Data is not asked of an empty
        // payload.
        const uint8_t* bytes = payload.record.IsEmpty() ? nullptr : payload.record.Data();
        if (!target || !animReadCmdRec(bytes, uint32_t(payload.record.Count()), false, rec))
            return;
        // All fields are checked for every command, also those its effect does not use: a stop
        // with a NaN time is dropped too. The playback type is still a plain integer off the wire,
        // hence the range test.
        if (!IsValidIndex(*target, rec.animIndex) || !std::isfinite(rec.time) || rec.playback < animPLAYBACK_NONE ||
            rec.playback > animPLAYBACK_MANUAL)
            return;
        const objBODY_KEY key = objBODY_KEY::FromIndex(rec.animIndex);
        switch (m_index) {
        case animMP_START_ANIM: target->PlayLocal(key, rec.time, rec.playback); break;
        case animMP_STOP_ANIM: target->StopLocal(rec.animIndex); break;
        case animMP_PAUSE_ANIM: target->PauseLocal(key); break;
        // Resume is the remaining case, as RegisterMessages builds handlers for four indices only.
        // A fifth command needs its own case or it would resume.
        default: target->ResumeLocal(key, rec.playback); break;
        }
    }

private:
    int32_t m_index;
};

// A received phase update: only the host's counts.
class UPDATE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        auto* target = static_cast<propANIM_MNG*>(iface.FindTarget(payload));
        MP_ANIM_UPDATE_REC rec;
        const uint8_t* bytes = payload.record.IsEmpty() ? nullptr : payload.record.Data();
        if (!target || !animReadUpdateRec(bytes, uint32_t(payload.record.Count()), false, rec))
            return;
        // A negative host id is refused before the comparison, so a sender with the same negative
        // number cannot match it.
        const int32_t host = mpENTITY_MAP::Get().GetHostClientId();
        if (host < 0 || sender != host || !std::isfinite(rec.phaseTime))
            return;
        propAnimMngApplyPhaseUpdate(*target, rec.phaseTime);
    }
};

class ANIM_SYNC_INTERFACE final : public mpSYNC_INTERFACE {
public:
    ANIM_SYNC_INTERFACE() : mpSYNC_INTERFACE("propANIM_MNG") {}

    uint64_t GetActiveClientMask() override { return mpENTITY_MAP::Get().GetJoinedClientMask(); }
    bool IsClientActive(int32_t client) override
    {
        return (mpENTITY_MAP::Get().GetJoinedClientMask() & mpClientBit(client)) != 0;
    }
    // Without an identity nothing could find the entity: held back.
    bool SkipSend(void* object) override { return mpIsSendHeld(static_cast<propANIM_MNG*>(object)->GetOwner()); }
    // The object must have been passed as a propANIM_MNG*, as both senders do, because the cast
    // from void* checks nothing.
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        return mpPrepareActorPayload(static_cast<propANIM_MNG*>(object)->GetOwner(), payload);
    }
    void* FindTarget(const mpPAYLOAD& payload) override
    {
        // The cast yields null for a property of another type, which the handlers test. The result
        // has to leave here as a propANIM_MNG*, since they cast the void* straight back to that
        // type.
        return dynamic_cast<propANIM_MNG*>(mpFindContextTarget(payload, propANIM_MNG_DESC::s_classMask));
    }
    mpCONTEXT_TYPE GetContextType(int variant) override
    {
        return variant == 1 ? mpCONTEXT_TYPE::EXTENDED : mpCONTEXT_TYPE::UID;
    }
    void RegisterMessages() override
    {
        // Static, so the handlers outlive this call: the registration receives their addresses.
        static COMMAND_HANDLER start(animMP_START_ANIM);
        static COMMAND_HANDLER stop(animMP_STOP_ANIM);
        static COMMAND_HANDLER pause(animMP_PAUSE_ANIM);
        static COMMAND_HANDLER resume(animMP_RESUME_ANIM);
        static UPDATE_HANDLER update;
        RegisterMessage(animMP_START_ANIM, 2, &start, 2, "MP_START_ANIM");
        RegisterMessage(animMP_STOP_ANIM, 2, &stop, 2, "MP_STOP_ANIM");
        RegisterMessage(animMP_PAUSE_ANIM, 2, &pause, 2, "MP_PAUSE_ANIM");
        RegisterMessage(animMP_RESUME_ANIM, 2, &resume, 2, "MP_RESUME_ANIM");
        RegisterMessage(animMP_UPDATE_ANIM, 3, &update, 2, "MP_UPDATE_ANIM");
    }
};

}   // namespace

void animWriteCmdRec(const MP_ANIM_CMD_REC& record, bool swap, uint8_t (&out)[animMP_CMD_REC_BYTES])
{
    // Layout: index at byte 0, time at 4, playback type at 8, 12 bytes together. animReadCmdRec
    // takes them from the same places.
    Put(out, uint32_t(record.animIndex), swap);
    Put(out + 4, Bits(record.time), swap);
    Put(out + 8, uint32_t(record.playback), false);
}

bool animReadCmdRec(const uint8_t* bytes, uint32_t size, bool swap, MP_ANIM_CMD_REC& out)
{
    // The size must match exactly, so the reads below stay inside the bytes. On false the output
    // record is left as it was.
    if (!bytes || size != animMP_CMD_REC_BYTES)
        return false;
    out.animIndex = int32_t(Take(bytes, swap));
    out.time = FromBits(Take(bytes + 4, swap));
    out.playback = int32_t(Take(bytes + 8, false));
    return true;
}

void animWriteUpdateRec(const MP_ANIM_UPDATE_REC& record, bool swap, uint8_t (&out)[animMP_UPDATE_REC_BYTES])
{
    Put(out, Bits(record.phaseTime), swap);
}

bool animReadUpdateRec(const uint8_t* bytes, uint32_t size, bool swap, MP_ANIM_UPDATE_REC& out)
{
    if (!bytes || size != animMP_UPDATE_REC_BYTES)
        return false;
    out.phaseTime = FromBits(Take(bytes, swap));
    return true;
}

mpSYNC_INTERFACE& propAnimMngSyncInterface()
{
    static ANIM_SYNC_INTERFACE iface;
    return iface;
}

bool propAnimMngSendCommand(propANIM_MNG& property, int32_t index, const MP_ANIM_CMD_REC& record)
{
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    // The unsigned complement of 0 sets all 64 bits, one for every client the mask can name.
    const uint64_t mask = network.GetLocalClientId() < 0 ? mpClientBit(0) : ~uint64_t(0);
    uint8_t bytes[animMP_CMD_REC_BYTES];
    animWriteCmdRec(record, false, bytes);
    const mpTARGET target{propAnimMngSyncInterface().GetId(), &property};
    if (target.interfaceId < 0)
        return false;
    bool skipped = false;
    mpSendInterfaceRecord(mask, target, index, bytes, animMP_CMD_REC_BYTES, &skipped);
    return !skipped;
}

void propANIM_PHASE_SYNC::SendUpdate(int32_t client)
{
    iaIACTOR* owner = m_owner.GetOwner();
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    if (!mpFindSyncableEntity(owner) || !network.IsHost() || !GetSyncRecord())
        return;
    const objBODY_SET* set = m_owner.GetManager();
    const objBODY_KEY key = set ? set->GetPartKey(0) : objBODY_KEY{-1, -1};
    // A client without a bit would give an empty mask, so nothing is built for it.
    if (key.index == -1 || !set->FindPart(key) || mpClientBit(client) == 0)
        return;
    uint8_t bytes[animMP_UPDATE_REC_BYTES];
    animWriteUpdateRec(MP_ANIM_UPDATE_REC{set->GetPartTime(0)}, false, bytes);
    const mpTARGET target{propAnimMngSyncInterface().GetId(), &m_owner};
    if (target.interfaceId >= 0)
        mpSendInterfaceRecord(mpClientBit(client), target, animMP_UPDATE_ANIM, bytes, animMP_UPDATE_REC_BYTES);
}

mpSYNC_RECORD* propANIM_PHASE_SYNC::GetSyncRecord()
{
    iaIACTOR* owner = m_owner.GetOwner();
    // An owner without a syncable entity has no record here, even where its commands can go out
    // through another identity.
    if (!mpFindSyncableEntity(owner))
        return nullptr;
    return mpENTITY_MAP::Get().FindByEntity(dynamic_cast<entENTITY*>(owner));
}

mpSYNC_INTERFACE* propANIM_PHASE_SYNC::GetInterface()
{
    return mpFindSyncableEntity(m_owner.GetOwner()) ? &propAnimMngSyncInterface() : nullptr;
}

float propANIM_PHASE_SYNC::Correct(float hostTime, float localTime, float cycle)
{
    // Any step backwards counts as a wrap, a restart included. The last times start at 0, so a
    // first update with times of 0 or more counts none.
    if (m_lastHost > hostTime)
        ++m_wrapCount;
    if (m_lastLocal > localTime)
        --m_wrapCount;
    // The limited count is what is stored, so repeated backward steps on one side never build up
    // more than one cycle of offset.
    m_wrapCount = m_wrapCount < -1 ? -1 : (m_wrapCount > 1 ? 1 : m_wrapCount);
    const float factor = (hostTime + kLead - localTime + float(m_wrapCount) * cycle) * kGain + 1.0f;
    m_lastHost = hostTime;
    m_lastLocal = localTime;
    return factor < 0.0f ? 0.0f : (factor > kMaxFactor ? kMaxFactor : factor);
}

void propAnimMngApplyPhaseUpdate(propANIM_MNG& property, float hostTime)
{
    propANIM_PHASE_SYNC* node = property.GetPhaseSync();
    const objBODY_SET* set = property.GetManager();
    if (!node || !set)
        return;
    // Same part 0 as the sender reads in SendUpdate; its duration serves as the cycle length. With
    // nothing playing there the phase factor stays unchanged.
    const objBODY_KEY key = set->GetPartKey(0);
    const m3dANIM_RANGE* range = key.index != -1 ? set->FindPart(key) : nullptr;
    if (!range)
        return;
    property.SetPhaseFactor(node->Correct(hostTime, set->GetPartTime(0), range->duration));
}
