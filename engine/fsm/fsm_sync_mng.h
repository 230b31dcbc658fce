// The property class "fsm_sync_mng": carries an entity's state-machine
// changes from the machine in host mode to the other machines of the
// session, and sends each client a periodic update record.
//
// It sits next to the entity's "fsm" property. In host mode it listens to
// the root machine's "sync__change_activate_fsm" and sends each change
// record as "MP_FSM_SYNC_CHANGE_STATE" to every client but the local one;
// when the update scheduler gives a client its turn (its update node,
// mp/mp_update_object.h) it collects the active state's update record and
// sends it as "MP_FSM_SYNC_UPDATE" to that client alone. A machine not in
// host mode reads what arrives through the active state of its own
// machine and applies it with "sync__change_apply" or "sync__update"
// (unless the active state answers the skip-sync query, fsmSKIP_SYNC: such
// a machine keeps to itself); a host ignores both messages. What a record holds is the states' own
// business (fsm/fsm_sync.h); an update record is followed by the machine
// property's own record (propFSM::WritePropertyRecord), which the client's
// property reads once the state record fitted.
//
// The messages belong to the sync interface "propFSM_SYNC". A message
// names the entity by the network id of its "prop_syncable_entity"
// ("UID_CONTEXT"), or, for an owner with a "prop_mp_owner_ref", by the
// referenced owner's id and the reference's slot ("EXTENDED_CONTEXT"): the
// slot-th "fsm_sync_mng" of that owner's tree, depth-first, receives it. A
// message whose entity or property cannot be found is dropped. An owner
// with neither identity sends nothing and reports "Missing
// prop_syncable_entity on object NAME" to the diagnostic output. Records are
// written into a stream that starts at 512 bytes and grows as the record
// needs: a record is never cut.
//
// Client masks are 64 bits wide: client 32 and beyond have bits of their
// own, and the local client's index only ever clears its own bit.
//
// Script interface, bound once per class:
//   SetHostMode(isHost : bool)   switches host mode (SetHostMode)
//   IsHostMode() : bool          the host mode (false without a property)
// The natives find their property depth-first in the tree of the calling
// object (the entity's property tree when the class shares its owner's
// script class, the property's own tree otherwise): the first
// "fsm_sync_mng" or a class derived from it. Without one they do nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/fsm/fsm_prop.h"
#include "engine/mp/mp_update_object.h"
#include "engine/mpactor/prop_syncable.h"

class mpSYNC_INTERFACE;

// Local indices of the "propFSM_SYNC" messages.
enum : int32_t { fsmMP_SYNC_CHANGE_STATE = 0, fsmMP_SYNC_UPDATE = 1 };

// The member indices of the class's script interface (-1: not bound).
struct propFSM_SYNC_SCRIPT_INDICES {
    int setHostMode = -1;
    int isHostMode = -1;
};

class propFSM_SYNC_DESC : public propSYNCABLE_DESC {
public:
    // The mask of "fsm_sync_mng".
    const dsCLASS_MASK& GetClassMask() const override;
    // The texts, then (once per class) the two natives.
    bool CompileScripts(const char* context) override;
    void OnCompiled() override;
    // Natives count as bound when `common` is the mask of "fsm_sync_mng".
    void OnReplaced(const dsCLASS_MASK& common) override;

    const propFSM_SYNC_SCRIPT_INDICES& GetScriptIndices() const { return m_indices; }
    bool AreNativesBound() const { return m_nativesBound; }

    static dsCLASS_MASK s_classMask;

private:
    propFSM_SYNC_SCRIPT_INDICES m_indices;
    bool m_nativesBound = false;
};

class propFSM_SYNC : public propSYNCABLE {
public:
    propFSM_SYNC();
    ~propFSM_SYNC() override;

    // Leaves host mode quietly: the root machine forgets the property.
    void Term() override;

    // Switches host mode. On: subscribes to the root machine's changes
    // and broadcasts "sync__server_start" to it; off: unsubscribes and
    // broadcasts "sync__server_stop". Nothing when the mode is already
    // `on`. Answers the mode.
    virtual bool SetHostMode(bool on);
    virtual bool IsHostMode() const { return m_host; }

    // The scheduler's turn of `client`: in host mode and with a
    // "prop_syncable_entity", the active state's update record goes to that
    // client alone. Nothing when the state machine has nothing to tell.
    void SendUpdate(int32_t client);

    // What the handlers call: reads a change or update record from the
    // bytes through the active state and applies it. Nothing in host mode,
    // without a state machine, when the active state asks to be skipped
    // (fsmSkipsSync), or when the record does not read back; an
    // update only with a "prop_syncable_entity".
    void ApplyChange(const uint8_t* bytes, uint32_t size);
    void ApplyUpdate(const uint8_t* bytes, uint32_t size);

    // The owner's "fsm" property, looked up once and kept; null when none.
    propFSM* GetFsm();

    // The clients a change goes to: every client but the local one; none
    // while the session gives the local client no index; every client but
    // client 0 when no session runs.
    static uint64_t GetOtherClientsMask();

private:
    class NODE final : public mpUPDATE_OBJECT {
    public:
        explicit NODE(propFSM_SYNC& owner) : m_owner(owner) {}
        // The owner's "prop_syncable_entity" decides: none, no interface.
        mpSYNC_INTERFACE* GetInterface() override;
        // The owner's record in the network manager's map, when it has a
        // "prop_syncable_entity".
        mpSYNC_RECORD* GetSyncRecord() override;
        void SendUpdate(int32_t client) override { m_owner.SendUpdate(client); }

    private:
        propFSM_SYNC& m_owner;
    };

    static void OnChange(void* user, dsSTRID eventId, void* data);
    // Sends the record's bytes as message `index` to `mask`, followed by
    // the property record of `fsm` when given.
    void Send(int32_t index, uint64_t mask, const class fsmSYNC_RECORD& record, const propFSM* fsm = nullptr);

    NODE m_node;
    propFSM* m_fsm = nullptr;
    bool m_fsmLooked = false;
    bool m_host = false;
};

// The property behind a script object: depth-first in the tree of the
// object's native (an actor's property tree when `entityTree`, else the
// property's own), the first "fsm_sync_mng" or a class derived from it;
// null when none.
propFSM_SYNC* propFindFsmSyncOfScriptObject(const sslOBJ_REF& object, bool entityTree);

// The "propFSM_SYNC" interface, built on first use.
mpSYNC_INTERFACE& fsmSyncInterface();

// Registers "fsm_sync_mng" under "prop_syncable" with its own class mask.
// True; nothing when the registry or "prop_syncable" is missing, or the
// class is there already.
bool propRegisterFsmSync();
