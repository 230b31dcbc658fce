// sndSOUND_LIST: an actor's playing sounds, in start order, with the group
// rules of its class's sound set applied when a sound starts.
//
// PlayDesc plays one description for the actor: while the front end holds a
// stopping pause only looping descriptions and the music actor's sounds
// start; a new sound of group G
// first stops the sounds its "replace" rule names and those of G beyond
// maxNumPlayed - 1 (each asked to fade, kept while it still plays), then is
// refused while a playing sound's "skip" (or, for a looping one,
// "skipLooped") rule names G, or the same looping description still plays,
// and queued behind a playing sound whose "addNext" rule names G. Otherwise
// it starts through the sound system at the request's position (flag
// POSITION) or its attachment's, and joins the list.
//
// Update (each actor frame) drops the entries whose sound ended (starting a
// queued follow-up first) and moves the others with their attachment unless
// the description says "no3DUpdate". Removing an entry stops its sound,
// except that a sound of an "isNoDestroy" description still playing goes to
// the front end's own sounds to play to its end.
//
// The list asks the front end (engine/sndactor, through the hooks it
// installs) for its state flags and to take over sounds. The actor owns the
// list; the priority range set by "SetSndParams" lives for one frame.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/sound/snd_class_sounds.h"
#include "engine/sound/snd_system.h"

// Pause modes (sndSOUND_LIST::Pause).
enum : int {
    sndPAUSE_ALL = 0,         // every sound paused
    sndPAUSE_STOPPING = 1,    // "isNoDestroy" sounds stopped and dropped, the others paused
    sndPAUSE_SUSPENDED = 2,   // the actor was suspended: every sound paused
    sndPAUSE_DEATH = 4,       // suspended in the mode "death": "isNoDestroy" sounds go on
};

struct sndSOUND_ENTRY {
    snd::BUFFER* sound = nullptr;    // one reference
    uint32_t words[2] = {0, 0};      // bit 0x1 of the first: asked to stop
    sndSOUND_DESC* desc = nullptr;   // one reference
    sndSOUND_DESC* next = nullptr;   // queued follow-up (one reference), "addNext"
    dsSTRID attachment;              // the owner's node path; null: the owner itself
    float position[3] = {0.0f, 0.0f, 0.0f};
    bool positionFixed = false;   // clear: the position follows the attachment
    sndSOUND_ENTRY* nextEntry = nullptr;
    sndSOUND_ENTRY* prevEntry = nullptr;

    // True once the entry has finished: its sound no longer plays and no
    // follow-up is queued. False while it plays, while the front end has
    // every sound paused, or after it started its queued follow-up.
    bool Step();
    bool IsStopping() const { return (words[0] & 0x1) != 0; }
    // Drops the sound and the descriptions.
    void Release();
};

// Where an entry's attachment is: the owner's node of that path (the null
// id: the owner); false when it cannot tell (the entry keeps its place).
using sndPLACE_FN = bool (*)(void* owner, dsSTRID attachment, float out[3]);

class sndSOUND_LIST {
public:
    sndSOUND_LIST() = default;
    sndSOUND_LIST(const sndSOUND_LIST&) = delete;
    sndSOUND_LIST& operator=(const sndSOUND_LIST&) = delete;
    ~sndSOUND_LIST() { Clear(); }

    // Plays the description (null: status NO_DESC) with the rules of `set`
    // (null: no groups); `place` gives the attachment's position when the
    // request has none. The new entry, or null (params->status says why).
    sndSOUND_ENTRY* PlayDesc(void* owner, const sndSOUND_SET* set, sndSOUND_DESC* desc, sndPLAY_PARAMS* params,
                             dsSTRID attachment, sndPLACE_FN place);
    // Stops the sounds of the description (by id).
    void StopDesc(const sndSOUND_DESC* desc);
    // Stops the sounds whose id begins with the text before its last
    // character (a text ending in "*").
    void StopByPrefix(const char* pattern);
    // Pauses by mode (the enum above); Resume resumes every sound.
    void Pause(int mode);
    void Resume();
    int32_t GetPauseMode() const { return m_pauseMode; }
    // The frame step: priority range back to -1, finished entries dropped,
    // the others moved with their attachment.
    void Update(void* owner, sndPLACE_FN place, float frameTime);
    // Removes the entry (see the header comment); the next one.
    sndSOUND_ENTRY* RemoveEntry(sndSOUND_ENTRY* entry);
    // Removes every entry from the head.
    void Clear();
    // Stops every sound at once and drops the entries (termination).
    void StopAll();

    sndSOUND_ENTRY* GetHead() const { return m_head; }
    int32_t Count() const { return m_count; }
    int32_t GetLoopingCount() const;

    // The priority range of "SetSndParams" (SoundPriorityFromName's values,
    // -1 none), for the next sound that starts or the end of the frame.
    void SetPriorityRange(int32_t low, int32_t high);
    int32_t GetPriority(int i) const { return i == 0 ? m_priority[0] : m_priority[1]; }
    // True when the frame step would change nothing: no priority range and
    // no sound. The actor skips its update then.
    bool IsSettled() const { return m_priority[0] == -1 && m_priority[1] == -1 && m_count == 0; }

private:
    void Append(sndSOUND_ENTRY* entry);
    void Unlink(sndSOUND_ENTRY* entry);
    static void StopEntry(sndSOUND_ENTRY* entry);

    sndSOUND_ENTRY* m_head = nullptr;
    sndSOUND_ENTRY* m_tail = nullptr;
    int32_t m_count = 0;
    int32_t m_priority[2] = {-1, -1};
    int32_t m_pauseMode = -1;   // -1 while not paused
};

// Starts a sound of the description at a position with the request's time
// offset, listeners, pan level and volume (the sound list's step 5, also
// used for queued follow-ups); null when the system makes none.
snd::BUFFER* sndStartDesc(const sndSOUND_DESC* desc, sndPLAY_PARAMS* params, const float position[3]);

// What the list asks of the sound front end (engine/sndactor installs it).
struct sndFRONT_END_HOOKS {
    uint32_t (*stateFlags)() = nullptr;                                       // gsSOUND_MGR's state flags
    void (*addOwnSound)(snd::BUFFER* sound, sndSOUND_DESC* desc) = nullptr;   // takes both references
    // True for the music actor, whose sounds start under a stopping pause.
    bool (*isMusicOwner)(const void* owner) = nullptr;
};
void sndSetFrontEndHooks(const sndFRONT_END_HOOKS& hooks);
const sndFRONT_END_HOOKS& sndGetFrontEndHooks();

// The front end's state bits the list reads.
enum : uint32_t { sndFRONT_ALL_PAUSED = 0x2, sndFRONT_STOPPING_PAUSE = 0x8 };

// True while the front end has every sound paused: an actor leaving
// suspension then does not resume its sounds.
bool sndIsPaused();

// 0 "low", 1 "medium", 2 "high"; -1 for anything else.
int32_t SoundPriorityFromName(dsSTRID name);
// True for a voice line: the id's text begins with "vo_".
bool IsVoiceSoundId(dsSTRID id);
