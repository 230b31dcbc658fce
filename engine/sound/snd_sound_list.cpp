// The actors' sound lists (snd_sound_list.h).
#include "engine/sound/snd_sound_list.h"

#include <cstring>

namespace {

sndFRONT_END_HOOKS gHooks;

// With no hook installed the flags read as 0, so nothing counts as paused.
uint32_t FrontFlags() { return gHooks.stateFlags ? gHooks.stateFlags() : 0u; }

bool StillPlays(const snd::BUFFER* sound)
{
    return sound && sound->TestFlags(snd::BUFFER_PLAYING) && !sound->TestFlags(snd::BUFFER_FINISHED);
}

// An entry without a description counts as pausable.
bool Pausable(const sndSOUND_DESC* desc) { return !desc || !(desc->settings.flags & sndDESC_NO_DESTROY); }

// Compares ids, not pointers, since a set may hold its own clone of a description. Null matches
// nothing, not even another null.
bool SameDesc(const sndSOUND_DESC* a, const sndSOUND_DESC* b) { return a && b && a->GetId() == b->GetId(); }

// A sound without a group (-1) is turned away first, so a -1 among the rule's groups cannot match
// it.
bool Lists(const sndSOUND_RULE& rule, int32_t group)
{
    if (group < 0)
        return false;
    for (int32_t g : rule.groups)
        if (g == group)
            return true;
    return false;
}

bool Loops(const sndSOUND_ENTRY* entry) { return entry->desc && entry->desc->IsLooping(); }

}   // namespace

void sndSetFrontEndHooks(const sndFRONT_END_HOOKS& hooks) { gHooks = hooks; }
const sndFRONT_END_HOOKS& sndGetFrontEndHooks() { return gHooks; }

bool sndIsPaused() { return (FrontFlags() & sndFRONT_ALL_PAUSED) != 0; }

int32_t SoundPriorityFromName(dsSTRID name)
{
    static const dsSTRID kNames[3] = {dsSTRID("low"), dsSTRID("medium"), dsSTRID("high")};
    for (int32_t i = 0; i < 3; ++i)
        if (name.IsValid() && name == kNames[i])
            return i;
    return -1;
}

bool IsVoiceSoundId(dsSTRID id) { return id.IsValid() && std::strncmp(id.GetStr(), "vo_", 3) == 0; }

// ---- entries

void sndSOUND_ENTRY::Release()
{
    // Each pointer is cleared once its reference is given back, so a second call does nothing. The
    // entry itself is not freed; the list unlinks and deletes it.
    if (sound) {
        sound->ReleaseBufferRef();
        sound = nullptr;
    }
    if (desc) {
        desc->Release();
        desc = nullptr;
    }
    if (next) {
        next->Release();
        next = nullptr;
    }
}

// True tells the list to remove the entry. It stays while its sound plays or everything is paused;
// after that a queued follow-up starts in its place, if there is one.
bool sndSOUND_ENTRY::Step()
{
    if (StillPlays(sound))
        return false;
    // During a full pause an ended entry waits, so no follow-up starts until the pause is over.
    if (FrontFlags() & sndFRONT_ALL_PAUSED)
        return false;
    if (!next)
        return true;
    // The queued follow-up takes the entry's place.
    sndPLAY_PARAMS params;
    // The follow-up starts with default parameters at the entry's last position; the parameters of
    // the call that queued it were not kept.
    snd::BUFFER* started = sndStartDesc(next, &params, position);
    if (sound)
        sound->ReleaseBufferRef();
    sound = started;
    if (desc)
        desc->Release();
    // The reference held by next passes to desc, so neither AddRef nor Release is due for it.
    desc = next;
    next = nullptr;
    // Clears the bit StopEntry sets, so the follow-up does not begin as a stopping sound.
    words[0] &= ~0x1u;
    // After a failed start sound is null, and the list drops the entry.
    return !started;
}

