// Script classes: what the script objects of one class have.
//
// A class holds a table of named members (native functions, script
// functions, events, native-backed properties, stored variables and
// constants), its base class, from which it inherits every member under the
// base's own indices, and a table that maps event bits 0-31 to events.
// Native binding (ssl_bind.cpp) and the script compiler fill it; objects
// (ssl_object.h) are made from it; the evaluator resolves names through it.
//
// Lifecycle: open (members may be added) -> layout fixed (flag 0x8, set when
// the first object's values are built: no more stored variables or
// constants) -> finalised (flags 0x10 and 0x8: nothing more; set when a
// class is derived from, or by the code that builds the class once its
// members are complete).
//
// The bit-event table is shared with the base until the class registers a
// bit-event of its own; it then gets its own copy (flag 0x2), so a derived
// class never changes its base's bits.
//
// Main thread only, except the reference count (interlocked).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_member.h"
#include "engine/ssl/ssl_obj_ref.h"

constexpr int sslBIT_EVENT_COUNT = 32;

// One entry of the member table. Inherited entries are copies of the base's
// (inherited = 1) and do not own their member object.
struct sslMEMBER {
    dsSTRID name;
    uint8_t kind = MK_CB_FUNC;
    uint8_t inherited = 0;
    union {
        void* any;
        sslCB_FUNC* cbFunc;          // MK_CB_FUNC
        sslFUNC* func;               // MK_SSL_FUNC
        sslEVENT_HANDLER* handler;   // MK_EVENT: the newest record of the chain
        sslBASE_VAR* var;            // kinds 3-6
    };
    sslMEMBER() : any(nullptr) {}
};

// A slot of the class's table of its own names: a name and its member
// index; index -1 for a free slot.
struct sslNAME_ENTRY {
    dsSTRID name;
    int index = -1;
};

class sslCLASS {
public:
    // A class on `base` (may be null), owned by `system` (the base's when
    // null). The base is finalised first and its members are copied in
    // order, marked inherited.
    sslCLASS(const sslCLASS_REF& base, sslSystem* system);
    ~sslCLASS();
    sslCLASS(const sslCLASS&) = delete;
    sslCLASS& operator=(const sslCLASS&) = delete;

    // Sets flags 0x10 and 0x8 and trims the tables; nothing when finalised.
    void Finalize();
    // Sets flag 0x8 (no more stored variables or constants).
    void FixLayout() { flags |= sslCLASS_LAYOUT_FIXED; }
    // Clears flag 0x8, for the compilation of script text into the class of
    // one object, which re-lays that object's values afterwards.
    void UnfixLayout() { flags &= ~sslCLASS_LAYOUT_FIXED; }

    // --- lookup ---
    // Member index of `name` in this class, then in each base in turn; -1.
    int FindMember(dsSTRID name) const;
    int GetMemberCount() const { return members.Count(); }
    // The entry; null for an index outside the table.
    const sslMEMBER* GetMember(int index) const
    {
        return index >= 0 && index < members.Count() ? &members[index] : nullptr;
    }
    // The null id for an index outside the table.
    dsSTRID GetMemberName(int index) const;
    // The descriptor of a function or event member; null otherwise.
    sslFUNC_DESC* GetFuncDesc(int index) const;
    // Kind tests; false for an index outside the table.
    bool IsFunction(int index) const;
    bool IsSslFunction(int index) const;
    bool IsEvent(int index) const;
    bool IsOwnEvent(int index) const;
    bool IsVar(int index) const;
    bool IsConst(int index) const;
    bool IsRedefinableConst(int index) const;
    // Copies a constant's value out: sslST_OK; sslST_RUN_ERROR for a bad index or
    // another kind.
    sslRESULT GetConstByIndex(int index, dsDATA& out) const;
    // The member index bound to event bit `bit`; -1 when free or out of range.
    int GetBitEvent(int bit) const;

