// Synchronisation records of state machines: how a host tells its clients
// which state its machines are in.
//
// A state whose change a client must follow raises a change record
// (fsmRaiseChange). The record travels up through the states that hold the
// raising one, each level wrapping it with the index of the state below it:
// a container in a container change record, a holder in a holder change
// record, a machine in a machine change record (fsmSYNC_CHANGE_REC) that
// also carries the machine's change counter. The outermost machine or holder
// hands it to its listeners with "sync__change_activate_fsm". On the client,
// the same record is read back through the states of the same description
// and applied with "sync__change_apply", which goes down through the same
// indices to exactly the state that raised it.
//
// Update records carry a state's running values: the owner collects them
// with the update-collection query (fsmCollectUpdate) and the client hands
// them back with "sync__update".
//
// Every record is written to and read from a ds::BIT_STREAM. Reading needs
// the state the record belongs to: it creates the records of the states
// below it (their CreateChangeRecord or CreateUpdateRecord). A record whose
// bits do not fit the reader's states (an index at or beyond its count) is
// dropped: Read answers false.
//
// Event data: the "sync__change_activate" events carry an fsmCHANGE_NOTICE,
// "sync__change_apply", "sync__change_apply_offline" and "sync__update" an
// fsmSYNC_RECORD (each handler checks that the record is of its kind).
//
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_strid.h"
#include "engine/fsm/fsm_event_id.h"

namespace ds {
class BIT_STREAM;
}
class fsmSTATE;
class fsmSTATE_BASE;

class fsmSYNC_RECORD {
public:
    fsmSYNC_RECORD() = default;
    virtual ~fsmSYNC_RECORD();
    fsmSYNC_RECORD(const fsmSYNC_RECORD&) = delete;
    fsmSYNC_RECORD& operator=(const fsmSYNC_RECORD&) = delete;

    virtual void Write(ds::BIT_STREAM& stream) const = 0;
    // Reads the record's bits with `owner`, the state that made the empty
    // record; false when they do not fit (the record is to be dropped).
    virtual bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) = 0;
};

// The data of "sync__change_activate" and "sync__change_activate_fsm": a
// change raised by the state at `index` of the receiver. The receiver takes
// the record.
struct fsmCHANGE_NOTICE {
    uint8_t flag = 0;
    uint8_t index = 0;
    std::unique_ptr<fsmSYNC_RECORD> record;
};

// The update-collection query: a state that has something to tell fills
// `record` and answers true.
struct fsmUPDATE_COLLECTION {
    std::unique_ptr<fsmSYNC_RECORD> record;
};

// The state-capture query: the current state of a machine fills `record`
// with everything a joining client needs of it; the machine answers its own
// fsmSYNC_STATE_REC around it.
struct fsmSTATE_CAPTURE {
    std::unique_ptr<fsmSYNC_RECORD> record;
};

// The skip-sync query: a state that keeps its machine to itself (it is not
// to be driven by the synchronisation) sets `skip` and answers true. Asked
// of a client's active state before a record is applied (fsmSkipsSync).
struct fsmSKIP_SYNC {
    bool skip = false;
};
// Whether any state the query reaches from `state` asks to be skipped.
bool fsmSkipsSync(fsmSTATE& state);

// Event ids: "sync__change_apply", "sync__change_apply_offline",
// "sync__update", "sync__change_activate", "sync__change_activate_fsm",
// "sync__server_start", "sync__server_stop", "sync__client_start",
// "sync__client_stop".
const fsmKEPT_EVENT_ID& fsmGetChangeApplyEventId();
const fsmKEPT_EVENT_ID& fsmGetChangeApplyOfflineEventId();
const fsmKEPT_EVENT_ID& fsmGetSyncUpdateEventId();
const fsmKEPT_EVENT_ID& fsmGetChangeActivateEventId();
const fsmKEPT_EVENT_ID& fsmGetChangeActivateFsmEventId();
const fsmKEPT_EVENT_ID& fsmGetServerStartEventId();
const fsmKEPT_EVENT_ID& fsmGetServerStopEventId();
const fsmKEPT_EVENT_ID& fsmGetClientStartEventId();
const fsmKEPT_EVENT_ID& fsmGetClientStopEventId();

// Raises a change of `state`: its parent's handlers of
// "sync__change_activate" get {flag, the state's index, record}. Nothing
// without a parent or a record.
void fsmRaiseChange(fsmSTATE_BASE& state, std::unique_ptr<fsmSYNC_RECORD> record, uint8_t flag = 0);
// The update record of `state`: its handlers of the update-collection query
// (not its Query, which would ask further states); null when none answers.
std::unique_ptr<fsmSYNC_RECORD> fsmCollectUpdate(fsmSTATE& state);

// A container's change record: the change of the child at `index`.
class fsmCONTAINER_CHANGE_REC : public fsmSYNC_RECORD {
public:
    // The index ranged over 0..count, then the child's record.
    void Write(ds::BIT_STREAM& stream) const override;
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    int index = 0;
    // The container's child count when the change was raised.
    int count = 0;
    std::unique_ptr<fsmSYNC_RECORD> child;
};

// A container's update records: one for every child that can make one, in
// child order (the reader reads one for each such child).
class fsmCONTAINER_UPDATE_REC : public fsmSYNC_RECORD {
public:
    struct ENTRY {
        int index;
        std::unique_ptr<fsmSYNC_RECORD> record;
    };
    // The records in list order, with no index and no count.
    void Write(ds::BIT_STREAM& stream) const override;
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    std::vector<ENTRY> entries;
};

// A holder's change record: a change of its nested machine (`fromMachine`,
// `child` the machine's record) or of one of its children.
class fsmHOLDER_CHANGE_REC : public fsmCONTAINER_CHANGE_REC {
public:
    // One bit fromMachine; then the machine's record alone, or the
    // container's form.
    void Write(ds::BIT_STREAM& stream) const override;
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    bool fromMachine = false;
};

// A holder's update records: its nested machine's and its children's, each
// or none.
class fsmHOLDER_UPDATE_REC : public fsmSYNC_RECORD {
public:
    // A presence bit and the machine's record; a presence bit and the
    // children's.
    void Write(ds::BIT_STREAM& stream) const override;
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    std::unique_ptr<fsmSYNC_RECORD> machine;
    std::unique_ptr<fsmCONTAINER_UPDATE_REC> children;
};

// A machine's change record: the machine went to `stateIndex` (-1 none);
// `payload` is that state's own change record, or none.
class fsmSYNC_CHANGE_REC : public fsmSYNC_RECORD {
public:
    // The counter in 3 bits, the index ranged over 0..stateCount (-1 as all
    // ones of that width), a bit telling whether a payload follows, the
    // payload.
    void Write(ds::BIT_STREAM& stream) const override;
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    int stateIndex = -1;
    int stateCount = 0;
    std::unique_ptr<fsmSYNC_RECORD> payload;
    int counter = 0;
};

// A machine's update (and captured state) record: the current state's
// record `payload` for the state at `stateIndex`.
class fsmSYNC_STATE_REC : public fsmSYNC_RECORD {
public:
    // The counter in 3 bits, the index ranged over 0..stateCount, the
    // payload. Without a payload the index goes as all ones (no state) and
    // nothing follows.
    void Write(ds::BIT_STREAM& stream) const override;
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    int stateIndex = -1;
    int stateCount = 0;
    std::unique_ptr<fsmSYNC_RECORD> payload;
    int counter = 0;
};
