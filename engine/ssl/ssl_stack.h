// The value stack on which all script code of one run time runs.
//
// Four growable arrays: entries, locals, iterators of open "foreach" loops
// and the names of by-name arguments. Compiled functions push and pop
// entries; arguments of script and native calls are passed on it; the
// locals of all active functions share one array. Nested calls do not get
// stacks of their own: each call takes a Mark of the four counts on entry
// and Restores it on exit.
//
// An entry is a kind word and three payload words: a plain value (int,
// bool, float, string id, dsDATA) or a reference (to an argument entry, a
// local, a constant, an object member or a named sub-element of a value).
// Small scalars stay in the entry and become dsDATA values only when read.
// Entries of kinds SE_OBJECT and SE_MEMBER hold counted references to their
// object and class (or borrow them, when whoever pushes them keeps both
// alive); SE_VALUE and SE_SUBELEMENT own their value. Entries that hold
// nothing to release (scalars, values of the plain-word types, references
// into the stack or a constant table, borrowed objects and members) copy
// and release without a call.
//
// Arguments are read-only through their entries; only locals, members and
// sub-elements can be assigned.
//
// One stack belongs to its run time and is used only on the thread that
// runs scripts; nothing here is locked.
#pragma once

#include <cstdint>
#include <new>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_obj_ref.h"

class sslSTACK;

// Entry kinds (8 is unused).
enum sslSTACK_KIND : int32_t {
    SE_INT = 0,
    SE_BOOL = 1,
    SE_FLOAT = 2,
    SE_STRID = 3,
    SE_VALUE = 4,
    SE_OBJECT = 5,
    SE_MEMBER = 6,
    SE_STACK_REF = 7,
    SE_CONST_REF = 9,
    SE_LOCAL_REF = 10,
    SE_SUBELEMENT = 11,
};

// Whether a value of this type lives in its value word as a plain bit
// pattern that needs no construction, copy or destruction through the type:
// the null type and the inline scalars (char ... float), told apart by their
// fixed registration indices without a virtual call.
inline bool sslIsPlainWordType(const dsDATA_TYPE* type)
{
    return type && static_cast<unsigned>(type->GetTypeIndex() - dsTYPE_INDEX_NULL) <=
                       static_cast<unsigned>(dsTYPE_INDEX_FLOAT - dsTYPE_INDEX_NULL);
}

// What a member entry knows of its member's value slot (set by the
// evaluator, which resolves it once per call site): nothing, or that member
// `index` of the object's own class is a stored variable (in the entry's
// class too) at value slot `slot`, untyped or of the type named.
enum sslSLOT_TYPE : uint8_t {
    sslSLOT_NONE = 0,
    sslSLOT_ANY = 1,
    sslSLOT_INT = 2,
    sslSLOT_FLOAT = 3,
    sslSLOT_BOOL = 4,
};

class sslSTACK_ENTRY {
public:
    // SE_OBJECT and SE_MEMBER: the object, the class it is seen through and
    // (SE_MEMBER) the member index, -1 for none, and the value slot that the
    // entry's slot type describes.
    struct MEMBER {
        sslOBJ_REF object;
        sslCLASS_REF cls;
        int32_t index;
        int32_t slot;
    };
    // SE_STACK_REF, SE_LOCAL_REF (a stack) and SE_CONST_REF (a constant
    // table): where the referenced item lives and its index there.
    struct REFERENCE {
        const void* pointer;
        int32_t index;
    };
    // SE_SUBELEMENT: a value and the name of one of its properties.
    struct SUBELEMENT {
        dsDATA value;
        dsSTRID name;
    };

    // An SE_INT entry holding 0.
    sslSTACK_ENTRY() noexcept {}
    sslSTACK_ENTRY(const sslSTACK_ENTRY& other)
    {
        if (other.plain && other.m_kind != SE_MEMBER && other.m_kind != SE_OBJECT)
            CopyBits(other);
        else
            CopyFrom(other);
    }
    sslSTACK_ENTRY& operator=(const sslSTACK_ENTRY& other);
    ~sslSTACK_ENTRY()
    {
        if (!plain)
            ReleaseHeld();
    }

