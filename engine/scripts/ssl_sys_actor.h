// The script-system actor: the game-side face of the script run time.
//
// sslSYS_ACTOR is one managed object of the actor manager, made by the
// script start-up (scripts/ssl_init.h) and reached through sslGetSysActor.
// Each frame (iaMSG_UPDATE) it runs the run time's delayed calls with the
// frame time; at a level start (iaMSG_LEVEL_STARTED) it runs the level
// script (below) and at a level end (iaMSG_LEVEL_ENDED) it cancels every pending delayed call; while the
// mode word holds "pause" (0x2) the global object's delayed calls are held.
//
// It owns the running scripts: a table of slots addressed by int ids
// (0..16383) with the ascending list of running ids, and the script object
// "sslSys" through which scripts call
//   StartScript(name : string) : int
//   StartScriptArgs(name : string, args : params) : int
//   TermScript(id : int, isImmediate : bool = false)
// and it adds the global function "FindSslObj (name : string) : object".
// A script name is a class of the "gscls" registry, or a script record:
// the parameter-script file "<name>_PC.ssl", else "<name>.ssl", whose
// "type" names the class (default "ssl_obj") and whose "ssl" text, when
// present, gives the script a class of its own.
//
// Ids come only from StartScript: TermScript, TermScriptNow and
// GetScriptObject ignore (or answer null for) an id that is not running,
// and a deferred termination (sslMSG_TERM_SCRIPT) names the script it was posted
// for, so it never ends a later script that took the same id.
//
// Level script: at the first level start seen by the actor the record
// "global.ssl" is loaded, the bit-event "OnInitLevel" (bit value 4) is added
// to the global class and the record's "ssl" text is compiled into the
// global object; at every level start that bit-event is raised.
//
// Global events: every script it starts receives the global events its
// class declares (scripts/ssl_global_events.h) while it runs.
//
// Shut-down: TerminateAll deletes every running instance without "OnTerm"
// and ends the run time (sslSystem::Term).
//
// Main thread only, inside actor messages.
#pragma once

#include <cstdint>

#include "engine/actor/ia_object.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/scripts/ssl_data_helpers.h"
#include "engine/scripts/ssl_global_events.h"
#include "engine/ssl/ssl_obj_ref.h"

// The deferred-termination message: record {0x40, size, id, serial}.
constexpr int32_t sslMSG_TERM_SCRIPT = 1244;
// The actor's update priority.
constexpr int32_t sslSYS_ACTOR_PRIORITY = 87;

class sslSYS_ACTOR : public iaOBJECT {
public:
    sslSYS_ACTOR();
    // Deletes the instances still running (without "OnTerm"), frees the
    // slot table, removes "sslSys" from the run time when it is still
    // alive, and clears the global pointer when it names this actor.
    ~sslSYS_ACTOR() override;

    // Update priority 87, a class for "sslSys" with the three natives, the
    // object "sslSys" owned by this actor, and "FindSslObj" on the global
    // class (its status ignored). Always true.
    bool InitScriptInterface();

    // Starts the script `name` with the parameters (null: an empty list)
    // and returns its id; -1 when the name is neither a registry class nor
    // a record, the class makes no instances, 16384 scripts already run, or
    // the record's "ssl" text does not compile (then "FILE:LINE: MESSAGE"
    // goes to the error output, os/os_log_output.h, and nothing runs).
    // The id is valid, and "GetScriptId" answers it, while "OnInit" runs.
    int32_t StartScript(const dsSTRING& name, const dsVECTOR_PARAM_LIST* params);
    // Immediate: TermScriptNow before returning. Otherwise posts message
    // 1244 to this actor; the script ends when the manager delivers it.
    // An id that is not running is ignored.
    void TermScript(int32_t id, bool isImmediate);
    // Calls the script's "OnTerm", deletes its instance (removing its
    // object) and frees the id. Nothing for an id that is not running or
    // whose termination is already under way.
    void TermScriptNow(int32_t id);
    // The script object of a running script; null for any other id.
    sslOBJ_REF GetScriptObject(int32_t id) const;
    // Deletes every running instance in ascending id order without
    // "OnTerm", frees their ids, then ends the run time (sslSystem::Term).
    void TerminateAll();

    // 1000, 1012, 1013, 1244 and 5 as described above; 0 for 5, else 1.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // The base step, then "pause" appearing sets the global object's hold
    // flag and "pause" disappearing clears it.
    void ChangeSuspendMask(uint32_t previousMode, uint32_t newMode) override;

    bool IsRunning(int32_t id) const;
    int32_t GetRunningCount() const { return m_running.Count(); }
    const dsVECTOR<int32_t>& GetRunningIds() const { return m_running; }
    // The name a running script was started under; empty for other ids.
    dsSTRING GetScriptName(int32_t id) const;
    // Where line `line` of a script's text stands: for the running script
    // read from a record whose own class (the one its text compiled into)
    // is `owner`, the record's file and the line in it (0 when the text is
    // not found in the file as it stands now, or `line` is 0). False when no
    // running script read from a record has that class.
    bool FindScriptLine(const sslCLASS* owner, int line, dsSTRING& file, int& fileLine) const;
    sslOBJ_REF GetSysObject() const { return m_object; }
    const sslGLOBAL_EVENTS& GetGlobalEvents() const { return m_globalEvents; }

private:
    void RunLevelScript();
    // Deletes every running instance and frees its id, without "OnTerm".
    void DeleteAllInstances();
    // Deletes the instance in id's slot, frees the id and takes it off the
    // running list.
    void FreeSlot(int32_t id);
    static dsVECTOR<sslOBJ_REF> RunningObjects(void* actor);

    sslOBJ_REF m_object;
    sslSCRIPT_SLOTS m_slots;
    dsVECTOR<int32_t> m_running;
    bool m_levelScriptLoaded = false;
    sslGLOBAL_EVENTS m_globalEvents{&sslSYS_ACTOR::RunningObjects, this};
};

// The process-wide actor (null before the script start-up and after its
// shut-down).
sslSYS_ACTOR* sslGetSysActor();
void sslSetSysActor(sslSYS_ACTOR* actor);
