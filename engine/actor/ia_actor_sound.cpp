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
#include "engine/fio/fio_file.h"
#include "engine/os/os_crash.h"
#include "engine/sound/snd_actor_msg.h"

namespace {

// Turns decibels into an amplitude factor, since 20 dB is a factor of ten: 0 gives 1, -20 gives
// 10^-1 = 0.1, and -6 gives about 0.5.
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
    // Sound operations exist on every actor but only an entity has an instance with nodes, so the
    // type is tested at run time.
    auto* entity = dynamic_cast<entENTITY*>(actor);
    if (!entity || !entity->GetInstance())
        return false;
    gsOBJ_PATH where;
    m3dV position{0.0f, 0.0f, 0.0f};
    // out is written only after both the look-up and the position succeed, so on false the
    // caller's coordinates are as they were.
    if (!where.SetByNodeName(entity->GetInstance(), path ? path : "") || !where.GetPosition(position))
        return false;
    out[0] = position.x;
    out[1] = position.y;
    out[2] = position.z;
    return true;
}

// The place callback given to the sound list when a play starts and on each update. The owner must
// be the iaIACTOR pointer passed along with it, because the cast from void* checks nothing. An
// invalid attachment turns into the empty path, which means the instance's root.
bool PlaceOf(void* owner, dsSTRID attachment, float out[3])
{
    return NodePosition(static_cast<iaIACTOR*>(owner), attachment.IsValid() ? attachment.GetStr() : "", out);
}

// Tells the listeners of a request that no sound came of it, so that one waiting for a notice
// still gets it. At most two slots are read whatever listenerCount says, and a slot without a
// callback is passed over.
void NoSound(const sndPLAY_PARAMS& params)
{
    snd::NOTIFICATION notice;
    notice.kind = 2;
    for (int32_t i = 0; i < params.listenerCount && i < 2; ++i)
        if (params.listeners[i].callback)
            params.listeners[i].callback(&notice, params.listeners[i].user);
}

// Packs a request for the multiplayer layer, with null texts turned into empty ones. The volume
// travels as the caller gave it: PlaySound converts decibels with Linear only on its local path.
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
    // Callers that get false here go on to play the sound themselves, so a missing sender does not
    // silence the actor.
    sndACTOR_SEND send = sndGetActorSend();
    if (!send)
        return false;
    send(actor, message, includeSelf, msg);
    return true;
}

}   // namespace

void iaIACTOR::FillSoundParams(dsSTRID id, sndPLAY_PARAMS* params)
{
    // The properties' share of a play request: the volume and the listeners
    // they attach to the sound (propBASE::CollectSoundCallbacks).
    if (!params || !m_container)
        return;
    propSOUND_CALLBACKS callbacks;
    callbacks.params = params;
    m_container->CollectSoundCallbacks(id, &callbacks);
}

// A description that is found comes with a reference the caller has to Release, as each caller in
// these sound operations does. Null stands for an invalid id or a sound that was not found.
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

// The common path of the local plays: place, properties' share, block test, then the start. params
// must not be null and is changed on the way. A null result means nothing started and the
// listeners have already been told.
sndSOUND_ENTRY* iaIACTOR::PlaySoundEx(dsSTRID id, sndPLAY_PARAMS* params, const char* path, bool fill)
{
    dsSTRID attachment;
    // A path that does not resolve does not stop the play: the request then goes on without the
    // POSITION flag and without an attachment. On success the path is kept as the attachment, from
    // which PlaceOf can find the node again later.
    if (path && *path && NodePosition(this, path, params->position)) {
        params->flags |= sndPLAY_PARAMS::POSITION;
        attachment = dsSTRID(path);
    }
    // This has to come before the block test, because the properties may attach listeners here and
    // NoSound must reach them when the play is refused.
    if (fill)
        FillSoundParams(id, params);
    if (GetFlags() & iaFLAG_SOUND_BLOCK) {
        params->status = sndPLAY_PARAMS::REFUSED;
    } else {
        sndSOUND_DESC* desc = FindSoundDesc(id);
        // The description may be null here and is passed on as it is. Its reference is dropped
        // straight after the call, whether or not an entry was started.
        sndSOUND_ENTRY* entry = PlaySoundDesc(desc, params, attachment);
        if (desc)
            desc->Release();
        if (entry) {
            osDebugPrint(dsStrFormat("sound: %s plays %s\n", GetName().CStr(), id.GetStr()).CStr());
            return entry;
        }
    }
    // Reached both by a blocked actor and by a play that gave no entry.
    NoSound(*params);
    return nullptr;
}

void iaIACTOR::StopSound(dsSTRID id)
{
    if (!id.IsValid() || m_sound.Count() == 0)
        return;
    const char* text = id.GetStr();
    const size_t n = std::strlen(text);
    // A trailing star, as in "door_*", stops by prefix; the text is handed over with its star. The
    // length test keeps text[n - 1] from reading before an empty string.
    if (n > 0 && text[n - 1] == '*') {
        m_sound.StopByPrefix(text);
        return;
    }
    // Without a star the id is resolved first and the entries are stopped by description, so an id
    // missing from the class's set stops nothing.
    if (sndSOUND_DESC* desc = FindSoundDesc(id)) {
        m_sound.StopDesc(desc);
        desc->Release();
    }
}

