// iactor: the class description of every actor class.
//
// The "entities" registry (actor/ia_startup.h) makes one for each actor
// class and reads the class's parameter section into it. Actors of the
// class (actor/ia_actor.h) take from it their update priority, their lock
// limits, the synchronisation mode, the properties they carry (a
// "prop_container" description), the "custom" section and their script
// class, into which the class's own "#ssl" text is compiled on top of the
// parent class's and of its properties' texts, functions and events (so
// the text can handle the properties' events and override their
// functions).
//
// Keys of a class section:
//   IACTIVE { nmbLocks, maxLocks, minLocks }  lock count at level start and
//                     its limits (-1: none); without the section the keys
//                     are read from the class section itself
//   priority          update priority, taken only from 36 to 54 and only
//                     once (a later SetPriority from code keeps it)
//   isSyncNoCreateOnClient, isSndPlayHidden   flags
//   DOMAIN { syncMode }   "host" 1, "sync" 2, "local_player" 3, other 0
//   custom { ... }    merged over the parent's; the script member "custom"
//   exportToSSL [..]  keys declared as script members with their values
//   KEY = VALUE       a key named like a script data member sets its default
//   properties {...}  the properties of the class (actor/prop_container.h)
//   #ssl              script text compiled into the class's script class
//   isIterable        the class gets a script class of its own
//   sml_program {..}  rules run on each actor after its update (sml/)
// A missing key keeps what the parent's description gave.
//
// State names: a program-wide list of names (iaSTATE_NAMES) and, per
// description, a table of indices into it; a name's position in the table
// is the number of its state bit, so only the first 64 names have a bit.
// A derived description starts with a copy of its parent's table.
//
// The script methods and events of actors are bound once, on the script
// class of the root description "iactor", from which every actor class's
// script class derives; their member indices are the same in every class.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/dsc_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/ds_class_mask.h"
#include "engine/ps/ps_section.h"
#include "engine/sound/snd_class_sounds.h"

class iaIACTOR;
class propCONTAINER_DESC;
class smlPROGRAM;

// The program-wide list of state names, appended to on first use and never
// shrunk. Names compare exactly (letter case counts).
namespace iaSTATE_NAMES {
// The index of the name; -1 when it is not listed.
int32_t Find(const char* name);
// The index of the name, appending it when missing; -1 for null.
int32_t Add(const char* name);
// The name at an index; null outside the list.
const char* At(int32_t index);
int32_t Count();
// The names the physics code gives the two look-ups.
inline int32_t FindGlobal(const char* name) { return Find(name); }
inline int32_t FindOrAddGlobal(const char* name) { return Add(name); }
}   // namespace iaSTATE_NAMES

// Bits of the description's flag word.
enum : uint32_t {
    iaDESC_SND_PLAY_HIDDEN = 0x1,            // "isSndPlayHidden"
    iaDESC_PRIORITY_FROM_DATA = 0x2,         // "priority" was taken from the class section
    iaDESC_SYNC_NO_CREATE_ON_CLIENT = 0x4,   // "isSyncNoCreateOnClient"
    iaDESC_CLASS_NAMED = 0x8                 // the script class is registered under the class name
};

// Synchronisation modes ("syncMode" of the section "DOMAIN").
enum iaSYNC_MODE : int32_t { iaSYNC_OTHER = 0, iaSYNC_HOST = 1, iaSYNC_SYNC = 2, iaSYNC_LOCAL_PLAYER = 3 };

// The script events and methods bound on the root actor class, in binding
// order. The events raised by bit use these bits of the pending-event word.
enum iaMEMBER : int {
    iaMEMBER_ON_LOCKED,
    iaMEMBER_ON_UNLOCKED,
    iaMEMBER_ON_INIT_LEVEL,
    iaMEMBER_ON_TERM,
    iaMEMBER_ON_FARM_SAVE_STATE,
    iaMEMBER_ON_FARM_RESTORE_STATE,
    iaMEMBER_ON_FARM_RESTORE,
    iaMEMBER_LOCK,
    iaMEMBER_UNLOCK,
    iaMEMBER_NAME,
    iaMEMBER_IS_NAME,
    iaMEMBER_IS_LOCKED_NOW,
    iaMEMBER_IS_KIND_OF,
    iaMEMBER_SET_STATE,
    iaMEMBER_PLAY_SOUND,
    iaMEMBER_PLAY_SOUND_VOLUME,
    iaMEMBER_PLAY_SOUND_BY_PROP,
    iaMEMBER_MUTE_SOUND,
    iaMEMBER_SET_SND_PARAMS,
    iaMEMBER_SHOW_MSG,
    iaMEMBER_TERMINATE,
    iaMEMBER_SOUND_TIME,
    iaMEMBER_MP_LOCK,
    iaMEMBER_MP_UNLOCK,
    iaMEMBER_DO_SUSPEND,
    iaMEMBER_COUNT
};

// Script handlers a class description names for moments of its actors,
// by member index of the class's script class (-1: none; a derived class
// starts with its parent's): the gravity link taking and releasing the
// actor, and bit 0x10 of the actor's suspend mask becoming set and clear
// (the clear one is also the revival slot: a revived player's). What names
// them is the class's code (SetHandler): an entity's class names its
// "Hide()" and "Show()" for the suspend bit; no class names the gravity
// link's yet. Called with no arguments (iaRaiseDescHandler).
enum iaDESC_HANDLER : int {
    iaHANDLER_MANIPULATOR_CONNECTED,
    iaHANDLER_MANIPULATOR_DISCONNECTED,
    iaHANDLER_SUSPEND_BIT_SET,
    iaHANDLER_SUSPEND_BIT_CLEARED,
    iaHANDLER_COUNT
};

