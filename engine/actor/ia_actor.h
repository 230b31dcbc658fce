// iaIACTOR: the actor object, the managed object scripts and data see.
//
// An actor binds four things to one managed object (actor/ia_object.h):
// its class description (`iactor`, actor/ia_desc.h), a script object of the
// description's script class through which scripts handle its events, a
// property container that carries its properties, and a name. It turns the
// actor messages into lifecycle calls on the container:
//
//   iaMSG_INIT        script object and properties made, then Init and
//                     PostInit; a failing Init refuses the start
//   iaMSG_UPDATE      only while a level runs: PreUpdate, Update, then
//                     (after the update) the pending script events, the
//                     delayed script calls of the first update after level
//                     start, PostUpdate, the rule program, the state bits
//                     cleared, the sounds' frame step
//   iaMSG_LEVEL_STARTED  lock count reset, state bit "START", "OnInitLevel"
//                     at the next update
//   iaMSG_TERM        "OnTerm", PreTerm, script object removed, Term,
//                     sounds stopped; an actor whose termination arrives
//                     outside a removal then removes itself from the
//                     manager, which destroys it at the start of the next
//                     frame
//
// Locks: a count with the limits of the description; "OnLocked" is raised
// at the next update after the count leaves 0, "OnUnlocked" at once when an
// unlock brings it to 0. State bits: 64 per actor, named through the
// description's state-name table, cleared after each of the actor's
// updates. Termination always goes through a queued iaMSG_TERM: at once
// (the next frame) or after a delay of unsuspended game time.
//
// Actors that synchronise over the network find a synchronised-entity
// property in their tree; until that property class has its network side
// every actor takes the local paths of Lock, Unlock and Terminate.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/actor/ia_desc.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_object.h"
#include "engine/actor/prop_container.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/sound/snd_sound_list.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace ds {
class BIT_STREAM;
}
class fioFILE;
class iaIACTOR;

// The managed-object flag bit of the actor's sound block: the actor's
// sound operations play nothing while it is set.
constexpr uint32_t iaFLAG_SOUND_BLOCK = 0x4000;

// The chunk of the actor's sounds in its saved state (beside the entity's
// chunks 240 to 246).
constexpr uint16_t iaCHUNK_SOUNDS = 247;

// The modes an actor's suspendable mask allows: bit 0x1 (DoSuspend),
// "pause", "fmv" and "death".
constexpr uint32_t iaACTOR_SUSPENDABLE = 0xA3;

// 64 numbered state bits of one actor, set during a frame and cleared after
// the actor's update. Numbers of 64 and beyond (and negative ones) have no
// bit: setting and clearing them does nothing, testing them answers false.
struct iaSTATE_BITS {
    uint32_t words[2] = {0, 0};
    iaIACTOR* actor = nullptr;

    // Wakes the actor's update (iaOBJECT::WakeUpdate), which clears the bits.
    void Set(int32_t bit);
    void Clear(int32_t bit)
    {
        if (bit >= 0 && bit < 64)
            words[bit >> 5] &= ~(1u << (bit & 31));
    }
    bool Test(int32_t bit) const { return bit >= 0 && bit < 64 && (words[bit >> 5] & (1u << (bit & 31))) != 0; }
    bool Any() const { return (words[0] | words[1]) != 0; }
    void ClearAll() { words[0] = words[1] = 0; }
    // By name, through the actor's description: setting adds a missing name
    // to the description's table, testing never does. Without a description
    // nothing is set and every test is false. Setting answers the name's
    // position in the table (-1 without a description or name); a position
    // of 64 or more sets nothing.
    int32_t SetByName(const char* name);
    bool TestByName(const char* name) const;
    // The names the physics code gives the two.
    int32_t SetNamed(const char* name) { return SetByName(name); }
    bool TestNamed(const char* name) const { return TestByName(name); }
};

class iaIACTOR : public iaOBJECT, public dsWEAK_TARGET {
public:
    // Update priority 0 (the creator sets the class's priority), no
    // description, the class mask of "iactor", an empty container of class
    // "prop_container" (when the property registry exists).
    iaIACTOR();
    ~iaIACTOR() override;

