// The script run time: the registries every script and native binding
// resolves against.
//
// sslSystem keeps the script type names (a name per value type), the
// script classes by name, the live objects (in creation order, and the
// uniquely named ones sorted by name with a byte-wise comparison), the
// global object "__global" whose class carries the global script functions,
// and the value stack on which all script code runs. Diagnostics go to one
// optional process-wide log callback, silent by default.
//
// Objects are live (listed, named when their name is unique) or dead (flag
// 0x1, in no list); RemoveObject and RestoreObject move them. The run time
// holds a counted reference to each live object, so a removed object lives
// on while others hold references and they see it as dead.
//
// Only the main thread uses the run time; reference counts are the only
// thing changed from other threads.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"
#include "engine/ssl/ssl_obj_ref.h"

class sslSTACK;
class sslFUNC;
class sslSAVE_HANDLER;
class fioFILE;
struct sslDELAYED_LIST;
struct m3dRAND;

// A compiled standalone function (no class), filled by CompileFunction and
// run with sslOBJ_REF::CallStandalone; owns its function.
class sslSTANDALONE_FUNC {
public:
    sslSTANDALONE_FUNC() = default;
    ~sslSTANDALONE_FUNC();
    sslSTANDALONE_FUNC(const sslSTANDALONE_FUNC&) = delete;
    sslSTANDALONE_FUNC& operator=(const sslSTANDALONE_FUNC&) = delete;

    const sslFUNC* Get() const { return function; }
    // Takes ownership of `compiled` (the previous function is deleted).
    void Reset(sslFUNC* compiled);

private:
    sslFUNC* function = nullptr;
};

// A test on objects for FindObjectIf.
class sslOBJECT_PREDICATE {
public:
    virtual ~sslOBJECT_PREDICATE() = default;
    virtual bool Test(const sslOBJ_REF& object) const = 0;
};

using sslOBJECT_HOOK = void (*)(sslOBJ_REF object);
// Levels of the log callback's lines.
enum sslLOG_LEVEL : int {
    sslLOG_INFO = 0,    // the run time's own lines (sslSystem::Log)
    sslLOG_ERROR = 1,   // errors and hints, with their script line
};
// The log callback: level (an sslLOG_LEVEL), text, script line.
using sslLOG_CALLBACK = void (*)(int level, const char* text, int line);

class sslSystem {
public:
    sslSystem();
    ~sslSystem();
    sslSystem(const sslSystem&) = delete;
    sslSystem& operator=(const sslSystem&) = delete;

    // Registers the basic script types ("void", "int", "bool", "float",
    // "string", "wstring", "object", "psSECTION", "psARRAY") and creates the
    // global class and object "__global". Returns 1.
    int Init();
    // Removes every object (marking it dead and resetting its values), drops
    // the classes, types and the stack, and logs how many classes and
    // objects are still alive when any are ("N sslCLASSes and M sslOBJECTS
    // still active on sslSystem::Term"): someone still holds them.
    void Term();

    // --- type names ---
    // False (last status sslST_NAME) when the name is taken; the old entry stays.
    bool RegisterType(dsSTRID name, const dsDATA_TYPE* type);
    // Null when the name is not registered (text: looked up without
    // interning).
    const dsDATA_TYPE* FindType(dsSTRID name) const;
    const dsDATA_TYPE* FindType(const char* name) const;
    // The first name registered for the type; the null id when none.
    dsSTRID FindTypeName(const dsDATA_TYPE* type) const;

    // --- classes ---
    // A new, empty class on `base` (may be null) owned by this run time; the
    // base is finalised first.
    sslCLASS_REF CreateClass(const sslCLASS_REF& base);
    // Enters or redirects a class name; the empty id or a null class: no-op.
    sslRESULT NameClass(dsSTRID name, const sslCLASS_REF& cls);
    void UnnameClass(dsSTRID name);
    sslCLASS_REF FindClass(dsSTRID name) const;
    // Removes the first name entry that refers to `cls`.
    void DropClass(const sslCLASS_REF& cls);

    // --- objects ---
    // A new live object of `cls` with the native owner; a non-empty name
    // that no live object holds makes it reachable through FindObject (a
    // taken name leaves it unnamed in the registry). Null when the class is
    // null.
    sslOBJ_REF CreateObject(const sslCLASS_REF& cls, const char* name, void* native);
    // Marks the object dead, resets its values and unlists it; open
    // iterations keep their place. Null or dead objects: nothing.
    void RemoveObject(const sslOBJ_REF& object);
    // Revives a removed object: listed again at the end, named when its
    // name is free. Null or live objects: nothing.
    void RestoreObject(const sslOBJ_REF& object);
    // The live object of that name; null when none.
    sslOBJ_REF FindObject(const char* name) const;
    sslOBJ_REF FindObject(const dsSTRING& name) const { return FindObject(name.CStr()); }
    bool HasObject(const char* name) const { return !FindObject(name).IsNull(); }
    // As FindObject; an unknown name sets the last status to 4.
    sslOBJ_REF GetObject(const char* name);
    // Advances `position` to the next live object of `filter` or a class
    // derived from it (any class when null); null at the end.
    sslOBJ_REF NextObject(int& position, const sslCLASS_REF& filter) const;
    // The first live object the predicate accepts; null when none.
    sslOBJ_REF FindObjectIf(const sslOBJECT_PREDICATE& predicate) const;
    // Live objects.
    int GetObjectCount() const;
    sslOBJ_REF GetGlobalObject() const;
    // The same without a reference: the run time holds its global object
    // until Term.
    sslOBJECT* GetGlobalObjectPointer() const;
    void SetObjectHooks(sslOBJECT_HOOK created, sslOBJECT_HOOK removed);

