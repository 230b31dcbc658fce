// The actor's sound operations (ia_actor.h): plays from the class's sound
// set through the actor's sound list; in online co-op on the host the
// script operations hand the play to the multiplayer layer instead
// (engine/sound/snd_actor_msg.h), whose receivers play it locally.
#include <cmath>
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/prop_container.h"
#include "engine/app/gs_frame.h"
#include "engine/sound/snd_actor_msg.h"

namespace {

float Linear(float decibels) { return std::pow(10.0f, decibels * 0.05f); }

const sndSOUND_SET* SetOf(const iaIACTOR* actor)
{
    const iactor* desc = actor->GetClassDesc();
    return desc ? desc->GetSounds().GetSet() : nullptr;
}

// The node of the path on the entity's instance (the instance's root for an
// empty path); false for an actor that is no entity or has no instance.
bool NodePosition(iaIACTOR* actor, const char* path, float out[3])
{
    auto* entity = dynamic_cast<entENTITY*>(actor);
    if (!entity || !entity->GetInstance())
        return false;
    gsOBJ_PATH where;
    m3dV position{0.0f, 0.0f, 0.0f};
    if (!where.SetByNodeName(entity->GetInstance(), path ? path : "") || !where.GetPosition(position))
        return false;
    out[0] = position.x;
    out[1] = position.y;
    out[2] = position.z;
    return true;
}

bool PlaceOf(void* owner, dsSTRID attachment, float out[3])
{
    return NodePosition(static_cast<iaIACTOR*>(owner), attachment.IsValid() ? attachment.GetStr() : "", out);
}

void NoSound(const sndPLAY_PARAMS& params)
{
    snd::NOTIFICATION notice;
    notice.kind = 2;
    for (int32_t i = 0; i < params.listenerCount && i < 2; ++i)
        if (params.listeners[i].callback)
            params.listeners[i].callback(&notice, params.listeners[i].user);
}

sndACTOR_MSG Message(const char* str, const char* usage, float volume, bool fill)
{
    sndACTOR_MSG msg;
    msg.str = dsSTRING(str ? str : "");
    msg.usage = dsSTRING(usage ? usage : "");
    msg.volume = volume;
    msg.fill = fill;
    return msg;
}

// Sends the message when a sender is installed; false when none is.
bool Send(iaIACTOR* actor, int32_t message, bool includeSelf, const sndACTOR_MSG& msg)
{
    sndACTOR_SEND send = sndGetActorSend();
    if (!send)
        return false;
    send(actor, message, includeSelf, msg);
    return true;
}

}   // namespace

// The properties' share of a play request: the listeners they attach to the
// sound (propBASE::CollectSoundCallbacks).
static void FillSoundParams(iaIACTOR* actor, dsSTRID id, sndPLAY_PARAMS* params)
{
    propCONTAINER* container = actor ? actor->GetContainer() : nullptr;
    if (!container || !params)
        return;
    propSOUND_CALLBACKS callbacks;
    callbacks.params = params;
    container->CollectSoundCallbacks(id, &callbacks);
}

sndSOUND_DESC* iaIACTOR::FindSoundDesc(dsSTRID id) const
{
    if (!id.IsValid())
        return nullptr;
    return sndSoundSet::GetDesc(SetOf(this), id);
}

sndSOUND_ENTRY* iaIACTOR::PlaySoundDesc(sndSOUND_DESC* desc, sndPLAY_PARAMS* params, dsSTRID attachment)
{
    return m_sound.PlayDesc(this, SetOf(this), desc, params, attachment, &PlaceOf);
}

sndSOUND_ENTRY* iaIACTOR::PlaySoundEx(dsSTRID id, sndPLAY_PARAMS* params, const char* path, bool fill)
{
    dsSTRID attachment;
    if (path && *path && NodePosition(this, path, params->position)) {
        params->flags |= sndPLAY_PARAMS::POSITION;
        attachment = dsSTRID(path);
    }
    if (fill)
        FillSoundParams(this, id, params);
    if (GetFlags() & iaFLAG_SOUND_BLOCK) {
        params->status = sndPLAY_PARAMS::REFUSED;
    } else {
        sndSOUND_DESC* desc = FindSoundDesc(id);
        sndSOUND_ENTRY* entry = PlaySoundDesc(desc, params, attachment);
        if (desc)
            desc->Release();
        if (entry)
            return entry;
    }
    NoSound(*params);
    return nullptr;
}

void iaIACTOR::StopSound(dsSTRID id)
{
    if (!id.IsValid() || m_sound.Count() == 0)
        return;
    const char* text = id.GetStr();
    const size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '*') {
        m_sound.StopByPrefix(text);
        return;
    }
    if (sndSOUND_DESC* desc = FindSoundDesc(id)) {
        m_sound.StopDesc(desc);
        desc->Release();
    }
}

