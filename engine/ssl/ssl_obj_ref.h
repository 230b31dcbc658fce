// Script object and class references: how native code holds, calls and
// binds script objects.
//
// sslOBJ_REF is one pointer to an sslOBJECT (ssl_object.h), sslCLASS_REF one
// pointer to an sslCLASS (ssl_class.h); both are intrusive counted
// references (interlocked counts, the target is destroyed when its count
// falls to 0), so references may be copied and released on any thread,
// while calls run on the main thread.
//
// Every call through a reference checks the reference, finds the member (by
// index, or by name in the class and then its bases) and hands the call to
// the object, which runs the native callback or the script code. Statuses are
// sslRESULT codes, named by sslSTATUS below.
// The status keeps no text: a failure's message reaches only an installed
// result-message hook (below), and is not formed without one; the run
// time's own diagnostics go to its log callback (ssl_system.h).
//
// This header also carries the value type "ssl_object" (type id 15,
// registration index 26) that holds an object reference in a dsDATA, the
// reads of a value as a reference, and how native binding (ds/ds_native.h)
// takes references as arguments and results. The run time itself is
// ssl_system.h.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_native.h"
#include "engine/ds/ds_word_type.h"

class sslOBJECT;
class sslCLASS;
class sslSystem;
class sslOBJ_REF;
class sslCLASS_REF;
class sslSTANDALONE_FUNC;
class dsVECTOR_PARAM_LIST;
class fioFILE;

// The codes of a status. The numbers are fixed: they are what callers
// across the engine compare and what diagnostics print.
// clang-format off
enum sslSTATUS : int {
    sslST_OK          = 0,    // success
    sslST_REFUSED     = 1,    // null reference or class, class finalised, member refused;
                              // compile errors of locals, containers and labels
    sslST_NO_RUN_TIME = 2,    // a delayed-call record saved without a run time
    sslST_SYNTAX      = 3,    // syntax error in script, signature or rule text
    sslST_NAME        = 4,    // name not found, or name already in use; compile errors of
                              // names, overrides, type names and handler conditions
    sslST_DUPLICATE   = 5,    // bit of a bit-event already in use; a name registered twice;
                              // duplicated parameter names
    sslST_RUN_ERROR   = 7,    // index out of range, member of another kind, a value that is
                              // no object reference, any other run-time error of a script
    sslST_BAD_RECORD  = 8,    // a delayed-call record that cannot be loaded
    sslST_PASS_ON     = 9,    // event-handler chains only: the event goes on to the next handler
    sslST_HANDLED     = 10,   // event-handler chains only: the chain ends, the event handled
};
// clang-format on

// A call's status: code (an sslSTATUS, sslST_OK for success) and the script
// line of a compile error.
struct sslRESULT {
    int code = sslST_OK;
    int line = 0;

    // Sets the code (an sslSTATUS); the message (printf-style) is kept by no
    // one: it is formed only for an installed message hook (see below).
    // Returns *this.
    sslRESULT& SetCode(int newCode, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool IsOk() const noexcept { return code == sslST_OK; }
};

// Receives the code and the formed message of every failure status set with
// a message; for developer tools and tests. Null (the default): messages
// are not formed at all. Main thread only, like the calls that set them.
// Answers the previous hook.
using sslRESULT_MESSAGE_HOOK = void (*)(int code, const char* message);
sslRESULT_MESSAGE_HOOK sslSetResultMessageHook(sslRESULT_MESSAGE_HOOK hook);

// A static native callback (bound with AddCbFuncEx): the argument count, the
// arguments in parameter order, the object whose function is called, the
// result value to fill (empty on entry) and the object that made the call.
// The two references belong to the callback.
using sslCB_FUNC_EX = void (*)(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF caller);
// A member native callback (bound with AddCbFunc): a plain function that
// receives the object's native owner first (a small thunk casts it to the
// owner's class), then the argument count, the arguments in parameter order,
// the result value to fill (empty on entry) and the calling object, whose
// reference belongs to the callback.
using sslCB_FUNC_MEMBER = void (*)(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller);

// Member kinds of a class.
enum sslMEMBER_KIND : uint8_t {
    MK_CB_FUNC = 0,
    MK_SSL_FUNC = 1,
    MK_EVENT = 2,
    MK_CB_PROPERTY = 3,
    MK_STORED_MEMBER = 4,
    MK_CONST = 5,
    MK_REDEFINABLE_CONST = 6,
};

// Object flag bits.
enum {
    sslOBJ_DEAD = 0x1,
    sslOBJ_HOLD_DELAYED = 0x2,
    sslOBJ_ACCEPTS_DELAYED = 0x4,
    sslOBJ_HAS_DELAYED = 0x8,
    sslOBJ_INERT = 0x10,
};

// Class flag bits.
enum {
    sslCLASS_OWNS_BIT_EVENTS = 0x2,
    sslCLASS_LAYOUT_FIXED = 0x8,
    sslCLASS_FINALIZED = 0x10,
    sslCLASS_CRITICAL = 0x20,
};

class sslCLASS_REF {
public:
    sslCLASS_REF() noexcept = default;
    // Adds one reference when the pointer is not null.
    explicit sslCLASS_REF(sslCLASS* target) noexcept;
    sslCLASS_REF(const sslCLASS_REF& other) noexcept : sslCLASS_REF(other.target) {}
    sslCLASS_REF(sslCLASS_REF&& other) noexcept : target(other.target) { other.target = nullptr; }
    ~sslCLASS_REF() { Release(); }
    // The new target gains its reference before the old one is released.
    sslCLASS_REF& operator=(const sslCLASS_REF& other) noexcept;
    sslCLASS_REF& operator=(sslCLASS_REF&& other) noexcept;