// Creates and starts a sound, or returns null when there is no system, description or buffer. The
// caller takes over the buffer's reference. For a 2D description IS_2D is also set in the caller's
// params.
snd::BUFFER* sndStartDesc(const sndSOUND_DESC* desc, sndPLAY_PARAMS* params, const float position[3])
{
    snd::SYSTEM* system = snd::GetSystem();
    if (!system || !desc)
        return nullptr;
    snd::PLAY_PARAMS play;
    for (int i = 0; i < 3; ++i)
        play.position[i] = position[i];
    play.timeOffset = params->timeOffset;
    // Limited to the two listeners copied below: -1 becomes 0 and 5 becomes 2.
    play.listenerCount = params->listenerCount < 0 ? 0 : (params->listenerCount > 2 ? 2 : params->listenerCount);
    for (int i = 0; i < play.listenerCount; ++i)
        play.listeners[i] = params->listeners[i];
    snd::BUFFER* sound = system->GetBuffer(desc->GetId(), &play);
    if (!sound)
        return nullptr;
    const bool flat = (desc->settings.flags & sndDESC_2D) != 0;
    if (flat)
        params->flags |= sndPLAY_PARAMS::IS_2D;
    // Pan, volume and delay are set before Play, so the sound does not begin with other values.
    sound->Set3DPanLevel(flat ? 0.0f : 1.0f);
    sound->SetVolume(params->volume);
    if (desc->settings.delay > 0)
        sound->SetStartDelay(desc->settings.delay);
    sound->Play();
    return sound;
}

// ---- the list

void sndSOUND_LIST::Append(sndSOUND_ENTRY* entry)
{
    entry->prevEntry = m_tail;
    entry->nextEntry = nullptr;
    if (m_tail)
        m_tail->nextEntry = entry;
    else
        m_head = entry;
    m_tail = entry;
    ++m_count;
}

// Takes the entry out without releasing or deleting it. Its links are cleared, so a loop must read
// nextEntry before calling this.
void sndSOUND_LIST::Unlink(sndSOUND_ENTRY* entry)
{
    if (entry->prevEntry)
        entry->prevEntry->nextEntry = entry->nextEntry;
    else
        m_head = entry->nextEntry;
    if (entry->nextEntry)
        entry->nextEntry->prevEntry = entry->prevEntry;
    else
        m_tail = entry->prevEntry;
    entry->nextEntry = entry->prevEntry = nullptr;
    --m_count;
}

// Leaves the entry linked, so it may be called while walking the list; Update removes the entry
// once Step finds its sound ended.
void sndSOUND_LIST::StopEntry(sndSOUND_ENTRY* entry)
{
    // Asked to fade; the entry stays until its sound ended.
    if (entry->sound && !entry->IsStopping())
        entry->sound->Stop(false);
    entry->words[0] |= 0x1u;
    // The follow-up is dropped too, or Step would start it as soon as the stopped sound ended.
    if (entry->next) {
        entry->next->Release();
        entry->next = nullptr;
    }
}

int32_t sndSOUND_LIST::GetLoopingCount() const
{
    int32_t n = 0;
    for (const sndSOUND_ENTRY* e = m_head; e; e = e->nextEntry)
        n += Loops(e);
    return n;
}

// The range lasts until the next sound starts or the next Update, whichever comes first; both set
// it back to -1.
void sndSOUND_LIST::SetPriorityRange(int32_t low, int32_t high)
{
    m_priority[0] = low;
    m_priority[1] = high;
}