    // The value stack of all script code of this run time.
    sslSTACK& GetStack();

    // Compiles `text` as one standalone function into `out`; defined with
    // the script compiler.
    sslRESULT CompileFunction(const char* text, sslSTANDALONE_FUNC& out, const char* hint);

    // --- diagnostics ---
    // One line to the log callback (nothing without one), indented, with
    // the log prefix and suffix; a pending frame report goes first.
    void Log(const char* text);
    void LogIndent();
    void LogUnindent();
    // Counts frames for the report Log writes before its next line.
    void CountFrame(float seconds);
    // Text put before every line Log writes, and text put after the next
    // line only (delayed calls mark their diagnostics so). Null: empty.
    void SetLogAffixes(const char* prefix, const char* suffix);

    // --- running depth ---
    // Raised while the delayed calls of a frame are processed and while a
    // compiled standalone function runs; lowering stops at 0.
    void RaiseRunningDepth();
    void LowerRunningDepth();
    int GetRunningDepth() const;

    // --- delayed calls (ssl_delayed.cpp) ---
    // Schedules function `index` of `object` to run after `delay` seconds,
    // taking `count` arguments off `stack` (popped in every case). Code sslST_RUN_ERROR
    // for a null object or one without flag 0x4 (nothing scheduled); an
    // argument that cannot be read gives its status and the call is dropped
    // at the next update.
    sslRESULT ScheduleDelayed(const sslOBJ_REF& object, int index, const sslOBJ_REF& bound, float delay, int count,
                              sslSTACK& stack, dsSTRID group);
    // One frame: counts every pending call down and runs the due ones; calls
    // scheduled meanwhile are first counted in the next frame. Deletes the
    // finished records and counts the frame for the report.
    void UpdateDelayed(float seconds);
    // Applies the mode (sslDELAYED_HOLD, _RELEASE, _KILL, _FORCE) to the calls of
    // `object` (null: every object) in `group` (null id: every group).
    void ControlDelayed(int mode, dsSTRID group, const sslOBJ_REF& object);
    // Advances by `seconds` each pending call of `object` whose time left is
    // `remaining` (within `tolerance`) and whose function is not named
    // `skip`, running those that fall due (unless the object's calls are
    // held); a call that ran, or whose object is dead, is finished.
    void AdvanceDelayed(const sslOBJ_REF& object, float remaining, float tolerance, float seconds, dsSTRID skip);
    // Clears flag 0x8 on every live object; deletes every record (when
    // `deleteRecords`) or frees them for the next update to remove.
    void ClearDelayed(bool deleteRecords);
    // The list and the live objects' stored values in chunks 240-242.
    sslRESULT SaveDelayed(fioFILE* file, sslSAVE_HANDLER& handler);
    // Frees the current calls and reads the chunks of SaveDelayed; records
    // and objects that do not resolve are skipped. Always code sslST_OK.
    sslRESULT LoadDelayed(fioFILE* file, sslSAVE_HANDLER& handler);
    // Records in the list, free ones not yet removed included.
    int GetDelayedCount() const;
    // The save handler while delayed calls are saved or loaded, else null.
    sslSAVE_HANDLER* GetSaveContext() const;

    // The status of the last registry operation.
    sslRESULT GetLastStatus() const { return lastStatus; }

private:
    struct LISTS;
    // Clears flag 0x8 on `object` unless a pending record other than
    // `except` refers to it.
    void DropPendingFlag(const sslOBJ_REF& object, const void* except);

    LISTS* lists;
    sslDELAYED_LIST* delayed;
    sslRESULT lastStatus;
};

// The process-wide run time (created on first use, never destroyed).
sslSystem* sslGetSystem();

// The two generators of the script random-number functions: one for the
// integer functions, one for the float functions. Both start from the
// millisecond clock at static initialisation.
m3dRAND& sslGetIntRandom();
m3dRAND& sslGetFloatRandom();
// Sets both generators to `seed`, so that a run can be repeated (tests).
void sslSeedRandom(uint32_t seed);

// Replaces the process-wide log callback (null: silent).
void sslSetLogCallback(sslLOG_CALLBACK callback);
sslLOG_CALLBACK sslGetLogCallback();
// The text at sslLOG_ERROR with a script line, to the log callback if any.
void sslLogError(const char* text, int line);