    // Drops the reference (destroying the class at 0); becomes null.
    void Release() noexcept;

    sslCLASS* Get() const noexcept { return target; }
    sslCLASS* operator->() const noexcept { return target; }
    bool IsNull() const noexcept { return target == nullptr; }
    explicit operator bool() const noexcept { return target != nullptr; }
    bool operator==(const sslCLASS_REF& other) const noexcept { return target == other.target; }

    // The owning run time; null for a null reference.
    sslSystem* GetSystem() const noexcept;
    // Member index of `name` in the class or its bases; -1 when absent or null.
    int FindMember(dsSTRID name) const;
    // Number of members, inherited ones included; 0 for a null reference.
    int GetMemberCount() const;
    // Kind of a member; -1 for an index outside the table or a null reference.
    int GetMemberKind(int index) const;
    // Number of parameters of a function or event member; -1 otherwise.
    int GetParamCount(int index) const;
    // No more members: sets the finalised and layout-fixed flags.
    void Finalize() const;
    int GetFlags() const;

    // --- binding by signature text (ssl_bind.cpp) ---
    // A signature is a member name, optionally parameters in parentheses
    // (name, optional ": type", optional "= constant" or ":= constant"),
    // then for functions an optional ": type" result. On success (code sslST_OK)
    // *memberIndex, when given, receives the new member's index; on failure
    // it is left unchanged. Code sslST_REFUSED for a null or finalised class, sslST_SYNTAX for a bad
    // signature, sslST_NAME when the name is already a member, sslST_DUPLICATE for a bit-event on a
    // bit already in use. A failure with a non-empty hint logs "Hint: ...".

    // A native function called on the object's native owner.
    sslRESULT AddCbFunc(const char* signature, sslCB_FUNC_MEMBER callback, const char* hint, int* memberIndex) const;
    // A static native function, called with a reference to the object.
    sslRESULT AddCbFuncEx(const char* signature, sslCB_FUNC_EX callback, const char* hint, int* memberIndex) const;
    // The same bound by the name alone: the rest of the signature, which
    // must outlive the class (a constant text), is read into the
    // function's descriptor at its first use, so that a table of natives
    // most runs never call costs little at start-up. A signature whose
    // first word is no free member name fails here as AddCbFuncEx fails;
    // the rest of a bad one fails at the first use, with AddCbFuncEx's
    // message to the status message hook, and the function is not called.
    sslRESULT AddCbFuncExOnFirstUse(const char* signature, sslCB_FUNC_EX callback, int* memberIndex) const;
    // An event; with a non-zero bit mask a bit-event on the mask's lowest bit.
    sslRESULT AddEvent(const char* signature, uint32_t bitMask, const char* hint, int* memberIndex) const;
    sslRESULT AddEvent(const char* signature, const char* hint, int* memberIndex) const
    {
        return AddEvent(signature, 0, hint, memberIndex);
    }
    // As AddEvent, unless the class already has an event of that name (then
    // code sslST_OK and nothing changes).
    sslRESULT AddEventIfMissing(const char* signature, uint32_t bitMask, const char* hint, int* memberIndex) const;
    // Compiles declarations and functions into the class. Defined with the
    // script compiler.
    sslRESULT ParseScript(const char* text, const char* hint) const;

private:
    sslCLASS* target = nullptr;
};

class sslOBJ_REF {
public:
    sslOBJ_REF() noexcept = default;
    // Adds one reference when the pointer is not null.
    explicit sslOBJ_REF(sslOBJECT* target) noexcept;
    sslOBJ_REF(const sslOBJ_REF& other) noexcept : sslOBJ_REF(other.target) {}
    sslOBJ_REF(sslOBJ_REF&& other) noexcept : target(other.target) { other.target = nullptr; }
    ~sslOBJ_REF() { Release(); }
    sslOBJ_REF& operator=(const sslOBJ_REF& other) noexcept;
    sslOBJ_REF& operator=(sslOBJ_REF&& other) noexcept;