// The steps run in order and the first verdict ends the call, with the outcome in params->status.
// Null is not always a failure: a queued sound returns null with QUEUED. The returned entry
// belongs to the list. Stops made in step 3 stand even if step 4 then refuses the sound.
sndSOUND_ENTRY* sndSOUND_LIST::PlayDesc(void* owner, const sndSOUND_SET* set, sndSOUND_DESC* desc,
                                        sndPLAY_PARAMS* params, dsSTRID attachment, sndPLACE_FN place)
{
    // 1. Under a stopping pause only looping sounds and the music actor's
    // start.
    const uint32_t front = FrontFlags();
    // Both pause flags are needed; a pause without sndFRONT_STOPPING_PAUSE refuses nothing here.
    if ((front & sndFRONT_ALL_PAUSED) && (front & sndFRONT_STOPPING_PAUSE) && !(desc && desc->IsLooping()) &&
        !(gHooks.isMusicOwner && gHooks.isMusicOwner(owner))) {
        params->status = sndPLAY_PARAMS::REFUSED;
        return nullptr;
    }
    // 2.
    if (!desc) {
        params->status = sndPLAY_PARAMS::NO_DESC;
        return nullptr;
    }
    const int32_t g = desc->group;
    const sndSOUND_GROUP* group = set ? sndSoundSet::GetGroup(set, g) : nullptr;
    // 3. Replacements, then the group's limit.
    if (group) {
        const sndSOUND_RULE& replace = group->replace;
        int32_t inGroup = 0;
        for (sndSOUND_ENTRY* e = m_head; e; e = e->nextEntry) {
            if (e->IsStopping())
                continue;
            const bool same = SameDesc(e->desc, desc);
            if ((replace.flags & sndRULE_ALL) || (e->desc && Lists(replace, e->desc->group)) ||
                ((replace.flags & sndRULE_SAME) && same)) {
                StopEntry(e);
                continue;
            }
            // Leaves room for the new sound. With a limit of 2 the first live entry of the group
            // counts 1 and stays; the second counts 2, more than 1, and is stopped. A limit below
            // 1 means no limit.
            if (group->maxNumPlayed >= 1 && e->desc && e->desc->group == g && ++inGroup > group->maxNumPlayed - 1)
                StopEntry(e);
        }
    }
    // 4. The playing sounds' rules.
    for (sndSOUND_ENTRY* e = m_head; e; e = e->nextEntry) {
        if (e->IsStopping())
            continue;
        const bool same = SameDesc(e->desc, desc);
        // A loop that is still sounding is not started twice, whether or not it has a group.
        if (same && Loops(e) && StillPlays(e->sound)) {
            params->status = sndPLAY_PARAMS::REFUSED;
            return nullptr;
        }
        const sndSOUND_GROUP* h = (set && e->desc) ? sndSoundSet::GetGroup(set, e->desc->group) : nullptr;
        if (!h)
            continue;
        // The rules belong to the group of the playing entry, not of the new sound. skipLooped
        // matters only if the playing entry loops.
        if ((h->skip.flags & sndRULE_ALL) || ((h->skip.flags & sndRULE_SAME) && same) || Lists(h->skip, g) ||
            (((h->skipLooped.flags & sndRULE_ALL) || Lists(h->skipLooped, g)) && Loops(e))) {
            params->status = sndPLAY_PARAMS::REFUSED;
            return nullptr;
        }
        // An entry has room for one follow-up, so a later request replaces the one waiting. The
        // entry takes its own reference to the description.
        if ((h->addNext.flags & sndRULE_ALL) || Lists(h->addNext, g)) {
            if (e->next)
                e->next->Release();
            desc->AddRef();
            e->next = desc;
            params->status = sndPLAY_PARAMS::QUEUED;
            return nullptr;
        }
    }
    // 5. A new entry.
    auto* entry = new sndSOUND_ENTRY;
    entry->attachment = attachment;
    entry->positionFixed = (params->flags & sndPLAY_PARAMS::POSITION) != 0;
    // A position given by the caller stays fixed: Update does not move such an entry.
    if (entry->positionFixed) {
        for (int i = 0; i < 3; ++i)
            entry->position[i] = params->position[i];
    } else if (place) {
        place(owner, attachment, entry->position);
    }
    entry->sound = sndStartDesc(desc, params, entry->position);
    // No reference to the description has been taken yet, so deleting the bare entry is enough.
    if (!entry->sound) {
        delete entry;
        params->status = sndPLAY_PARAMS::NO_SOUND;
        return nullptr;
    }
    // The list takes a reference of its own; the caller keeps the one it had.
    desc->AddRef();
    entry->desc = desc;
    Append(entry);
    // The pending priority range goes with this sound.
    m_priority[0] = m_priority[1] = -1;
    params->status = sndPLAY_PARAMS::STARTED;
    return entry;
}

void sndSOUND_LIST::StopDesc(const sndSOUND_DESC* desc)
{
    for (sndSOUND_ENTRY* e = m_head; e; e = e->nextEntry)
        if (SameDesc(e->desc, desc))
            StopEntry(e);
}

// The last character of the pattern is not compared, whatever it is: "vo_*" stops ids that begin
// with "vo_". A pattern of one character therefore matches each valid id, while an empty or null
// one stops nothing.
void sndSOUND_LIST::StopByPrefix(const char* pattern)
{
    const size_t n = pattern ? std::strlen(pattern) : 0;
    if (n == 0)
        return;
    for (sndSOUND_ENTRY* e = m_head; e; e = e->nextEntry)
        if (e->desc && e->desc->GetId().IsValid() && std::strncmp(e->desc->GetId().GetStr(), pattern, n - 1) == 0)
            StopEntry(e);
}