    // --- managed-object operations ---
    void GetClassMask(dsCLASS_MASK& out) const override;
    // DeliverUpdate runs the iaMSG_UPDATE steps of the three handlers
    // directly: a class that replaces a handler keeps the base's handling of
    // iaMSG_UPDATE (it passes that id on unchanged) and hooks its update in
    // through Update, unless its class entry has updateThroughHandlers
    // (brand.h), when the message goes through its handlers. Other actor
    // classes hook in through Update, PreTerm, Term and the rest.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    int PreMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    void PostMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // iaMSG_UPDATE in one call: the pre-handler's check and PreUpdate,
    // Update, then the after-update step, as the handlers do. Idle (true)
    // when its updates would change nothing (UpdateChangesNothing) and
    // every change that ends that wakes it. An actor whose class entry has
    // updateThroughHandlers gets the message through its three handlers
    // (iaSendMessage) and is never idle.
    bool DeliverUpdate() final;
    uint32_t GetSuspendableMask() const override { return iaACTOR_SUSPENDABLE; }
    // The base change, then the container's.
    void ChangeSuspendMask(uint32_t previousMode, uint32_t newMode) override;
    // Holds or releases the script object's delayed calls, pauses or
    // resumes the sounds, tells the container.
    void OnSuspendChanged(bool suspended) override;
    void OnRemove(iaOBJECT* remover) override;