    // Drops the reference (destroying the object at 0); becomes null.
    void Release() noexcept;

    sslOBJECT* Get() const noexcept { return target; }
    sslOBJECT* operator->() const noexcept { return target; }
    bool IsNull() const noexcept { return target == nullptr; }
    explicit operator bool() const noexcept { return target != nullptr; }
    bool operator==(const sslOBJ_REF& other) const noexcept { return target == other.target; }

    // The native owner stored in the object; null for a null reference.
    void* GetNative() const noexcept;
    sslCLASS_REF GetClass() const;
    // True when the class or a base has a function member (native or
    // script) of that name; false for events, variables and constants.
    bool HasFunc(dsSTRID name) const;
    // The object's name; the empty string for a null reference.
    dsSTRING GetName() const;
    // The name, or "<<nullobj>>" for a null reference (for messages).
    const char* GetNameForLog() const noexcept;
    int GetFlags() const noexcept;
    bool IsDead() const noexcept { return (GetFlags() & sslOBJ_DEAD) != 0; }
    // Flag setters (nothing for a null reference) and the pending test.
    void SetHoldDelayed(bool on) const noexcept;
    void SetAcceptsDelayed(bool on) const noexcept;
    void SetInert(bool on) const noexcept;
    bool HasDelayed() const noexcept { return (GetFlags() & sslOBJ_HAS_DELAYED) != 0; }
    // The reference count of the object (0 for a null reference); for tests.
    int32_t GetRefCount() const noexcept;

    // --- calls by member index ---
    // Calls member `index` with the arguments as given. A native function on
    // a dead object does not run and the call succeeds. Code sslST_REFUSED for a null
    // reference, sslST_RUN_ERROR for an index out of range or a member that is no function.
    sslRESULT CallFuncByIdx(int index, dsDATA* arguments, int count, dsDATA* result,
                            const sslOBJ_REF* bound = nullptr) const;
    // Raises event `index` with `count` values: the handler chain runs newest
    // override first. Code sslST_REFUSED for null, sslST_RUN_ERROR for a bad index or kind.
    sslRESULT HandleEvent(int index, int count, dsDATA* arguments) const;
    // Raises the bit-events of the mask's set bits, bit 0 first; the first
    // failing event's code ends the walk. Mask 0 succeeds.
    sslRESULT HandleBitEvents(uint32_t mask) const;
    // Reads a variable or constant; the out value is reset first on failure.
    sslRESULT GetVar(int index, dsDATA& out) const;
    sslRESULT SetVar(int index, const dsDATA& value) const;

    // --- calls by name (the class, then its bases); code sslST_NAME when not found ---
    sslRESULT CallFuncByName(dsSTRID name, dsDATA* arguments, int count, dsDATA* result,
                             const sslOBJ_REF* bound = nullptr) const;
    // The arguments are matched to the function's parameters by name.
    sslRESULT CallFuncByNameParams(dsSTRID name, const dsVECTOR_PARAM_LIST& params, dsDATA* result,
                                   const sslOBJ_REF* bound = nullptr) const;
    sslRESULT HandleEventByName(dsSTRID name, int count, dsDATA* arguments) const;
    sslRESULT HandleEventByNameParams(dsSTRID name, const dsVECTOR_PARAM_LIST& params) const;
    sslRESULT GetVarByName(dsSTRID name, dsDATA& out) const;
    sslRESULT SetVarByName(dsSTRID name, const dsDATA& value) const;