    // --- adding members ---
    // Every operation returns a status; on success the new entry is
    // appended (index = the previous member count) and its name entered in
    // the class's own name table. sslST_REFUSED when the class is finalised
    // (or, for stored variables and constants, its layout fixed), sslST_NAME
    // when the name is a member of the class or a base.
    sslRESULT CanAddFunction(dsSTRID name) const;
    // A native function with no descriptor yet (the binding gives it one),
    // member form or static form.
    sslRESULT AddNativeFunc(dsSTRID name, sslCB_FUNC_MEMBER callback, sslCB_FUNC** out);
    sslRESULT AddNativeFuncStatic(dsSTRID name, sslCB_FUNC_EX callback, sslCB_FUNC** out);
    // Appends a native function entry without any check.
    void AppendNativeFuncEntry(dsSTRID name, sslCB_FUNC* function);
    // An empty script function owned by this class.
    sslRESULT AddSslFunc(dsSTRID name, sslFUNC** out);
    // Replaces the function member `index` in place by an empty script
    // function sharing its descriptor (a native may be overridden by script).
    sslRESULT OverrideFunction(int index, sslFUNC** out);
    // Puts a new handler owned by this class in front of event `index`'s
    // chain, sharing its descriptor.
    sslRESULT OverrideEvent(int index, sslEVENT_HANDLER** out);
    // A new event whose declaring record owns `descriptor` (may be null:
    // an empty one of that name is made). A non-zero mask binds the
    // mask's lowest bit; 5 when that bit is taken (nothing allocated).
    // On failure the descriptor is deleted.
    sslRESULT AddEvent(dsSTRID name, uint32_t bitMask, sslFUNC_DESC* descriptor, sslEVENT_HANDLER** out);
    sslRESULT AddCbProperty(dsSTRID name, const dsDATA_TYPE* type, sslCB_PROP_MEMBER accessor);
    sslRESULT AddCbPropertyStatic(dsSTRID name, const dsDATA_TYPE* type, sslCB_PROP_EX accessor);
    // A stored variable at the next slot.
    sslRESULT AddStoredMember(dsSTRID name, const dsDATA_TYPE* type, const dsDATA& defaultValue);
    sslRESULT AddConst(dsSTRID name, const dsDATA& value);
    // Redefines the const `name` of this class or a base (in place, same
    // index) or appends a redefinable const. 1 when the layout is fixed or
    // the name belongs to a member that is not a const.
    sslRESULT SetRedefinableConst(dsSTRID name, const dsDATA& value);
    // Appends the name of the last member to the global-event names.
    void AddGlobalEventName();

    // Raises the bit-events of the mask's set bits on `object`, bit 0
    // first; the first non-zero status ends the walk. Mask 0: status sslST_OK.
    sslRESULT RaiseBitEvents(sslOBJECT* object, uint32_t mask) const;

    std::atomic<int32_t> refCount{0};
    // A number that no other class of the process had (a count that would
    // have to pass 2^32 to repeat; never 0), renewed when a member's record
    // is replaced (an override, a redefined const): what the evaluator
    // resolved for the class at a call site holds while the serial is the
    // one it saw, and a class made where a freed one lived never matches.
    uint32_t serial;
    sslSystem* system;
    sslCLASS_REF base;
    int flags = 0;
    // The class's own names by the address of the interned id: open
    // addressing over a power of two of slots, at most half of them used,
    // so adding and finding a name take the same time however many the
    // class has.
    dsVECTOR<sslNAME_ENTRY> names;
    int32_t nameCount = 0;
    dsVECTOR<sslMEMBER> members;
    dsVECTOR<dsSTRID> globalEventNames;
    int storedCount = 0;
    int* bitEvents = nullptr;

private:
    int FindOwn(dsSTRID name) const;
    // The slot holding `name`, or the free slot where it goes; the table
    // has slots.
    int32_t NameSlot(dsSTRID name) const;
    // Enters a name for the member at `index`; a name entered before now
    // names that member.
    void EnterName(dsSTRID name, int index);
    // Appends an entry owning `object`; its index.
    int AppendMember(dsSTRID name, uint8_t kind, void* object);
    // Gives the class a new serial.
    void Renew();
    // The finalised and name checks shared by the member adders.
    sslRESULT CheckNewVar(dsSTRID name, const char* inUseFormat) const;
};

// True when `cls` is `base` or derives from it (bounded walk of the bases).
bool IsDerivedFrom(const sslCLASS* cls, const sslCLASS* base);