    // --- the actor's own operations ---
    // True for a non-empty name; otherwise whether the actor's own name is
    // one the level's scripts refer to (gs_level_script_names.h).
    virtual bool IsLevelListed(const char* name) const;
    // The description's class name, or the actor's name without one.
    virtual dsSTRING ClassNameText() const;
    virtual dsSTRING GetName() const { return m_name; }
    virtual void SetName(const dsSTRING& name) { m_name = name; }
    // "Name:  N\r\nClass: C\r\nLocks: L\r\n"; the class line is
    // ClassNameText, so an actor without a description shows its name.
    virtual dsSTRING Dump() const;
    // A named part of the actor; nothing here.
    virtual void FindObject(const char* name, void** out);
    virtual void ForwardToContainer(const dsDATA& value);
    virtual bool InitFlagQuery() const { return false; }
    // True when every plain property is farmable.
    virtual bool IsFarmable();
    // The properties' state, then (while sounds play) the sound chunk
    // iaCHUNK_SOUNDS: the ids of the playing looping sounds, then the other
    // playing sounds as {id, position in ms}. Loading reads the chunk and
    // restarts nothing.
    virtual void SaveState(fioFILE* file);
    virtual void LoadState(fioFILE* file);
    virtual void WriteStream(ds::BIT_STREAM& stream);
    virtual void ReadStream(ds::BIT_STREAM& stream);
    // Lock and unlock: the synchronised forms when the actor has a
    // synchronised-entity property, the local forms otherwise.
    virtual void Lock();
    virtual void Unlock();
    virtual void SetStateBit(const char* name);
    virtual bool TestStateBit(const char* name) const;
    // True for an empty text; otherwise whether the name begins with it.
    virtual bool IsName(const char* text) const;
    virtual dsSTRING Name() const { return GetName(); }
    virtual bool IsLocked() const { return m_lockCount > 0; }
    // True for an empty name; false without a script object or when no
    // script class has that name; otherwise whether the script object's
    // class is that class or derives from it.
    virtual bool IsKindOf(const char* className) const;
    virtual void PlaySound(const char* sound, const char* object, float volume);
    virtual void PlaySoundVolume(const char* sound, float volume);
    virtual void PlaySoundByProp(const char* sound);
    virtual void MuteSound(const char* sound, const char* object);
    virtual void SetSndParams(const char* importance, const char* volume);
    // Ends the actor through a queued iaMSG_TERM: the next frame for a
    // delay under 1e-6 s, else after `delay` seconds of unsuspended game
    // time (nothing when its termination is already queued).
    virtual void Terminate(float delay);
    virtual void ShowMsg(const char* stringId, float time, const char* usage, bool fillParams, bool showSubs);
    // The length of the class's sound in seconds; 0 when unknown.
    virtual float SoundTime(const char* sound);
    virtual void LockLocal();
    virtual void UnlockLocal();
    // Holds the actor still through bit 0x1 of its suspend mask.
    virtual void DoSuspend(bool suspend);
    // The sounds' frame step: the priority range ends, the sound list's
    // update.
    virtual void OnFrameTime(int32_t milliseconds);
    // Plays one sound of the class: the attachment path (a node of the
    // entity's instance) places it; fill lets the properties complete the
    // request. Nothing while the actor's sounds are blocked (status 1); an
    // unknown id gives status 3; without a sound the request's listeners
    // get a kind-2 notice. The new entry or null.
    virtual sndSOUND_ENTRY* PlaySoundEx(dsSTRID id, sndPLAY_PARAMS* params, const char* path, bool fill);
    // Stops the actor's sounds of the id, or of every id with the prefix
    // before a final "*".
    virtual void StopSound(dsSTRID id);
    // Stores the range when both names are known ("low", "medium", "high").
    virtual void SetSoundPriorityRange(dsSTRID low, dsSTRID high);
    // The properties complete a play request of the id (every property of
    // the container, in its order, may set the volume and add listeners).
    void FillSoundParams(dsSTRID id, sndPLAY_PARAMS* params);
    // Plays a description through the sound list and its group rules.
    virtual sndSOUND_ENTRY* PlaySoundDesc(sndSOUND_DESC* desc, sndPLAY_PARAMS* params, dsSTRID attachment = dsSTRID());
    // Plays here and sends the play to every other client; 1 when a sound
    // started here.
    int64_t PlaySoundAll(dsSTRID id, bool fill);
    // The local side of ShowMsg (also the co-op message's receiver): a voice
    // line ("vo_") with showSubs gets the subtitle listener.
    static void ShowMsgLocal(iaIACTOR* actor, dsSTRID id, const char* usage, bool fill, bool showSubs);
    // Empties the sound list (sounds that must play to their end go to the
    // front end).
    static void ClearSounds(iaIACTOR* actor);
    // The first entry after `after` (from the head for null) whose
    // description starts on the object event `event`.
    sndSOUND_ENTRY* FindSoundByEvent(dsSTRID event, sndSOUND_ENTRY* after);
    // The class's description of the id (one reference), else the front
    // end's; null when neither knows it.
    sndSOUND_DESC* FindSoundDesc(dsSTRID id) const;
    // The container's Init; false refuses the start.
    virtual bool Init(intptr_t data);
    // The container's PostInit, then the script member "custom" from the
    // description; true.
    virtual bool PostInit();
    virtual void Update();
    virtual void PreTerm();
    virtual void Term();
    virtual bool LevelStart();
    virtual void LevelEnd();
    virtual void OnLevelStarted();
    virtual void OnLevelEnded();
    virtual void OnLockedHook() {}
    virtual void OnUnlockedHook() {}
    virtual bool IsInstanceGone() const { return false; }
    // Releases a counted block (dsCountedBlockRelease); null: nothing. The
    // position source is for entities.
    virtual void ReleaseRef(const void* positionSource, void* block);
    virtual void mpLock_();
    virtual void mpUnlock_();

    // Stores the description (releasing the previous one) and copies its
    // class mask; without one the mask of "iactor".
    void SetClassDesc(iactor* desc);
    iactor* GetClassDesc() const { return m_desc.Get(); }
    // Makes the script object of the description's class (a class without
    // base when there is none), named after the actor, owned by it and
    // accepting delayed calls.
    void CreateScriptObject();
    // Raises a pending "OnInitLevel" at once (a restored checkpoint).
    void RaisePendingInitLevel();

