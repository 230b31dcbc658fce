// Script object and class references: how native code holds, calls and
// binds script objects.
//
// sslOBJ_REF is one pointer to an sslOBJECT, sslCLASS_REF one pointer to an
// sslCLASS; both are intrusive counted references (interlocked counts, the
// target is destroyed when its count falls to 0), so references may be
// copied and released on any thread, while calls run on the main thread.
//
// This module holds the part of the script run time that the data system
// relies on:
// - the references, with the accessors native callbacks use (GetNative,
//   GetClass, HasFunc, name, dead flag) and calls by name or member index;
// - classes with a member table of native functions and events, filled by
//   binding a signature text such as "IsPipeEmpty(pipe: string): bool";
// - sslSystem, the one run time, which creates classes and named objects;
// - the value type "ssl_object" (type id 15, registration index 26) that
//   carries an object reference through dsDATA, and the reads of a value as
//   a reference.
//
// A signature is read only for its shape (member name, parameter names,
// optional types and defaults, optional result type); types and defaults are
// not resolved and script code is not compiled here: calls reach native
// callbacks, and calling an event by name runs nothing (no handlers).
//
// Statuses are sslRESULT codes: 0 success, 1 null reference or finalised
// class, 3 bad signature text, 4 name not found or already in use, 7 wrong
// member kind or index. Their message texts are formed and dropped.
#pragma once

#include <cstdint>

#include "ds/ds_data.h"
#include "ds/ds_word_type.h"

class sslOBJECT;
class sslCLASS;
class sslSystem;
class sslOBJ_REF;
class sslCLASS_REF;

// A call's status: code (0 success) and the script line of a compile error.
struct sslRESULT {
    int code = 0;
    int line = 0;

    // Sets the code; the message (printf-style) is formed for diagnostics
    // and dropped. Returns *this.
    sslRESULT& SetCode(int newCode, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool IsOk() const noexcept { return code == 0; }
};

// A static native callback (bound with AddCbFuncEx): the argument count, the
// arguments in parameter order, the object whose function is called, the
// result value to fill (empty on entry) and the object that made the call.
// The two references belong to the callback.
using sslCB_FUNC_EX = void (*)(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF caller);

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
    // Number of parameters in the member's signature; -1 when not a function
    // or event.
    int GetParamCount(int index) const;
    // No more members: sets the finalised and layout-fixed flags.
    void Finalize() const;
    int GetFlags() const;

    // Binds a static native callback under the signature text as a function
    // member. On success (code 0) *memberIndex, when given, receives the
    // member's index. Code 1 for a null or finalised class, 3 for a bad
    // signature, 4 when the name is already a member.
    sslRESULT AddCbFuncEx(const char* signature, sslCB_FUNC_EX callback, const char* hint, int* memberIndex) const;
    // Adds an event member (no native callback) under the signature text;
    // same codes.
    sslRESULT AddEvent(const char* signature, const char* hint, int* memberIndex) const;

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
    bool IsNull() const noexcept { return target == nullptr; }
    explicit operator bool() const noexcept { return target != nullptr; }
    bool operator==(const sslOBJ_REF& other) const noexcept { return target == other.target; }

    // The native owner stored in the object; null for a null reference.
    void* GetNative() const noexcept;
    sslCLASS_REF GetClass() const;
    // True when the class or a base has a function member of that name.
    bool HasFunc(dsSTRID name) const;
    // The object's name; the empty string for a null reference.
    dsSTRING GetName() const;
    // The name, or "<<nullobj>>" for a null reference (for messages).
    const char* GetNameForLog() const noexcept;
    int GetFlags() const noexcept;
    bool IsDead() const noexcept { return (GetFlags() & sslOBJ_DEAD) != 0; }
    // The reference count of the object (0 for a null reference); for tests.
    int32_t GetRefCount() const noexcept;