void iaIACTOR::PlaySound(const char* sound, const char* object, float volume)
{
    if (iaSoundNeedsSync() && Send(this, sndMSG_PLAY_SOUND, true, Message(sound, object, volume, false)))
        return;
    sndPLAY_PARAMS params;
    params.volume = Linear(volume);
    PlaySoundEx(dsSTRID(sound ? sound : ""), &params, object, false);
}

void iaIACTOR::PlaySoundVolume(const char* sound, float volume)
{
    sndPLAY_PARAMS params;
    params.volume = Linear(volume);
    PlaySoundEx(dsSTRID(sound ? sound : ""), &params, "", false);
}

void iaIACTOR::PlaySoundByProp(const char* sound)
{
    if (iaSoundNeedsSync() && Send(this, sndMSG_PLAY_SOUND, true, Message(sound, "HEAD", 0.0f, true)))
        return;
    sndPLAY_PARAMS params;
    PlaySoundEx(dsSTRID(sound ? sound : ""), &params, "HEAD", true);
}

void iaIACTOR::MuteSound(const char* sound, const char*)
{
    if (iaSoundNeedsSync())
        Send(this, sndMSG_MUTE_SOUND, false, Message(sound, "", 0.0f, false));
    StopSound(dsSTRID(sound ? sound : ""));
}

void iaIACTOR::SetSndParams(const char* importance, const char* volume)
{
    SetSoundPriorityRange(dsSTRID(importance ? importance : ""), dsSTRID(volume ? volume : ""));
}

void iaIACTOR::SetSoundPriorityRange(dsSTRID low, dsSTRID high)
{
    const int32_t l = SoundPriorityFromName(low);
    const int32_t h = SoundPriorityFromName(high);
    if (l >= 0 && h >= 0)
        m_sound.SetPriorityRange(l, h);
}

void iaIACTOR::ShowMsg(const char* stringId, float time, const char* usage, bool fillParams, bool showSubs)
{
    sndACTOR_MSG msg = Message(stringId, usage, 0.0f, fillParams);
    msg.time = time;
    msg.showSubs = showSubs;
    if (iaSoundNeedsSync() && Send(this, sndMSG_SHOW, true, msg))
        return;
    ShowMsgLocal(this, dsSTRID(msg.str.CStr()), usage, fillParams, showSubs);
}

void iaIACTOR::ShowMsgLocal(iaIACTOR* actor, dsSTRID id, const char* usage, bool fill, bool showSubs)
{
    if (!actor)
        return;
    sndPLAY_PARAMS params;
    if (fill)
        FillSoundParams(actor, id, &params);
    if (showSubs && IsVoiceSoundId(id))
        params.AddListener(&SubtitleListener, nullptr);
    actor->PlaySoundEx(id, &params, usage, false);
}

int64_t iaIACTOR::PlaySoundAll(dsSTRID id, bool fill)
{
    Send(this, sndMSG_PLAY_SOUND, false, Message(id.IsValid() ? id.GetStr() : "", "", 0.0f, fill));
    sndPLAY_PARAMS params;
    if (fill)
        FillSoundParams(this, id, &params);
    if (GetFlags() & iaFLAG_SOUND_BLOCK)
        return 0;
    sndSOUND_DESC* desc = FindSoundDesc(id);
    sndSOUND_ENTRY* entry = PlaySoundDesc(desc, &params);
    if (desc)
        desc->Release();
    return entry ? 1 : 0;
}

float iaIACTOR::SoundTime(const char* sound)
{
    if (!snd::GetSystem())
        return 0.0f;
    sndSOUND_DESC* desc = FindSoundDesc(dsSTRID(sound ? sound : ""));
    if (!desc)
        return 0.0f;
    const float seconds = float(desc->GetLength()) * 0.001f;
    desc->Release();
    return seconds;
}

void iaIACTOR::OnFrameTime(int32_t milliseconds) { m_sound.Update(this, &PlaceOf, float(milliseconds) * 0.001f); }

void iaIACTOR::ClearSounds(iaIACTOR* actor)
{
    if (!actor)
        return;
    if (actor->m_pending)
        actor->m_sound.SetPriorityRange(-1, -1);
    actor->m_sound.Clear();
}

sndSOUND_ENTRY* iaIACTOR::FindSoundByEvent(dsSTRID event, sndSOUND_ENTRY* after)
{
    if (!event.IsValid())
        return nullptr;
    for (sndSOUND_ENTRY* e = after ? after->nextEntry : m_sound.GetHead(); e; e = e->nextEntry)
        if (e->desc && (e->desc->events[0] == event || e->desc->events[1] == event))
            return e;
    return nullptr;
}
