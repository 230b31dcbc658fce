// Class sound sets: the sounds the actors of a class may play, by sound id,
// and the sound groups that limit how many sounds of a kind play at once and
// how a new sound treats those already playing; the play record of the
// actor sound operations; the sound priority names.
//
// A class shares its parent's set until its parameters have a "sounds"
// section of their own (sndSoundSetFromSection), which merges over a copy:
// default settings ("isNoDestroy", "is2D", "no3DUpdate", "updateSpeed",
// "delay", "nameObj", "radius2d", "radius3d"), "overrideSoundsList" (the
// inherited sounds dropped), "sounds_list" (one key a sound id, its value
// that sound's settings; keys with "*" are skipped) and "sound_groups" (one
// sub-section a group: "maxNumPlayed", "sndList" of ids or prefixes ending in
// "*", and the rule lists "skip", "replace", "addNext", "skipLooped" of group
// names, "same", or the one element "all"). Group names compare without
// regard to case; a group a rule names before its own sub-section is made
// empty and filled later.
//
// sndCLASS_SOUNDS is a class's handle on its set: a handle is the sound's
// place in the set plus one (sndNO_SOUND for none), what the rule kinds and
// the actors' sound records play and mute.
//
// Main thread only.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/sound/snd_sound_desc.h"
#include "engine/sound/snd_system.h"

// The null sound handle.
constexpr int32_t sndNO_SOUND = 0;

// A rule list of a sound group.
enum : uint32_t { sndRULE_SAME = 0x1, sndRULE_ALL = 0x2 };
struct sndSOUND_RULE {
    uint32_t flags = 0;
    dsVECTOR<int32_t> groups;
};

struct sndSOUND_GROUP {
    dsSTRID name;
    int32_t maxNumPlayed = 0;   // below 1: no limit
    sndSOUND_RULE skip;
    sndSOUND_RULE replace;
    sndSOUND_RULE addNext;
    sndSOUND_RULE skipLooped;
};

// A sound set, shared by reference (count 1 when made).
struct sndSOUND_SET {
    sndSOUND_SET() = default;
    sndSOUND_SET(const sndSOUND_SET&) = delete;
    sndSOUND_SET& operator=(const sndSOUND_SET&) = delete;
    ~sndSOUND_SET();
    void AddRef() { refCount.fetch_add(1, std::memory_order_acq_rel); }
    void Release();

    std::atomic<int32_t> refCount{1};
    uint32_t inherited = 0;
    dsVECTOR<sndSOUND_DESC*> descs;   // each holds a reference
    dsVECTOR<sndSOUND_GROUP> groups;
};

// The set of a class: the parent's (one more reference) when the parameters
// have no "sounds" section of their own, else a new one merged over a copy
// of the parent's (null: empty). The caller owns the reference.
sndSOUND_SET* sndSoundSetFromSection(sndSOUND_SET* parent, const psSECTION& params);

namespace sndSoundSet {
// The "sounds" section merged over the set.
void ReadSection(sndSOUND_SET* set, const psSECTION& sounds);
int32_t FindGroup(const sndSOUND_SET* set, dsSTRID name);
int32_t AddGroup(sndSOUND_SET* set, dsSTRID name);
void ReadGroup(sndSOUND_GROUP* group, const psSECTION& section, sndSOUND_SET* set);
void ReadRule(sndSOUND_RULE* rule, const psARRAY& array, sndSOUND_SET* set);
// The set's description of the id, else the front end's shared one (one
// reference more either way); null when neither has it.
sndSOUND_DESC* GetDesc(const sndSOUND_SET* set, dsSTRID id);
const sndSOUND_GROUP* GetGroup(const sndSOUND_SET* set, int32_t index);
}   // namespace sndSoundSet

class sndCLASS_SOUNDS {
public:
    sndCLASS_SOUNDS() = default;
    // Copies share the set.
    sndCLASS_SOUNDS(const sndCLASS_SOUNDS& other);
    sndCLASS_SOUNDS& operator=(const sndCLASS_SOUNDS& other);
    ~sndCLASS_SOUNDS();

    // The class's parameters: a "sounds" section of their own gives the
    // class a set of its own merged over the one held.
    void ReadFrom(const psSECTION& params);
    // The sound's handle, adding the name (to a private copy of a shared
    // set) when missing; sndNO_SOUND for the null id.
    int32_t Add(dsSTRID name);
    // The handle of the sound of that name; sndNO_SOUND when none.
    int32_t Find(dsSTRID name) const;
    // The name of a handle; the null id for one outside the set.
    dsSTRID NameOf(int32_t handle) const;
    // The description of a handle; null outside the set (no reference).
    const sndSOUND_DESC* DescOf(int32_t handle) const;
    int32_t Count() const { return m_set ? m_set->descs.Count() : 0; }
    const sndSOUND_SET* GetSet() const { return m_set; }

private:
    sndSOUND_SET* m_set = nullptr;
};

// An actor's play request, handed to its sound list and back: what the
// caller asks (position, time offset, volume, listeners) and the answer
// (status, and the flags the list sets).
struct sndPLAY_PARAMS {
    enum : uint32_t {
        POSITION = 0x1,         // the position is the sound's (else its attachment's)
        LISTENER_ACTOR = 0x2,   // the sound list's mark from the listener's actor
        IS_2D = 0x4,            // the description is 2D: pan level 0
    };
    enum : int32_t {
        NOT_TRIED = -1,
        STARTED = 0,
        REFUSED = 1,    // the actor's sounds are blocked, or a group rule refused it
        NO_SOUND = 2,   // the sound system made none
        NO_DESC = 3,    // the class knows no such sound
        QUEUED = 4,     // to start after a playing sound (an "addNext" rule)
    };
    uint32_t flags = 0;
    int32_t status = NOT_TRIED;
    float position[3] = {0.0f, 0.0f, 0.0f};
    int32_t timeOffset = 0;   // ms
    float volume = 1.0f;      // linear
    snd::PLAY_PARAMS::LISTENER listeners[2];
    int32_t listenerCount = 0;

    void Init() { *this = sndPLAY_PARAMS(); }
    // Appends a listener; false when both places are taken.
    bool AddListener(snd::NOTIFY_CALLBACK callback, void* user)
    {
        if (listenerCount >= 2)
            return false;
        listeners[listenerCount++] = {callback, user};
        return true;
    }
};

// Sound levels of an actor.
enum : int32_t { sndLEVEL_NONE = -1, sndLEVEL_LOW = 0, sndLEVEL_MEDIUM = 1, sndLEVEL_HIGH = 2 };

// 0 "low", 1 "medium", 2 "high" (case-sensitive); -1 for anything else
// and for null.
int32_t sndLevelOfText(const char* text);