    // Calls member `index`: a native function runs its callback with the
    // arguments as given (the result is emptied first); a native function on
    // a dead object does not run and the call succeeds. Code 1 for a null
    // reference, 7 for an index out of range or a member that is no function.
    sslRESULT CallFuncByIdx(int index, dsDATA* arguments, int count, dsDATA* result,
                            const sslOBJ_REF* bound = nullptr) const;
    // The same by name (the class, then its bases); code 4 when no member has
    // the name. A null object or a missing function runs nothing.
    sslRESULT CallFuncByName(dsSTRID name, dsDATA* arguments, int count, dsDATA* result,
                             const sslOBJ_REF* bound = nullptr) const;
    // Raises the event `name`. Events have no handlers in this run time, so
    // a found event succeeds without running anything. Code 1 for a null
    // reference, 4 when not found, 7 when the member is not an event.
    sslRESULT HandleEventByName(dsSTRID name, int count, dsDATA* arguments) const;

    // An "ssl_object" value holding a copy of the reference.
    dsDATA ToData() const;

private:
    sslOBJECT* target = nullptr;
};

// The script run time: classes and named objects.
class sslSystem {
public:
    sslSystem();
    ~sslSystem();
    sslSystem(const sslSystem&) = delete;
    sslSystem& operator=(const sslSystem&) = delete;

    // A new, empty class on `base` (may be null) owned by this run time; the
    // base is finalised first.
    sslCLASS_REF CreateClass(const sslCLASS_REF& base);
    // A new live object of `cls` with the native owner; a non-empty name
    // makes it reachable through FindObject. Null when the class is null or
    // the name is taken.
    sslOBJ_REF CreateObject(const sslCLASS_REF& cls, const char* name, void* native);
    // Marks the object dead and unlists it; null or dead objects: nothing.
    void RemoveObject(const sslOBJ_REF& object);
    // The live object of that name; null when none.
    sslOBJ_REF FindObject(const char* name) const;
    // Live objects.
    int GetObjectCount() const;
    // Removes every object and drops the run time's references.
    void Term();

    // The status of the last registry operation.
    sslRESULT GetLastStatus() const { return lastStatus; }

private:
    struct LISTS;
    LISTS* lists;
    sslRESULT lastStatus;
};

// The process-wide run time (created on first use, never destroyed).
sslSystem* sslGetSystem();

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

    // A function or event of the object's class (or a base); false for null.
    bool HasFunction(dsSTRID name) const override;
    // Calls the member by name; the result is first made a null-type value.
    // True when the call's status is 0.
    bool CallFunction(dsSTRID name, void* value, dsDATA* arguments, int count, dsDATA* result) const override;
    int GetTypeId() const override { return dsTYPE_ID_SSL_OBJECT; }
    bool IsMTSafe(const void*) const override { return false; }
    const char* GetTypeName() const override { return "ssl_object"; }
    // Always "undef".
    void ToText(dsSTRING& out, const void* value) const override;
};

} // namespace ds_data

inline const dsDATA_TYPE& dsGetSslObjectType() { return ds_data::dsDATA_TYPE_IMPL<sslOBJ_REF>::Instance(); }

namespace ds_data {
// Puts the "ssl_object" type in the type table at dsTYPE_INDEX_SSL_OBJECT.
// Run once by the built-in registration, right after the built-in types.
void RegisterSslObjectType();
// Its operator-table entries: null converts to a null reference in every
// mode; "==", "!=" and the three-way compare between references. Run once
// by the catalogue's registration.
void RegisterSslObjectEntries();
} // namespace ds_data

// Reads a value as an object reference in `mode`: a value of the type
// itself, or one that converts to it. False, out untouched, otherwise.
bool dsDataGetSslRef(const dsDATA& value, sslOBJ_REF& out, int mode);
// A new reference to the value read in mode 2; null when it does not convert.
sslOBJ_REF dsDataToSslRef(const dsDATA& value);
// Makes `value` an "ssl_object" value holding a copy of `object`.
void dsDataFromObjectRef(dsDATA& value, const sslOBJ_REF& object);
