// objBODY_SET: the animation set of a 3D instance, the least form the
// state machines' sequence player needs.
//
// A set holds the instance's sequences, each with its name, its id and
// sub-id and its start and end times, and the sequences playing now. A
// play command replaces what plays with one sequence from a start time;
// a set-time command moves a playing sequence to a time. Play mode
// anmPLAY_MANUAL leaves the time where commands put it; anmPLAY_NORMAL lets
// Advance move it at the command's speed up to the end, where it stays.
// A sequence has reached its end once its time is at the end time; it
// stays active in the set until another play command replaces it or Stop
// ends it.
//
// Each sequence may carry flag entries (numbers the animation data marks it
// with), and the set keeps the ids of the animation events current now,
// sorted by id value (the interned text's address) without duplicates.
//
// A set belongs to the instance it was attached to (anmAttachBodySet) and
// is deleted when it is detached or replaced. It is the instance's animation
// side: the instance's level of detail tells it the squared viewing distance
// each frame (-1 while the instance is unseen or hidden).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/obj/obj_lod.h"
#include "engine/os/os_stand_in.h"

class objINSTANCE;

// Play modes of a play command.
enum : int32_t {
    anmPLAY_MANUAL = 3,   // the time moves only by set-time commands
    anmPLAY_NORMAL = 4,   // the time moves with Advance
};

// A sequence of a set: {id, sub-id}; id -1 for none.
struct anmSEQ_KEY {
    int32_t id = -1;
    int32_t subId = -1;

    bool IsValid() const { return id >= 0; }
    bool operator==(const anmSEQ_KEY& other) const { return id == other.id && subId == other.subId; }
};

struct anmSEQUENCE {
    dsSTRING name;
    anmSEQ_KEY key;
    float start = 0.0f;
    float end = 0.0f;
};

// {layer, sequence, play mode, start time, end time (-1: the sequence's
// end), speed}; layer -1 is the whole set.
struct anmPLAY_COMMAND {
    int32_t layer = -1;
    anmSEQ_KEY sequence;
    int32_t flags = 0;
    int32_t mode = anmPLAY_NORMAL;
    float start = 0.0f;
    float end = -1.0f;
    float speed = 1.0f;
};

struct anmSET_TIME_COMMAND {
    anmSEQ_KEY sequence;
    float time = 0.0f;
};

TVX_STAND_IN("objBODY_SET", "an instance's animation set: named sequences and their play times, no animation data");
class objBODY_SET : public objANIM_SIDE {
public:
    // Adds a sequence with the next id (sub-id 0) and answers its key.
    anmSEQ_KEY AddSequence(const char* name, float start, float end);

    int32_t SequenceCount() const { return m_sequences.Count(); }
    // The name of sequence i in the set's order; "" outside the set.
    const char* SequenceName(int32_t index) const;
    const anmSEQUENCE& SequenceAt(int32_t index) const { return m_sequences[index]; }
    // The sequence of exactly that name (case-sensitive); id -1 when absent.
    anmSEQ_KEY Find(const char* name) const;
    // The record of a key; null when absent.
    const anmSEQUENCE* FindRecord(const anmSEQ_KEY& key) const;

    // Play command: an unknown sequence plays nothing; otherwise it
    // replaces whatever plays.
    void Play(const anmPLAY_COMMAND& command);
    // Set-time command on a playing sequence (the time kept within its
    // start and end); nothing for one not playing.
    void SetTime(const anmSET_TIME_COMMAND& command);
    // Moves the normally played sequences on by dt seconds.
    void Advance(float dt);
    // Ends the sequence: it is no longer active.
    void Stop(const anmSEQ_KEY& key);

    // Whether the sequence plays and has reached its end.
    bool IsAtEnd(const anmSEQ_KEY& key) const;
    // Whether the sequence plays in the set.
    bool IsActive(const anmSEQ_KEY& key) const;
    // The time of a playing sequence; -1 when it does not play.
    float GetTime(const anmSEQ_KEY& key) const;
    // The last play command applied (tests and reports).
    const anmPLAY_COMMAND& GetLastPlay() const { return m_lastPlay; }
    int32_t GetPlayCount() const { return m_playCount; }

    // Flag entries: whether the sequence has an entry of that value.
    void AddFlagEntry(const anmSEQ_KEY& key, int32_t value);
    bool HasFlagEntry(const anmSEQ_KEY& key, int32_t value) const;

    // The current animation events: added once each, kept sorted.
    void AddEvent(dsSTRID id);
    void ClearEvents() { m_events.Clear(); }
    const dsVECTOR<dsSTRID>& GetLockedList() const { return m_events; }
    // Whether the id is among the current events (one search of the list).
    bool HasEvent(dsSTRID id) const;

    // The squared viewing distance the level of detail last gave; -1 while
    // the instance is unseen or hidden (and before the first frame).
    void SetViewDistanceSq(float squaredDistance) override { m_viewDistanceSq = squaredDistance; }
    float GetViewDistanceSq() const { return m_viewDistanceSq; }

private:
    struct TRACK {
        anmSEQ_KEY key;
        int32_t mode;
        float time;
        float end;
        float speed;
    };
    const TRACK* FindTrack(const anmSEQ_KEY& key) const;

    struct FLAG_ENTRY {
        anmSEQ_KEY key;
        int32_t value;
    };

    dsVECTOR<anmSEQUENCE> m_sequences;
    dsVECTOR<TRACK> m_tracks;
    dsVECTOR<FLAG_ENTRY> m_flagEntries;
    dsVECTOR<dsSTRID> m_events;
    anmPLAY_COMMAND m_lastPlay;
    int32_t m_playCount = 0;
    float m_viewDistanceSq = -1.0f;
};

// The animation set of an instance; null when it has none.
objBODY_SET* anmGetBodySet(const objINSTANCE* instance);
// Gives the instance the set (null detaches); a previous set is deleted.
// The set becomes the instance's animation side (objINSTANCE::SetAnimSide).
void anmAttachBodySet(objINSTANCE* instance, objBODY_SET* set);