    int GetKind() const { return m_kind; }

    // Setters: each first releases what the entry held.
    void SetInt(int value)
    {
        Drop();
        m_kind = SE_INT;
        u.intValue = value;
    }
    void SetBool(bool value)
    {
        Drop();
        m_kind = SE_BOOL;
        u.intValue = value ? 1 : 0;
    }
    void SetFloat(float value)
    {
        Drop();
        m_kind = SE_FLOAT;
        u.floatValue = value;
    }
    void SetStrId(dsSTRID value)
    {
        Drop();
        m_kind = SE_STRID;
        new (&u.strId) dsSTRID(value);
    }
    void SetValue(const dsDATA& value);
    void SetValue(dsDATA&& value);
    // An SE_VALUE of a plain-word type (sslIsPlainWordType) whose value word
    // is `word`: no call through the type.
    void SetPlainValue(const dsDATA_TYPE* type, uintptr_t word)
    {
        Drop();
        InitPlainValue(type, word);
    }
    // Both add references.
    void SetObject(sslOBJECT* object, sslCLASS* cls);
    void SetMember(sslOBJECT* object, sslCLASS* cls, int index);
    // An SE_OBJECT that holds no references, on the terms of
    // SetMemberBorrowed.
    void SetObjectBorrowed(sslOBJECT* object, sslCLASS* cls)
    {
        SetMemberBorrowed(object, cls, 0);
        m_kind = SE_OBJECT;
    }
    // An SE_OBJECT becomes the SE_MEMBER {its object, its class, index},
    // keeping what it holds; the slot as SetMemberSlot gives it.
    void ObjectToMember(int index, sslSLOT_TYPE type = sslSLOT_NONE, int slot = 0)
    {
        m_kind = SE_MEMBER;
        u.member.index = index;
        SetMemberSlot(type, slot);
    }
    // An SE_MEMBER that holds no references: whoever pushes it keeps the
    // object and the class alive for as long as the entry lives (the
    // evaluator does so for self, the global object and the function's
    // scope during a run). A copy of it holds references again.
    void SetMemberBorrowed(sslOBJECT* object, sslCLASS* cls, int index)
    {
        Drop();
        InitMemberBorrowed(object, cls, index, sslSLOT_NONE, 0);
    }
    // What an SE_MEMBER entry knows of its value slot (see sslSLOT_TYPE).
    void SetMemberSlot(sslSLOT_TYPE type, int slot)
    {
        m_slotType = type;
        u.member.slot = slot;
    }
    sslSLOT_TYPE GetSlotType() const { return static_cast<sslSLOT_TYPE>(m_slotType); }
    int GetSlot() const { return u.member.slot; }
    void SetStackRef(sslSTACK* stack, int index) { SetReference(SE_STACK_REF, stack, index); }
    void SetConstRef(const dsVECTOR<dsDATA>* table, int index) { SetReference(SE_CONST_REF, table, index); }
    void SetLocalRef(sslSTACK* stack, int index) { SetReference(SE_LOCAL_REF, stack, index); }
    void SetSubElement(const dsDATA& value, dsSTRID name);
    // Back to SE_INT 0, dropping what the entry held.
    void Release()
    {
        Drop();
        m_kind = SE_INT;
        __builtin_memset(static_cast<void*>(&u), 0, sizeof u);
    }