void iaIACTOR::PlaySound(const char* sound, const char* object, float volume)
{
    // includeSelf is true, so this machine gets the message too; playing here as well would sound
    // twice, hence the return.
    if (iaSoundNeedsSync() && Send(this, sndMSG_PLAY_SOUND, true, Message(sound, object, volume, false)))
        return;
    sndPLAY_PARAMS params;
    params.volume = Linear(volume);
    PlaySoundEx(dsSTRID(sound ? sound : ""), &params, object, false);
}

// Plays on this machine alone: no message is made, even when sounds need synchronising.
void iaIACTOR::PlaySoundVolume(const char* sound, float volume)
{
    sndPLAY_PARAMS params;
    params.volume = Linear(volume);
    PlaySoundEx(dsSTRID(sound ? sound : ""), &params, "", false);
}

// Plays at the "HEAD" node with the volume and listeners of the actor's properties. An actor
// without that node still plays, only without a position.
void iaIACTOR::PlaySoundByProp(const char* sound)
{
    if (iaSoundNeedsSync() && Send(this, sndMSG_PLAY_SOUND, true, Message(sound, "HEAD", 0.0f, true)))
        return;
    sndPLAY_PARAMS params;
    PlaySoundEx(dsSTRID(sound ? sound : ""), &params, "HEAD", true);
}

// The second argument is not used. The message leaves this machine out, so the stop below runs
// whether or not anything was sent.
void iaIACTOR::MuteSound(const char* sound, const char*)
{
    if (iaSoundNeedsSync())
        Send(this, sndMSG_MUTE_SOUND, false, Message(sound, "", 0.0f, false));
    StopSound(dsSTRID(sound ? sound : ""));
}

void iaIACTOR::SetSndParams(const char* importance, const char* volume)
{
    // Both arguments are looked up as priority names; the one called volume becomes the upper end
    // of the range.
    SetSoundPriorityRange(dsSTRID(importance ? importance : ""), dsSTRID(volume ? volume : ""));
}

void iaIACTOR::SetSoundPriorityRange(dsSTRID low, dsSTRID high)
{
    const int32_t l = SoundPriorityFromName(low);
    const int32_t h = SoundPriorityFromName(high);
    // One name with a negative priority leaves the whole range unchanged, so a half-valid pair
    // never takes effect.
    if (l >= 0 && h >= 0)
        m_sound.SetPriorityRange(l, h);
}

void iaIACTOR::ShowMsg(const char* stringId, float time, const char* usage, bool fillParams, bool showSubs)
{
    // time is carried only by the message; the local path below has no use for it.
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
    // The properties are asked here and PlaySoundEx is then called with fill off, otherwise they
    // would add their listeners twice. The usage text serves as the node path.
    if (fill)
        actor->FillSoundParams(id, &params);
    if (showSubs && IsVoiceSoundId(id))
        params.AddListener(&SubtitleListener, nullptr);
    actor->PlaySoundEx(id, &params, usage, false);
}

int64_t iaIACTOR::PlaySoundAll(dsSTRID id, bool fill)
{
    // Sent whenever a sender is installed, without asking iaSoundNeedsSync, and before the block
    // test. This machine is left out because it plays the sound itself below.
    Send(this, sndMSG_PLAY_SOUND, false, Message(id.IsValid() ? id.GetStr() : "", "", 0.0f, fill));
    sndPLAY_PARAMS params;
    if (fill)
        FillSoundParams(id, &params);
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
    // The length is in milliseconds, so 2500 gives 2.5 seconds.
    const float seconds = float(desc->GetLength()) * 0.001f;
    desc->Release();
    return seconds;
}

void iaIACTOR::OnFrameTime(int32_t milliseconds) { m_sound.Update(this, &PlaceOf, float(milliseconds) * 0.001f); }

void iaIACTOR::ClearSounds(iaIACTOR* actor)
{
    if (!actor)
        return;
    // SetSoundPriorityRange accepts no negative ends, so the pair -1, -1 can be set here but not
    // by a priority name.
    if (actor->m_pending)
        actor->m_sound.SetPriorityRange(-1, -1);
    actor->m_sound.Clear();
}

sndSOUND_ENTRY* iaIACTOR::FindSoundByEvent(dsSTRID event, sndSOUND_ENTRY* after)
{
    if (!event.IsValid())
        return nullptr;
    // Passing the previous result as `after` walks through all matches; that entry must still be
    // in the list, since its link is followed. An entry matches by either of its two events.
    for (sndSOUND_ENTRY* e = after ? after->nextEntry : m_sound.GetHead(); e; e = e->nextEntry)
        if (e->desc && (e->desc->events[0] == event || e->desc->events[1] == event))
            return e;
    return nullptr;
}