    // The stored values, when the object exists and its class has stored
    // variables (format: sslOBJECT::SaveValues). False on a file error.
    bool SaveValues(fioFILE* file) const;
    bool LoadValues(fioFILE* file) const;

    // Runs a compiled standalone function with this object as self; defined
    // with the script compiler.
    sslRESULT CallStandalone(const sslSTANDALONE_FUNC& function) const;
    // Compiles script text into the object's class and re-lays the object's
    // values; defined with the script compiler.
    sslRESULT ParseScript(const char* text, const char* hint) const;

    // An "ssl_object" value holding a copy of the reference.
    dsDATA ToData() const;

private:
    sslOBJECT* target = nullptr;
};

// Live object and class counts of the process.
int32_t sslGetLiveObjectCount();
int32_t sslGetLiveClassCount();

// --- the "ssl_object" value type -------------------------------------------------

namespace ds_data {

template <>
class dsDATA_TYPE_IMPL<sslOBJ_REF> final : public dsWORD_VALUE_TYPE<sslOBJ_REF> {
public:
    // The default is a null reference.
    constexpr dsDATA_TYPE_IMPL() noexcept : dsWORD_VALUE_TYPE<sslOBJ_REF>(dsTYPE_INDEX_SSL_OBJECT) {}

    // The singleton (registered by the data system's start-up).
    static const dsDATA_TYPE_IMPL& Instance() noexcept;

    // Asked without a value: false, the members being the class's.
    bool HasFunction(dsSTRID name) const override;
    // A member of any kind in the object's class or a base; false for null.
    bool HasMember(dsSTRID name, const void* value) const override;
    // Calls the member by name; the result is first made a null-type value.
    // True when the call's status is 0.
    bool CallFunction(dsSTRID name, void* value, dsDATA* arguments, int count, dsDATA* result) const override;
    int GetTypeId() const override { return dsTYPE_ID_SSL_OBJECT; }
    bool IsMTSafe(const void*) const override { return false; }
    const char* GetTypeName() const override { return "ssl_object"; }
    // Always "undef".
    void ToText(dsSTRING& out, const void* value) const override;
};

}   // namespace ds_data

inline const dsDATA_TYPE& dsGetSslObjectType() { return ds_data::dsDATA_TYPE_IMPL<sslOBJ_REF>::Instance(); }

namespace ds_data {
// Puts the "ssl_object" type in the data system's type table at
// dsTYPE_INDEX_SSL_OBJECT and enters its operator-table entries (null
// converts to a null reference in every mode; "==", "!=" and the three-way
// compare between references). Once per process: the type's first use and
// the data system's start-up (dsDataRuntimeInit) call it; later calls do
// nothing.
void RegisterSslObjectType();
}   // namespace ds_data

// Reads a value as an object reference in `mode`: a value of the type
// itself, or one that converts to it. False, out untouched, otherwise.
bool dsDataGetSslRef(const dsDATA& value, sslOBJ_REF& out, int mode);
// A new reference to the value read in dsCONV_EXPLICIT; null when it does not convert.
sslOBJ_REF dsDataToSslRef(const dsDATA& value);
// Reads a value as an object reference with a status: `out` is cleared
// first, then set from a copy of the value converted in dsCONV_EXPLICIT. Code sslST_RUN_ERROR (out
// stays null) when the value does not convert ("can't convert <type> data
// to sslOBJ_REF", "null" naming an untyped value) or the converted value
// cannot be read as a reference.
sslRESULT sslDataToObjRef(const dsDATA& value, sslOBJ_REF& out);
// Makes `value` an "ssl_object" value holding a copy of `object`.
void dsDataFromObjectRef(dsDATA& value, const sslOBJ_REF& object);

namespace ds_data_call {

// Native methods take references (read as dsDATA::ToSslRef, released after
// the call) and return them (stored as "ssl_object" values).
template <>
struct ARG<sslOBJ_REF> : ARG_BY_VALUE<sslOBJ_REF> {
    static sslOBJ_REF Read(const dsDATA& argument) { return dsDataToSslRef(argument); }
};
template <>
struct RESULT<sslOBJ_REF> {
    static void Store(dsDATA& result, const sslOBJ_REF& value) { dsDataFromObjectRef(result, value); }
};

}   // namespace ds_data_call