    const sslOBJ_REF& GetSslObj() const { return m_sslObj; }
    propCONTAINER* GetContainer() const { return m_container; }
    int32_t GetLockCount() const { return m_lockCount; }
    // Sets the lock count without a lock event (restoring a saved state).
    void SetLockCount(int32_t count) { m_lockCount = count; }
    uint32_t GetPendingEvents() const { return m_pending; }
    iaSTATE_BITS& GetStateBits() { return m_stateBits; }
    const iaSTATE_BITS& GetStateBits() const { return m_stateBits; }
    sndSOUND_LIST& GetSoundList() { return m_sound; }

protected:
    // Adds script events to the pending word (dispatched after the next
    // update) and wakes the update.
    void RaisePending(uint32_t bits)
    {
        m_pending |= bits;
        WakeUpdate();
    }
    // Around the script work after an update (pending events, properties'
    // post-update, the rule program): a class that sets a script context for
    // it does so here.
    virtual void BeginUpdateScripts() {}
    virtual void EndUpdateScripts() {}

private:
    bool HasProperties() const;
    // The pre-handler's part of iaMSG_UPDATE: false (nothing more runs)
    // while no level runs.
    bool BeforeUpdate();
    // True when an update would change nothing: no properties, no pending
    // events, no state bits, no rule program, the sounds settled, and the
    // class is iaIACTOR itself (a derived Update or OnFrameTime may do
    // anything). What ends it wakes the actor's update (WakeUpdate): a
    // pending event or a state bit set, a property added to the container
    // (which then has the actor as owner), a new description or rule
    // program; the sound words change only in the frame step itself.
    bool UpdateChangesNothing() const;
    // Whether the actor is of class iaIACTOR itself, not a derived one.
    bool IsOwnClass() const;
    // Step after iaMSG_UPDATE.
    void AfterUpdate();
    // The sound chunk of the saved state (SaveState).
    void SaveSoundState(fioFILE* file) const;
    void LoadSoundState(fioFILE* file);

    // The container lives inside the actor (one allocation, one cache walk
    // less per update); m_container points at it while it exists. It comes
    // first and what every update reads and writes right after it: the
    // container's property lists are its last members, so an update of an
    // actor with empty containers touches the object's first cache line and
    // the two after the container's head (SetUpdateFootprint).
    std::optional<propCONTAINER> m_containerStore;
    propCONTAINER* m_container = nullptr;
    uint32_t m_pending = 0;
    iaSTATE_BITS m_stateBits;
    sndSOUND_LIST m_sound;
    dsREF_PTR<iactor> m_desc;
    sslOBJ_REF m_sslObj;
    int32_t m_lockCount = 0;
    dsSTRING m_name;
    dsCLASS_MASK m_classMask;
    // Set from OnRemove: the termination this removal delivers does not
    // remove the actor again.
    bool m_removing = false;
    // The class entry's updateThroughHandlers, taken with the description.
    bool m_updateThroughHandlers = false;
};

inline void iaSTATE_BITS::Set(int32_t bit)
{
    if (bit >= 0 && bit < 64) {
        words[bit >> 5] |= 1u << (bit & 31);
        if (actor)
            actor->WakeUpdate();
    }
}

// Walks the actor manager's objects from a position, skipping those that
// are not actors (system singletons).
class iaIACTOR_ITERATOR {
public:
    // Starts at the manager position and moves to the first actor from
    // there; {-1, null} when none.
    void Init(int32_t bucket, iaOBJECT* object);
    // The first actor of the manager.
    void Start();
    void Next();
    iaIACTOR* Get() const { return m_actor; }
    int32_t GetBucket() const { return m_position.bucket; }

private:
    void Settle();

    iaPOSITION m_position;
    iaIACTOR* m_actor = nullptr;
};

// The class mask of "iactor", which every actor class includes, and of
// "entity"; the "entities" registry assigns them when it registers those
// classes (all zero until then). Property descriptions name them as the
// kind of owner they need.
dsCLASS_MASK& iaGetActorClassMask();
dsCLASS_MASK& iaGetEntityClassMask();

// A new reference to the actor's script object; a null reference (no count
// taken) for a null actor.
sslOBJ_REF FromObjectName(const iaIACTOR* actor);
