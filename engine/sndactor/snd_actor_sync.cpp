// The actors' co-op sound messages (snd_actor_sync.h).
#include "engine/sndactor/snd_actor_sync.h"

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/ds/ds_strid.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/mp_ssl_sync_object.h"
#include "engine/sound/snd_actor_msg.h"

// ---- the record

MP_SHOW_MSG_REC MP_SHOW_MSG_REC::FromActor(iaIACTOR* actor)
{
    MP_SHOW_MSG_REC record;
    if (!actor)
        return record;
    // An actor that is no entity, or an entity without a sync record, keeps uid -1 and is found by
    // name.
    if (auto* entity = dynamic_cast<entENTITY*>(actor))
        if (const mpSYNC_RECORD* sync = mpENTITY_MAP::Get().FindByEntity(entity))
            record.uid = sync->netId;
    record.entName = actor->GetName();
    return record;
}

iaIACTOR* MP_SHOW_MSG_REC::FindActor(const MP_SHOW_MSG_REC& record)
{
    // An unknown id gives null without trying the name: a record sent with an id carries no name
    // over the wire.
    if (record.uid != -1) {
        const mpSYNC_RECORD* sync = mpENTITY_MAP::Get().FindByUid(record.uid);
        return sync ? sync->entity : nullptr;
    }
    iaIACTOR_ITERATOR it;
    for (it.Start(); it.Get(); it.Next())
        if (it.Get()->GetName() == record.entName)
            return it.Get();
    return nullptr;
}

// ---- the interface

namespace {

// The record from the payload's bytes, then the message's work.
class SHOW_MSG_HANDLER final : public mpMSG_HANDLER {
public:
    // The index given here is what Receive switches on, so one class serves all three messages.
    explicit SHOW_MSG_HANDLER(int32_t message) : m_message(message) {}
    void Handle(mpSYNC_INTERFACE&, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        if (payload.record.Count() == 0)
            return;
        ds::BIT_STREAM reader(payload.record.Data(), uint32_t(payload.record.Count()));
        MP_SHOW_MSG_REC record;
        // A record that fails to read may be half filled, so it never reaches Receive.
        if (record.Read(reader))
            iaIACTOR_SYNC::Receive(m_message, record);
    }

private:
    int32_t m_message;
};

class ACTOR_SYNC_INTERFACE final : public mpSTATIC_SYNC_INTERFACE {
public:
    ACTOR_SYNC_INTERFACE() : mpSTATIC_SYNC_INTERFACE("iaIACTOR_SYNC") {}
    uint64_t GetActiveClientMask() override { return mpENTITY_MAP::Get().GetClientMask(); }
    bool IsClientActive(int32_t client) override
    {
        // Tests the joined-client mask, not the one GetActiveClientMask returns, so the two need
        // not agree about a client.
        return (mpENTITY_MAP::Get().GetJoinedClientMask() & mpClientBit(client)) != 0;
    }
    void RegisterMessages() override
    {
        // Static, because the registration is given their addresses and they must outlive this
        // call.
        static SHOW_MSG_HANDLER show(iaIACTOR_SYNC::MP_SHOW_MSG);
        static SHOW_MSG_HANDLER play(iaIACTOR_SYNC::MP_PLAY_SOUND);
        static SHOW_MSG_HANDLER mute(iaIACTOR_SYNC::MP_MUTE_SOUND);
        RegisterMessage(iaIACTOR_SYNC::MP_SHOW_MSG, 2, &show, 1, "MP_SHOW_MSG");
        RegisterMessage(iaIACTOR_SYNC::MP_PLAY_SOUND, 2, &play, 1, "MP_PLAY_SOUND");
        RegisterMessage(iaIACTOR_SYNC::MP_MUTE_SOUND, 2, &mute, 1, "MP_MUTE_SOUND");
    }
};

// The actors' sender (engine/sound's hook).
void SendFromActor(void* actor, int32_t message, bool includeSelf, const sndACTOR_MSG& msg)
{
    // A cast from void* adjusts nothing, so the caller must pass a pointer that was already an
    // iaIACTOR*, not one to a derived class.
    MP_SHOW_MSG_REC record = MP_SHOW_MSG_REC::FromActor(static_cast<iaIACTOR*>(actor));
    record.str = msg.str;
    record.time = msg.time;
    record.usage = msg.usage;
    record.volume = msg.volume;
    record.isNeed2FillParamsByProperties = msg.fill;
    record.showSubs = msg.showSubs;
    iaIACTOR_SYNC::SendToAll(includeSelf, message, record);
}

}   // namespace

mpSYNC_INTERFACE& iaIACTOR_SYNC::Instance()
{
    static ACTOR_SYNC_INTERFACE iface;
    // Set on each call with the same function; the first call is what connects the actors' sound
    // operations to this interface.
    sndSetActorSend(&SendFromActor);
    return iface;
}

// Registers nothing itself: it reads the id, building the interface and installing the sender if
// this is the first use.
int32_t iaIACTOR_SYNC::Register() { return Instance().GetId(); }

void iaIACTOR_SYNC::Send(uint64_t mask, int32_t message, const MP_SHOW_MSG_REC& record)
{
    const int32_t id = Register();
    // An id alone does not prove that the current dispatcher holds this interface under it, hence
    // the comparison with the instance.
    if (mask == 0 || id < 0 || mpDISPATCHER::Instance().GetInterface(id) != &Instance())
        return;
    ds::BIT_STREAM stream(mpPAYLOAD_MAX_RECORD + 16);
    record.Write(stream);
    // A record too large for the stream is dropped whole, not sent cut short.
    if (stream.IsOverflow())
        return;
    mpSendInterfaceRecord(mask, mpTARGET{id, nullptr}, message, stream.GetData(), stream.GetByteSize());
}

void iaIACTOR_SYNC::SendToAll(bool includeSelf, int32_t message, const MP_SHOW_MSG_REC& record)
{
    // When no client is left to address and the mask is 0, Send returns before writing anything.
    Send(mpScriptEventMask(includeSelf ? mpSSL_TARGET_ALL : mpSSL_TARGET_OTHERS), message, record);
}

void iaIACTOR_SYNC::Receive(int32_t message, const MP_SHOW_MSG_REC& record)
{
    iaIACTOR* actor = MP_SHOW_MSG_REC::FindActor(record);
    if (!actor)
        return;
    const dsSTRID id(record.str.CStr());
    switch (message) {
    case MP_SHOW_MSG:
        iaIACTOR::ShowMsgLocal(actor, id, record.usage.CStr(), record.isNeed2FillParamsByProperties, record.showSubs);
        break;
    case MP_PLAY_SOUND: {
        sndPLAY_PARAMS params;
        // Decibels to a linear factor, 0.05 being 1/20: 0 gives 1, -20 gives 0.1 and 20 gives 10.
        // The default volume of 0 therefore plays unchanged.
        params.volume = std::pow(10.0f, record.volume * 0.05f);
        actor->PlaySoundEx(id, &params, record.usage.CStr(), record.isNeed2FillParamsByProperties);
        break;
    }
    case MP_MUTE_SOUND: actor->StopSound(id); break;
    // An index outside the three messages is ignored.
    default: break;
    }
}