    // Payload reads; each is meaningful only for the kinds named.
    int GetInt() const { return u.intValue; }          // SE_INT
    bool GetBool() const { return u.intValue != 0; }   // SE_BOOL
    float GetFloat() const { return u.floatValue; }    // SE_FLOAT
    dsSTRID GetStrId() const { return u.strId; }       // SE_STRID
    dsSTRID GetName() const { return u.sub.name; }     // SE_SUBELEMENT
    // SE_VALUE, SE_SUBELEMENT. The value may be changed through it (to one
    // of any type), so the entry no longer counts as plain.
    dsDATA& Value()
    {
        plain = false;
        return u.value;
    }
    const dsDATA& Value() const { return u.value; }
    const sslOBJ_REF& Object() const { return u.member.object; }   // SE_OBJECT, SE_MEMBER
    const sslCLASS_REF& Class() const { return u.member.cls; }     // SE_OBJECT, SE_MEMBER
    // The object and the class without their references.
    sslOBJECT* ObjectPointer() const { return u.member.object.Get(); }
    sslCLASS* ClassPointer() const { return u.member.cls.Get(); }
    // SE_MEMBER, SE_STACK_REF, SE_CONST_REF, SE_LOCAL_REF
    int GetIndex() const { return m_kind == SE_MEMBER ? u.member.index : u.reference.index; }
    // SE_STACK_REF, SE_LOCAL_REF
    sslSTACK* GetStack() const { return static_cast<sslSTACK*>(const_cast<void*>(u.reference.pointer)); }
    // SE_CONST_REF
    const dsVECTOR<dsDATA>* GetConstTable() const { return static_cast<const dsVECTOR<dsDATA>*>(u.reference.pointer); }
    // Whether the entry holds nothing that a release must go through a type
    // or a reference count for.
    bool IsPlain() const { return plain; }

private:
    friend class sslSTACK;

    // The stack's pushes: storage for an entry that the push fills at once.
    struct UNSET {};
    explicit sslSTACK_ENTRY(UNSET) noexcept : u(UNSET{}) {}

    void CopyFrom(const sslSTACK_ENTRY& other);
    void ReleaseHeld();
    // Releases what the entry holds, leaving its payload to the caller.
    void Drop()
    {
        if (!plain) {
            ReleaseHeld();
            plain = true;
        }
        m_slotType = sslSLOT_NONE;
    }
    void CopyBits(const sslSTACK_ENTRY& other)
    {
        m_kind = other.m_kind;
        plain = true;
        m_slotType = other.m_slotType;
        __builtin_memcpy(static_cast<void*>(&u), static_cast<const void*>(&other.u), sizeof u);
    }
    void SetReference(sslSTACK_KIND referenceKind, const void* pointer, int index)
    {
        Drop();
        InitReference(referenceKind, pointer, index);
    }
    // The Init functions fill an entry that holds nothing (plain, no slot).
    void InitPlainValue(const dsDATA_TYPE* type, uintptr_t word)
    {
        m_kind = SE_VALUE;
        new (&u.value) dsDATA();
        u.value.SetPlainWord(type, word);
    }
    void InitReference(sslSTACK_KIND referenceKind, const void* pointer, int index)
    {
        m_kind = referenceKind;
        u.reference.pointer = pointer;
        u.reference.index = index;
    }
    void InitMemberBorrowed(sslOBJECT* object, sslCLASS* cls, int index, sslSLOT_TYPE type, int slot)
    {
        m_kind = SE_MEMBER;
        __builtin_memcpy(static_cast<void*>(&u.member.object), &object, sizeof object);
        __builtin_memcpy(static_cast<void*>(&u.member.cls), &cls, sizeof cls);
        u.member.index = index;
        m_slotType = type;
        u.member.slot = slot;
    }

    union PAYLOAD {
        PAYLOAD() noexcept : words{0, 0, 0} {}
        explicit PAYLOAD(UNSET) noexcept {}
        ~PAYLOAD() {}
        uintptr_t words[3];    // the raw payload, for bitwise copies
        int32_t intValue;      // SE_INT, SE_BOOL (0 or 1)
        float floatValue;      // SE_FLOAT
        dsSTRID strId;         // SE_STRID
        dsDATA value;          // SE_VALUE
        SUBELEMENT sub;        // SE_SUBELEMENT
        MEMBER member;         // SE_OBJECT, SE_MEMBER
        REFERENCE reference;   // SE_STACK_REF, SE_CONST_REF, SE_LOCAL_REF
    };

    uint8_t m_kind = SE_INT;
    // False while the entry holds a value that its type must copy and
    // destroy, or counted references; true for scalars, plain-word values,
    // references into the stack or a constant table and borrowed members
    // (an SE_MEMBER or SE_OBJECT that is plain is borrowed: its copies
    // count).
    bool plain = true;
    uint8_t m_slotType = sslSLOT_NONE;   // SE_MEMBER: an sslSLOT_TYPE
    // Unused; set with the three bytes before it, so that a new entry's
    // kind word is written at once.
    [[maybe_unused]] uint8_t m_spare = 0;
    PAYLOAD u;
};

