// Delayed script calls: a function of an object called "later", after a
// delay in seconds and optionally in a named group.
//
// One sslDELAYED_CALL record keeps one scheduled call: the object, the
// function's member index, the arguments taken off the value stack, the time
// left, the group, the hold count, the object that scheduled the call (handed
// on to the call) and the value the event manager's variable "SyncContext"
// had when the call was scheduled (put back around the call).
//
// The run time (sslSystem) keeps the records in one list and counts them
// down once per frame (ScheduleDelayed, UpdateDelayed, ControlDelayed,
// ClearDelayed, SaveDelayed and LoadDelayed are defined with this module).
// Object flag 0x2 holds all calls of an object, 0x4 lets an object accept
// calls and 0x8 marks an object with pending calls.
//
// Records and lists are used on the main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_obj_ref.h"

class fioFILE;
class sslSTACK;

// Writes and reads object references inside a save file (the game decides
// how an object is named there).
class sslSAVE_HANDLER {
public:
    virtual ~sslSAVE_HANDLER() = default;
    // False when the reference cannot be written.
    virtual bool WriteObject(fioFILE* file, const sslOBJ_REF& object) = 0;
    // False (out null) when the reference read does not resolve.
    virtual bool ReadObject(fioFILE* file, sslOBJ_REF& out) = 0;
};

// Chunk ids of a record inside a save file.
enum {
    sslDC_CHUNK_OBJECT = 240,
    sslDC_CHUNK_BOUND = 241,
    sslDC_CHUNK_FUNC_INDEX = 242,
    sslDC_CHUNK_TIME_LEFT = 243,
    sslDC_CHUNK_ARG_COUNT = 244,
    sslDC_CHUNK_ARG = 245,
    sslDC_CHUNK_ARG_TYPE = 246,
    sslDC_CHUNK_ARG_VALUE = 247,
    sslDC_CHUNK_GROUP = 248,
    sslDC_CHUNK_HOLD = 249,
};

// Chunk ids of the list inside a save file.
enum {
    sslDL_CHUNK_COUNT = 240,
    sslDL_CHUNK_RECORD = 241,
    sslDL_CHUNK_OBJECT_VALUES = 242,
};

class sslDELAYED_CALL {
public:
    // A free record: no object, index -1, no arguments.
    sslDELAYED_CALL() = default;

    // Fills the record and takes `count` arguments off the stack, the top
    // into the last argument, popping each. When an argument cannot be read
    // the rest are popped, the index becomes -1 and the read's status is
    // returned (the record is then finished by its next Step).
    sslRESULT Capture(const sslOBJ_REF& target, const sslOBJ_REF& boundObject, int index, float delay,
                      dsSTRID groupName, int count, sslSTACK& stack);
    // One frame of `seconds`: true when the record is finished (its object
    // is null or dead, its index -1, or the call ran and the record was
    // freed); false while it is held or time is left. The call's own status
    // is not reported.
    bool Step(float seconds);
    // Releases both objects; index -1, hold count 0, no group. The
    // arguments stay (a call running from them may still use them).
    void Free();
    // True while the call waits to run.
    bool IsPending() const { return !object.IsNull() && funcIndex >= 0; }

    // The record's chunks, closed by an end chunk. Status sslST_NO_RUN_TIME (only the end
    // chunk written) when the object is null or has no class.
    sslRESULT Save(fioFILE* file, sslSAVE_HANDLER& handler) const;
    // Frees the record, then reads chunks up to the end chunk. Status sslST_BAD_RECORD when
    // the object does not resolve or an argument cannot be read; the record
    // is then free.
    sslRESULT Load(fioFILE* file, sslSAVE_HANDLER& handler);

    sslOBJ_REF object;
    sslOBJ_REF bound;
    int funcIndex = -1;
    dsVECTOR<dsDATA> arguments;
    float timeLeft = 0.0f;
    dsSTRID group;
    int holdCount = 0;
    dsDATA syncContext;
};

// Control modes of sslSystem::ControlDelayed.
enum {
    sslDELAYED_HOLD = 0,
    sslDELAYED_RELEASE = 1,
    sslDELAYED_KILL = 2,
    sslDELAYED_FORCE = 3,
};

// The run time's list of records (owned, one heap object per call).
struct sslDELAYED_LIST {
    sslDELAYED_LIST() = default;
    ~sslDELAYED_LIST();
    sslDELAYED_LIST(const sslDELAYED_LIST&) = delete;
    sslDELAYED_LIST& operator=(const sslDELAYED_LIST&) = delete;

    dsVECTOR<sslDELAYED_CALL*> calls;
    // The save handler while the list is saved or loaded, else null.
    sslSAVE_HANDLER* saveContext = nullptr;
    // Above 0 while UpdateDelayed walks the list: records are then freed,
    // never deleted, by everything but that walk.
    int updating = 0;
};