// Bits of an actor's pending script events.
enum : uint32_t { iaEVENT_ON_LOCKED = 0x1, iaEVENT_ON_UNLOCKED = 0x2, iaEVENT_ON_INIT_LEVEL = 0x4 };

class iactor : public sslDESC {
public:
    // Priority 50, no locks and no lock limits, syncMode 1 ("host"), no
    // properties, no state names, no program.
    iactor();
    iactor(const iactor& other);
    iactor& operator=(const iactor& other);
    ~iactor() override;

    // Takes the script class's name out of the script system when this
    // description entered it.
    void UnregisterClass() override;
    // Reads the keys listed at the top (the sslDESC part first, which makes
    // the next build derive a new class).
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The properties' texts, functions and events (the container's
    // CompileScripts), then "#ssl" on top of them, "isIterable", the
    // class's name in the script system, "sml_program".
    void ParseScripts(const psSECTION& section, const char* context) override;
    // Binds the actor events and methods on a new script class without a
    // base, once per description tree (the flag is copied to derived
    // descriptions). False at the first binding that fails.
    virtual bool RegisterScriptMethods();
    // The mask of "iactor"; a description class of its own answers its own.
    virtual void GetClassMask(dsCLASS_MASK& out) const;

    // Sets the priority unless the class section gave one.
    void SetPriority(int32_t priority);
    // Runs the description's rule program on the actor; nothing without one.
    void RunProgram(iaIACTOR* actor) const;

    // The position of the name in the state-name table; -1 when missing.
    int32_t FindStateName(const char* name) const;
    // That position, the name appended to the table when missing; -1 for
    // null.
    int32_t AddStateName(const char* name);
    // The number of "START", looked up (and added) once per description.
    int32_t StateBitStart();
    int32_t GetStateNameCount() const { return m_stateNames.Count(); }
    // The class's sound table; a derived class starts with its parent's.
    sndCLASS_SOUNDS& GetSounds() { return m_sounds; }
    const sndCLASS_SOUNDS& GetSounds() const { return m_sounds; }

    // The member index of an actor event or method; -1 before binding.
    int GetMemberIndex(iaMEMBER member) const { return m_members[member]; }
    // The member index of a handler; -1 when none is named.
    int32_t GetHandler(iaDESC_HANDLER handler) const { return m_handlers[handler]; }
    void SetHandler(iaDESC_HANDLER handler, int32_t member) { m_handlers[handler] = member; }

    int32_t GetPriority() const { return m_priority; }
    int32_t GetNmbLocks() const { return m_nmbLocks; }
    int32_t GetMaxLocks() const { return m_maxLocks; }
    int32_t GetMinLocks() const { return m_minLocks; }
    int32_t GetSyncMode() const { return m_syncMode; }
    uint32_t GetFlags() const { return m_flags; }
    const psSECTION& GetCustom() const { return m_custom; }
    // The properties of the class's actors; null when the property registry
    // did not exist when the class was read.
    propCONTAINER_DESC* GetContainerDesc() const;
    const smlPROGRAM* GetProgram() const { return m_program; }
    bool IsBound() const { return m_bound != 0; }

    // The mask of the root class "iactor" (actor/ia_actor.h's
    // iaGetActorClassMask).
    static dsCLASS_MASK& ClassMask();

protected:
    // Sets (on) or clears bits of the flag word; derived descriptions keep
    // their own bits above iactor's.
    void SetFlagBits(uint32_t bits, bool on) { m_flags = on ? (m_flags | bits) : (m_flags & ~bits); }

private:
    void CopyFields(const iactor& other);
    void ReadLocks(const psSECTION& section);
    void ReadCustom(const psSECTION& section);
    bool ExportKeys(const psSECTION& section);
    void ReadMemberDefaults(const psSECTION& section, bool built);
    void ReadContainer(const psSECTION& section, const char* context);

    int m_members[iaMEMBER_COUNT];
    int32_t m_handlers[iaHANDLER_COUNT] = {-1, -1, -1, -1};
    int32_t m_startBit = -1;
    dsREF_PTR<dscDESC> m_containerDesc;
    psSECTION m_custom;
    uint32_t m_flags = 0;
    int32_t m_priority = 50;
    int32_t m_nmbLocks = 0;
    int32_t m_maxLocks = -1;
    int32_t m_minLocks = -1;
    smlPROGRAM* m_program = nullptr;   // counted (smlPROGRAM::AddRef)
    dsVECTOR<int32_t> m_stateNames;
    sndCLASS_SOUNDS m_sounds;
    int32_t m_syncMode = iaSYNC_HOST;
    uint8_t m_bound = 0;
};

// Calls an actor's script method through its script object, so that a
// script class that replaces the method is honoured. Code 1 when the actor
// has no script object or description, else the call's status.
sslRESULT iaCallScriptMethod(const iaIACTOR& actor, iaMEMBER member, dsDATA* arguments, int count, dsDATA* result);
// Raises (an event) or calls (a method) the handler its class description
// names on the actor's script object, by member index (a script class that
// replaces it is honoured), without arguments; false when none is named,
// without a script object, or when the call fails.
bool iaRaiseDescHandler(const iaIACTOR& actor, iaDESC_HANDLER handler);