static_assert(sizeof(sslSTACK_ENTRY) == 4 * sizeof(uintptr_t), "an entry is a kind word and three payload words");

// A local variable: declared type (null or the null type: untyped), value.
struct sslLOCAL {
    const dsDATA_TYPE* type = nullptr;
    dsDATA value;
};

// An open "foreach": the class iterated and the position in the run time's
// list of live objects (-1 before the first).
struct sslITERATOR {
    sslCLASS_REF cls;
    int position = -1;
};

// The four counts of a stack.
struct sslSTACK_MARK {
    int32_t entries = 0;
    int32_t locals = 0;
    int32_t iterators = 0;
    int32_t names = 0;
};

class sslSTACK {
public:
    sslSTACK() = default;
    ~sslSTACK() { Clear(); }
    sslSTACK(const sslSTACK&) = delete;
    sslSTACK& operator=(const sslSTACK&) = delete;

    // --- entries ---
    // The entries live in one array that grows by doubling and never
    // shrinks until Clear: a reference to an entry stays valid until the
    // next push. Pushes and pops are inline; a pop releases only an entry
    // that holds something.
    //
    // A new top entry (SE_INT 0) for the caller to set.
    sslSTACK_ENTRY& PushNew() { return *new (PushSlot()) sslSTACK_ENTRY(); }
    void Push(const sslSTACK_ENTRY& entry);
    // New top entries of each kind, as the entry's setters make them.
    void PushInt(int value)
    {
        sslSTACK_ENTRY* e = new (PushSlot()) sslSTACK_ENTRY(sslSTACK_ENTRY::UNSET{});
        e->u.intValue = value;
    }
    void PushBool(bool value)
    {
        sslSTACK_ENTRY* e = new (PushSlot()) sslSTACK_ENTRY(sslSTACK_ENTRY::UNSET{});
        e->m_kind = SE_BOOL;
        e->u.intValue = value ? 1 : 0;
    }
    // Two, with one test of the room.
    void PushInts(int first, int second)
    {
        if (m_count + 2 > m_capacity) [[unlikely]]
            GrowEntries();
        sslSTACK_ENTRY* e = new (m_entries + m_count) sslSTACK_ENTRY(sslSTACK_ENTRY::UNSET{});
        e[0].u.intValue = first;
        new (e + 1) sslSTACK_ENTRY(sslSTACK_ENTRY::UNSET{});
        e[1].u.intValue = second;
        m_count += 2;
    }
    // `count` ints (at most 16), with one test of the room.
    void PushInts(const uint32_t* words, int count)
    {
        if (m_count + count > m_capacity) [[unlikely]]
            GrowEntries();
        sslSTACK_ENTRY* e = m_entries + m_count;
        for (int i = 0; i < count; ++i)
            (new (e + i) sslSTACK_ENTRY(sslSTACK_ENTRY::UNSET{}))->u.intValue = static_cast<int>(words[i]);
        m_count += count;
    }
    void PushFloat(float value)
    {
        sslSTACK_ENTRY* e = new (PushSlot()) sslSTACK_ENTRY(sslSTACK_ENTRY::UNSET{});
        e->m_kind = SE_FLOAT;
        e->u.floatValue = value;
    }
    // See sslSTACK_ENTRY::SetPlainValue.
    void PushPlainValue(const dsDATA_TYPE* type, uintptr_t word)
    {
        (new (PushSlot()) sslSTACK_ENTRY(sslSTACK_ENTRY::UNSET{}))->InitPlainValue(type, word);
    }
    void PushStackRef(int index)
    {
        (new (PushSlot()) sslSTACK_ENTRY(sslSTACK_ENTRY::UNSET{}))->InitReference(SE_STACK_REF, this, index);
    }
    void PushLocalRef(int index)
    {
        (new (PushSlot()) sslSTACK_ENTRY(sslSTACK_ENTRY::UNSET{}))->InitReference(SE_LOCAL_REF, this, index);
    }
    void PushConstRef(const dsVECTOR<dsDATA>* table, int index)
    {
        (new (PushSlot()) sslSTACK_ENTRY(sslSTACK_ENTRY::UNSET{}))->InitReference(SE_CONST_REF, table, index);
    }
    // See sslSTACK_ENTRY::SetMemberBorrowed and SetMemberSlot.
    void PushMemberBorrowed(sslOBJECT* object, sslCLASS* cls, int index, sslSLOT_TYPE type = sslSLOT_NONE, int slot = 0)
    {
        (new (PushSlot()) sslSTACK_ENTRY(sslSTACK_ENTRY::UNSET{}))->InitMemberBorrowed(object, cls, index, type, slot);
    }
    void PushObjectBorrowed(sslOBJECT* object, sslCLASS* cls)
    {
        sslSTACK_ENTRY* e = new (PushSlot()) sslSTACK_ENTRY(sslSTACK_ENTRY::UNSET{});
        e->InitMemberBorrowed(object, cls, 0, sslSLOT_NONE, 0);
        e->m_kind = SE_OBJECT;
    }
    // Releases and removes the top entry; nothing on an empty stack.
    void Pop()
    {
        if (m_count > 0) {
            sslSTACK_ENTRY& top = m_entries[m_count - 1];
            if (!top.plain)
                top.ReleaseHeld();
            --m_count;
        }
    }
    // Pop for a stack known to hold at least one entry.
    void PopTop()
    {
        sslSTACK_ENTRY& top = m_entries[m_count - 1];
        if (!top.plain)
            top.ReleaseHeld();
        --m_count;
    }
    // Removes the top `count` entries (at most Count()), which the caller
    // read as ints, without releasing them: an int holds nothing to release.
    void PopInts(int count) { m_count -= count; }
    // The top entry; on an empty stack a shared SE_INT 0 entry.
    const sslSTACK_ENTRY& Top() const { return m_count > 0 ? m_entries[m_count - 1] : EmptyTop(); }
    sslSTACK_ENTRY& At(int index) { return m_entries[index]; }
    const sslSTACK_ENTRY& At(int index) const { return m_entries[index]; }
    int Count() const { return m_count; }
    const sslSTACK_ENTRY* EntriesData() const { return m_entries; }