// ---- saved state

namespace {

// Decides what a saved state holds: an entry needs a description and a sound buffer that is
// playing and not yet finished.
bool EntryPlays(const sndSOUND_ENTRY* e)
{
    return e->desc && e->sound && e->sound->TestFlags(snd::BUFFER_PLAYING) &&
           !e->sound->TestFlags(snd::BUFFER_FINISHED);
}

// The longest sound id a saved state may hold; a longer one ends the read.
constexpr int32_t kSavedSoundIdMax = 256;

}   // namespace

// Writes two lists, each a count followed by its records: looping sounds as ids, then the others
// as an id and the time played. With nothing playing no chunk is written at all, which
// LoadSoundState accepts.
void iaIACTOR::SaveSoundState(fioFILE* file) const
{
    if (!file || m_sound.Count() == 0)
        return;
    uint32_t looping = 0, others = 0;
    // The counts stand before the records in the file, so the list is walked once to count and
    // again to write, with the same test each time.
    for (const sndSOUND_ENTRY* e = m_sound.GetHead(); e; e = e->nextEntry)
        if (EntryPlays(e))
            ++(e->desc->IsLooping() ? looping : others);
    if (looping == 0 && others == 0)
        return;
    fioCHUNK chunk;
    file->BeginChunk(iaCHUNK_SOUNDS, &chunk);
    file->WriteSwapped(&looping, 4, 4);
    for (const sndSOUND_ENTRY* e = m_sound.GetHead(); e; e = e->nextEntry)
        if (EntryPlays(e) && e->desc->IsLooping())
            fioWriteString(file, e->desc->GetId().GetStr(), int32_t(std::strlen(e->desc->GetId().GetStr())));
    file->WriteSwapped(&others, 4, 4);
    for (const sndSOUND_ENTRY* e = m_sound.GetHead(); e; e = e->nextEntry)
        if (EntryPlays(e) && !e->desc->IsLooping()) {
            fioWriteString(file, e->desc->GetId().GetStr(), int32_t(std::strlen(e->desc->GetId().GetStr())));
            const int32_t played = e->sound->GetCurTime();
            file->WriteSwapped(&played, 4, 4);
        }
    file->EndChunk(&chunk);
}

void iaIACTOR::LoadSoundState(fioFILE* file)
{
    // Only a whole chunk header of the sound chunk is taken; anything else
    // (the entity's chunks, the end mark) is left for the caller.
    if (!file || file->GetSize() - file->GetPosition() < 6)
        return;
    fioCHUNK chunk;
    // Reading the header moves the file position, so a chunk of another kind is put back for the
    // caller to read.
    if (file->ReadChunkHeader(&chunk) != iaCHUNK_SOUNDS || file->HasError()) {
        file->UnreadChunk(&chunk);
        return;
    }
    // The end is a position in the file, not a size, and each read below is checked against it
    // first.
    const int32_t end = chunk.end;
    if (end < file->GetPosition() || end > file->GetSize()) {
        // A chunk reaching outside the file: the state is cut off there.
        file->SetPosition(file->GetSize());
        return;
    }
    // The sounds are not restarted: each id is looked up in the class's
    // set (the front end caches its description) and let go.
    auto touch = [this](const dsSTRING& id) {
        if (sndSOUND_DESC* desc = FindSoundDesc(dsSTRID(id.CStr())))
            desc->Release();
    };
    // A length past the chunk's end or the limit ends the read before the
    // characters are read, so the file keeps no read fault for the chunks
    // after this one.
    auto readId = [file, end](dsSTRING& id) {
        int32_t n = 0;
        char text[kSavedSoundIdMax + 1];
        // The tests run left to right: room for the length, the length itself, its limits, room
        // for the characters, then the characters. A length of 300 fails at the limit before text,
        // with its 256 characters and closing zero, is written.
        if (file->GetPosition() + 4 > end || file->Read(&n, 4, 4) != 4 || n < 0 || n > kSavedSoundIdMax ||
            file->GetPosition() + n > end || file->Read(text, n, 1) != n)
            return false;
        text[n] = 0;
        id = dsSTRING(text);
        return true;
    };
    // The lists come in the order SaveSoundState wrote them: 0 is the looping one, 1 has a
    // four-byte time after each id.
    for (int list = 0; list < 2; ++list) {
        uint32_t count = 0;
        if (file->GetPosition() + 4 > end || file->Read(&count, 4, 4) != 4)
            break;
        bool whole = true;
        for (uint32_t i = 0; i < count && whole; ++i) {
            dsSTRING id;
            int32_t value = 0;
            // The time is read only to get past it. A count too large for the chunk does no harm,
            // as the loop ends at the first record that does not fit.
            whole = readId(id) && (list == 0 || (file->GetPosition() + 4 <= end && file->Read(&value, 4, 4) == 4));
            if (whole && id.Length() > 0)
                touch(id);
        }
        if (!whole)
            break;
    }
    // Wherever the read stopped, the caller goes on at the next chunk.
    file->SetPosition(end);
}