// The mode decides what happens to sounds marked sndDESC_NO_DESTROY: sndPAUSE_STOPPING ends and
// removes them, sndPAUSE_DEATH lets them play on, and other modes pause them like the rest.
void sndSOUND_LIST::Pause(int mode)
{
    m_pauseMode = mode;
    for (sndSOUND_ENTRY* e = m_head; e;) {
        const bool pausable = Pausable(e->desc);
        if (mode == sndPAUSE_STOPPING && !pausable) {
            if (e->sound)
                e->sound->Stop(true);
            sndSOUND_ENTRY* next = e->nextEntry;
            Unlink(e);
            e->Release();
            delete e;
            e = next;
            continue;
        }
        if (e->sound && (pausable || mode != sndPAUSE_DEATH))
            e->sound->Pause(true);
        e = e->nextEntry;
    }
}

void sndSOUND_LIST::Resume()
{
    m_pauseMode = -1;
    for (sndSOUND_ENTRY* e = m_head; e; e = e->nextEntry)
        if (e->sound)
            e->sound->Pause(false);
}

// Steps each entry, removes the finished ones and moves the others to where place finds them.
// Without a place function, or when it returns false, an entry keeps its last position.
void sndSOUND_LIST::Update(void* owner, sndPLACE_FN place, float frameTime)
{
    m_priority[0] = m_priority[1] = -1;
    for (sndSOUND_ENTRY* e = m_head; e;) {
        if (e->Step()) {
            sndSOUND_ENTRY* next = e->nextEntry;
            Unlink(e);
            e->Release();
            delete e;
            e = next;
            continue;
        }
        if (e->sound && !e->positionFixed && place && e->desc && !(e->desc->settings.flags & sndDESC_NO_3D_UPDATE)) {
            float now[3];
            if (place(owner, e->attachment, now)) {
                float velocity[3] = {0.0f, 0.0f, 0.0f};
                // Velocity is the move since the last known position over the frame time: 0.5
                // units in 0.1 gives 5. A frame time near zero leaves it at zero rather than
                // dividing by it.
                if ((e->desc->settings.flags & sndDESC_UPDATE_SPEED) && frameTime > 1e-6f)
                    for (int i = 0; i < 3; ++i)
                        velocity[i] = (now[i] - e->position[i]) / frameTime;
                // Stored after the velocity is worked out, which needs the old position.
                for (int i = 0; i < 3; ++i)
                    e->position[i] = now[i];
                e->sound->SetPosVel(now, velocity);
            }
        }
        e = e->nextEntry;
    }
}

// Returns the entry that followed, so Clear can go on walking after the deletion.
sndSOUND_ENTRY* sndSOUND_LIST::RemoveEntry(sndSOUND_ENTRY* entry)
{
    if (!entry)
        return nullptr;
    sndSOUND_ENTRY* next = entry->nextEntry;
    Unlink(entry);
    if (entry->sound && !Pausable(entry->desc) && StillPlays(entry->sound) && gHooks.addOwnSound) {
        // Plays to its end under the front end, which takes both references.
        gHooks.addOwnSound(entry->sound, entry->desc);
        // Cleared because the front end now holds these references; Release below would otherwise
        // give them back a second time.
        entry->sound = nullptr;
        entry->desc = nullptr;
    } else if (entry->sound) {
        entry->sound->Stop(false);
    }
    entry->Release();
    delete entry;
    return next;
}

// Unlike StopAll, this lets a playing sndDESC_NO_DESTROY sound run on under the front end when the
// hook is there, and stops the others with Stop(false).
void sndSOUND_LIST::Clear()
{
    for (sndSOUND_ENTRY* e = m_head; e;)
        e = RemoveEntry(e);
    m_pauseMode = -1;
}

void sndSOUND_LIST::StopAll()
{
    // Unlink moves m_head on, so the loop ends when the list is empty. Sounds are stopped with
    // Stop(true), and none is handed to the front end.
    while (sndSOUND_ENTRY* e = m_head) {
        Unlink(e);
        if (e->sound)
            e->sound->Stop(true);
        e->Release();
        delete e;
    }
    m_pauseMode = -1;
}