    // --- marks ---
    sslSTACK_MARK Mark() const;
    // Cuts the four arrays back to the mark's counts.
    void Restore(const sslSTACK_MARK& mark);
    // Restore for the end of a call, where usually only plain entries lie
    // above the mark and the other three counts are the mark's: then done
    // here, otherwise by Restore.
    void RestoreAfterCall(const sslSTACK_MARK& mark)
    {
        RestoreAfterCall(mark.entries, mark.locals, mark.iterators, mark.names);
    }
    // The same with the mark's four counts.
    void RestoreAfterCall(int entries, int localCount, int iteratorCount, int nameCount)
    {
        int n = m_count;
        while (n > entries && m_entries[n - 1].plain)
            --n;
        if (n == entries && locals.Count() == localCount && iterators.Count() == iteratorCount &&
            argNames.Count() == nameCount) [[likely]]
            m_count = n;
        else
            RestoreCounts(entries, localCount, iteratorCount, nameCount);
    }
    // RestoreAfterCall where the entries from `entries` to `plainTop` (not
    // below it) hold nothing to release (arguments pushed as plain values)
    // and the iterators and argument names are known to be the mark's.
    void RestoreAfterPlainCall(int plainTop, int entries, int localCount)
    {
        int n = m_count;
        while (n > plainTop && m_entries[n - 1].plain)
            --n;
        if (n == plainTop && locals.Count() == localCount) [[likely]]
            m_count = entries;
        else
            RestoreCounts(entries, localCount, iterators.Count(), argNames.Count());
    }
    // Restore of the mark of these counts.
    [[gnu::cold]] void RestoreCounts(int entries, int localCount, int iteratorCount, int nameCount);
    // Releases everything and frees the arrays.
    void Clear();

    // --- locals ---
    // Grows the locals to index + 1 when needed (new ones untyped, empty),
    // then gives local `index` the type (null: the null type) and the
    // type's default value.
    void DeclareLocal(int index, const dsDATA_TYPE* type);
    // The local's value; a shared empty value for an index out of range.
    const dsDATA& LocalValue(int index) const;
    // Status sslST_RUN_ERROR for an index out of range or a value that does not convert
    // (dsCONV_EXPRESSION) to the local's declared type; the local is then unchanged.
    sslRESULT SetLocal(int index, const dsDATA& value);
    int LocalCount() const { return locals.Count(); }
    const sslLOCAL* LocalsData() const { return locals.Data(); }
    sslLOCAL* LocalsData() { return locals.Data(); }
    // The local itself; null for an index out of range.
    sslLOCAL* LocalAt(int index) { return index >= 0 && index < locals.Count() ? &locals[index] : nullptr; }
    const sslLOCAL* LocalAt(int index) const { return index >= 0 && index < locals.Count() ? &locals[index] : nullptr; }

    // --- iterators ---
    void PushIterator(const sslCLASS_REF& cls);
    // The last iterator; only valid when IteratorCount() > 0.
    sslITERATOR& TopIterator() { return iterators[iterators.Count() - 1]; }
    void PopIterator();
    int IteratorCount() const { return iterators.Count(); }
    // Every iterator at or after `position` moves back by one: the object
    // at `position` is leaving the run time's list.
    void AdjustIterators(int position);

    // --- argument names ---
    void PushArgName(dsSTRID name) { argNames.Push(name); }
    int ArgNameCount() const { return argNames.Count(); }
    dsSTRID ArgName(int index) const { return argNames[index]; }
    // Drops the last n names.
    void DropArgNames(int n) { argNames.Truncate(argNames.Count() - n); }

    // --- reading and converting one entry ---
    // The value an entry stands for (see the kinds). Status sslST_RUN_ERROR for a member
    // of a null object or class, a function or event member, a failed
    // property read; sslST_REFUSED for an unknown kind.
    sslRESULT ReadValue(const sslSTACK_ENTRY& entry, dsDATA& out) const;
    // ReadValue, then a dsCONV_EXPRESSION conversion; sslST_RUN_ERROR when it does not convert.
    sslRESULT ToBool(const sslSTACK_ENTRY& entry, bool& out) const;
    sslRESULT ToFloat(const sslSTACK_ENTRY& entry, float& out) const;
    sslRESULT ToInt(const sslSTACK_ENTRY& entry, int& out) const;
    // Replaces a non-value entry by an SE_VALUE entry of its read value; the
    // entry is unchanged when the read fails.
    sslRESULT Materialize(sslSTACK_ENTRY& entry) const;
    // SE_OBJECT gives its object and class; kinds 4 and 6-11 the value read
    // as an object reference and the object's own class; sslST_REFUSED for kinds 0-3.
    sslRESULT ToObjectRef(const sslSTACK_ENTRY& entry, sslOBJ_REF& object, sslCLASS_REF& cls) const;
    // SE_MEMBER only (else sslST_REFUSED).
    sslRESULT ToMember(const sslSTACK_ENTRY& entry, sslOBJ_REF& object, sslCLASS_REF& cls, int& index) const;
    // Assigns through a member, local or sub-element entry; sslST_REFUSED for objects,
    // arguments and r-values.
    sslRESULT Assign(sslSTACK_ENTRY& entry, const dsDATA& value);

private:
    static const sslSTACK_ENTRY& EmptyTop();
    // Room for one more entry at the top, counted; the caller constructs it.
    void* PushSlot()
    {
        if (m_count == m_capacity) [[unlikely]]
            GrowEntries();
        return m_entries + m_count++;
    }
    void GrowEntries();
    // Releases the entries from the top down to `count`.
    void TruncateEntries(int count);

    sslSTACK_ENTRY* m_entries = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    dsVECTOR<sslLOCAL> locals;
    dsVECTOR<sslITERATOR> iterators;
    dsVECTOR<dsSTRID> argNames;
};

// The type name of a value for messages: "null" for an empty value.
const char* sslTypeName(const dsDATA& value);
