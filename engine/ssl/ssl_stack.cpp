/*
 * Implements the entry lifetimes, array growth, unwinding and value access of a script value
 * stack. An entry's kind says which payload member is live, and its plain flag says whether a
 * release has work to do, so the two must change together. Setters take what they need before they
 * drop the old payload, because arguments may live inside it. Reads go through ReadValue, which
 * follows references to a dsDATA; the typed getters add shortcuts and conversion on top. Assign
 * goes the other way, to a member, local or property. Failures come back as an sslRESULT with a
 * message, except running out of entry space, which goes to the heap's out-of-memory handler.
 */
#include "engine/ssl/ssl_stack.h"

#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/os/os_heap.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_object.h"

const char* sslTypeName(const dsDATA& value) { return value.IsEmpty() ? "null" : value.GetType()->GetTypeName(); }

// --- entries --------------------------------------------------------------------------

sslSTACK_ENTRY& sslSTACK_ENTRY::operator=(const sslSTACK_ENTRY& other)
{
    // Self-assignment has to be skipped for borrowed members too: the copy below would turn the
    // entry into one that holds counted references.
    if (this != &other) {
        // The other entry may live inside what this one holds (a value's
        // copy): copy first, then release.
        sslSTACK_ENTRY copy(other);
        // Drop also clears the slot type, so the fields are filled only after it.
        Drop();
        m_kind = copy.m_kind;
        plain = copy.plain;
        m_slotType = copy.m_slotType;
        __builtin_memcpy(static_cast<void*>(&u), static_cast<const void*>(&copy.u), sizeof u);
        // Ownership moved bytewise: the copy must not release it.
        copy.m_kind = SE_INT;
        // The destructor looks at this flag alone. Left false, it would run ReleaseHeld on a
        // payload that now belongs to this entry.
        copy.plain = true;
    }
    return *this;
}

// Builds the payload in raw storage by placement new, so the target must hold nothing yet. The
// copy constructor comes here for entries that are not plain and for objects and members even when
// borrowed.
void sslSTACK_ENTRY::CopyFrom(const sslSTACK_ENTRY& other)
{
    m_kind = other.m_kind;
    plain = true;
    m_slotType = other.m_slotType;
    switch (m_kind) {
    case SE_VALUE:
        new (&u.value) dsDATA(other.u.value);
        // Judged afresh rather than taken from the source: handing out a mutable Value() clears
        // the source's flag even if it still holds an int, and the copy of such an entry is plain
        // again.
        plain = sslIsPlainWordType(u.value.GetType()) || u.value.IsEmpty();
        break;
    case SE_SUBELEMENT:
        new (&u.sub.value) dsDATA(other.u.sub.value);
        u.sub.name = other.u.sub.name;
        plain = false;
        break;
    case SE_OBJECT:
    case SE_MEMBER:
        // A borrowed member's copy holds references of its own.
        new (&u.member.object) sslOBJ_REF(other.u.member.object);
        new (&u.member.cls) sslCLASS_REF(other.u.member.cls);
        u.member.index = other.u.member.index;
        u.member.slot = other.u.member.slot;
        plain = false;
        break;
    default: __builtin_memcpy(static_cast<void*>(&u), static_cast<const void*>(&other.u), sizeof u); break;
    }
}

// Destroys the payload but leaves the kind and the plain flag as they were, so the caller must
// overwrite or discard the entry. Call it only when plain is false: a borrowed object or member
// has the same kinds, and releasing it would give back references it never took.
void sslSTACK_ENTRY::ReleaseHeld()
{
    switch (m_kind) {
    case SE_VALUE: u.value.~dsDATA(); break;
    case SE_SUBELEMENT: u.sub.value.~dsDATA(); break;
    case SE_OBJECT:
    case SE_MEMBER:
        u.member.object.~sslOBJ_REF();
        u.member.cls.~sslCLASS_REF();
        break;
    default: break;
    }
}

void sslSTACK_ENTRY::SetValue(const dsDATA& value)
{
    // Type and word are read as arguments before SetPlainValue drops the old payload, so this path
    // needs no protective copy even when `value` is the one held here.
    if (sslIsPlainWordType(value.GetType())) {
        SetPlainValue(value.GetType(), value.PlainWord());
        return;
    }
    dsDATA copy(value);   // `value` may be what this entry holds
    SetValue(static_cast<dsDATA&&>(copy));
}

void sslSTACK_ENTRY::SetValue(dsDATA&& value)
{
    // Moved out before Drop, since `value` may be this entry's own payload, which Drop destroys.
    dsDATA taken(static_cast<dsDATA&&>(value));
    Drop();
    m_kind = SE_VALUE;
    new (&u.value) dsDATA(static_cast<dsDATA&&>(taken));
    plain = u.value.IsEmpty() || sslIsPlainWordType(u.value.GetType());
}

void sslSTACK_ENTRY::SetObject(sslOBJECT* object, sslCLASS* cls)
{
    // References are taken before Drop. If this entry holds the last reference to the same object,
    // dropping first would destroy the object about to be stored.
    sslOBJ_REF o(object);
    sslCLASS_REF c(cls);
    Drop();
    m_kind = SE_OBJECT;
    new (&u.member.object) sslOBJ_REF(static_cast<sslOBJ_REF&&>(o));
    new (&u.member.cls) sslCLASS_REF(static_cast<sslCLASS_REF&&>(c));
    u.member.index = 0;
    u.member.slot = 0;
    plain = false;
}

void sslSTACK_ENTRY::SetMember(sslOBJECT* object, sslCLASS* cls, int index)
{
    SetObject(object, cls);
    // Objects and members share one payload layout, so changing the kind is enough. The slot type
    // stays sslSLOT_NONE from the Drop in SetObject.
    m_kind = SE_MEMBER;
    u.member.index = index;
}

void sslSTACK_ENTRY::SetSubElement(const dsDATA& value, dsSTRID name)
{
    // Copied before Drop because `value` may be the one this entry holds.
    dsDATA copy(value);
    Drop();
    m_kind = SE_SUBELEMENT;
    new (&u.sub.value) dsDATA(static_cast<dsDATA&&>(copy));
    new (&u.sub.name) dsSTRID(name);
    plain = false;
}

// --- the stack --------------------------------------------------------------------------

void sslSTACK::Push(const sslSTACK_ENTRY& entry)
{
    // `entry` may be an element of this stack, which the growth moves.
    sslSTACK_ENTRY copy(entry);
    PushNew() = copy;
}

const sslSTACK_ENTRY& sslSTACK::EmptyTop()
{
    // Shared by all stacks, which is why it is handed out only as const.
    static const sslSTACK_ENTRY kEmptyTop;
    return kEmptyTop;
}

void sslSTACK::GrowEntries()
{
    // Each growth adds at least 16 entries, which the multi-int push relies on: it tests for room
    // once and grows once for up to 16 values.
    const int64_t grown = m_capacity < 16 ? 16 : 2 * static_cast<int64_t>(m_capacity);
    // Computed in 64 bits so that doubling cannot wrap before the test. With 32-byte entries the
    // limit is 67108863, so a capacity of 33554432 is the last one reached: doubling it gives
    // 67108864, which is refused.
    if (grown > INT32_MAX / static_cast<int64_t>(sizeof(sslSTACK_ENTRY)))
        dsHeapOutOfMemory();
    // Entries move bytewise (what they hold are handles and plain words).
    m_entries = static_cast<sslSTACK_ENTRY*>(dsRealloc(m_entries, sizeof(sslSTACK_ENTRY) * static_cast<size_t>(grown)));
    m_capacity = static_cast<int32_t>(grown);
}

// PopTop does not test for an empty stack, so `count` must not be negative. A count above the
// current one changes nothing.
void sslSTACK::TruncateEntries(int count)
{
    while (m_count > count)
        PopTop();
}

sslSTACK_MARK sslSTACK::Mark() const
{
    // Counts rather than pointers, so a mark stays usable when a nested call makes the arrays
    // grow.
    return sslSTACK_MARK{m_count, locals.Count(), iterators.Count(), argNames.Count()};
}

void sslSTACK::Restore(const sslSTACK_MARK& mark)
{
    // Entries are released one by one from the top: a release may drop the
    // last reference to an object. Plain entries release nothing and go at
    // once.
    int plainFrom = m_count;
    // Example: with 10 entries, a mark of 4 and only entry 6 holding something, the scan stops at
    // 7, entries 7 to 9 go at once, and 6, 5 and 4 are popped singly.
    while (plainFrom > mark.entries && plainFrom > 0 && m_entries[plainFrom - 1].plain)
        --plainFrom;
    m_count = plainFrom;
    TruncateEntries(mark.entries > 0 ? mark.entries : 0);
    locals.Truncate(mark.locals);
    iterators.Truncate(mark.iterators);
    argNames.Truncate(mark.names);
}

// The slow path of the inline restores. They leave the stack's count untouched before coming here,
// so Restore starts from the full stack.
void sslSTACK::RestoreCounts(int entries, int localCount, int iteratorCount, int nameCount)
{
    Restore(sslSTACK_MARK{entries, localCount, iteratorCount, nameCount});
}

void sslSTACK::Clear()
{
    // Entries must be released before the array is freed, as dsFree runs no destructors. With
    // pointer and capacity reset, the stack can be used again and the next push allocates anew.
    TruncateEntries(0);
    dsFree(m_entries);
    m_entries = nullptr;
    m_capacity = 0;
    locals.Destroy();
    iterators.Destroy();
    argNames.Destroy();
}

// --- locals -----------------------------------------------------------------------------

void sslSTACK::DeclareLocal(int index, const dsDATA_TYPE* type)
{
    if (index < 0)
        return;
    // Declaring index 5 with two locals present makes six; 2 to 4 stay untyped until declared
    // themselves.
    if (index >= locals.Count())
        locals.Resize(index + 1);
    sslLOCAL& local = locals[index];
    local.type = type ? type : &dsGetNullType();
    // Also happens on a repeated declaration, so a local declared in a loop body loses its
    // previous value each time.
    local.value.Reset(local.type);
}

const dsDATA& sslSTACK::LocalValue(int index) const
{
    // Built once, on first use. A bad index therefore reads as an empty value without an error,
    // whereas SetLocal reports one.
    static const dsDATA kEmptyValue = [] {
        dsDATA value;
        value.Reset(&dsGetNullType());
        return value;
    }();
    return index >= 0 && index < locals.Count() ? locals[index].value : kEmptyValue;
}

sslRESULT sslSTACK::SetLocal(int index, const dsDATA& value)
{
    sslRESULT r;
    if (index < 0 || index >= locals.Count())
        return r.SetCode(sslST_RUN_ERROR, "local var index out of range");
    sslLOCAL& local = locals[index];
    // Untyped locals take any value and its type as they are. A typed local converts only when the
    // types differ, compared by pointer.
    if (local.type && local.type != &dsGetNullType() && value.GetType() != local.type) {
        // The conversion works on a copy, so a failure leaves the local alone and the message can
        // still name the original type.
        dsDATA copy(value);
        if (!copy.ConvertTo(local.type, dsCONV_EXPRESSION))
            return r.SetCode(sslST_RUN_ERROR, "can't set local variable of type '%s' to '%s'", sslTypeName(value),
                             local.type->GetTypeName());
        local.value = static_cast<dsDATA&&>(copy);
        return r;
    }
    local.value = value;
    return r;
}

// --- iterators --------------------------------------------------------------------------

void sslSTACK::PushIterator(const sslCLASS_REF& cls)
{
    sslITERATOR& it = iterators.PushDefault();
    it.cls = cls;
    it.position = -1;
}

void sslSTACK::PopIterator() { iterators.Pop(); }

void sslSTACK::AdjustIterators(int position)
{
    for (sslITERATOR& it : iterators)
        if (it.position >= position)
            --it.position;
}

// --- reading and converting -------------------------------------------------------------

sslRESULT sslSTACK::ReadValue(const sslSTACK_ENTRY& entry, dsDATA& out) const
{
    sslRESULT r;
    const sslSTACK_ENTRY* e = &entry;
    // Argument references lead to entries below them; the bound guards
    // against a reference cycle.
    for (int depth = 0; e->GetKind() == SE_STACK_REF; ++depth) {
        const sslSTACK* stack = e->GetStack();
        const int index = e->GetIndex();
        // The index belongs to the stack named in the reference, which need not be this one. A
        // chain without a cycle has no more hops than the stack has entries: two entries referring
        // to each other on a stack of two pass at depth 0 and 1 and fail at 2.
        if (!stack || index < 0 || index >= stack->Count() || depth >= stack->Count())
            return r.SetCode(sslST_RUN_ERROR, "stack reference out of range");
        e = &stack->At(index);
    }
    switch (e->GetKind()) {
    case SE_INT: out = dsMakeIntData(e->GetInt()); return r;
    case SE_BOOL: out = dsDATA::FromBool(e->GetBool()); return r;
    case SE_FLOAT: out = dsDATA::FromFloat(e->GetFloat()); return r;
    case SE_STRID: out = dsDATA::FromString(dsStrIdToString(e->GetStrId())); return r;
    case SE_VALUE: out = e->Value(); return r;
    // Only the object goes into the value; the class the entry sees it through is lost here.
    // ToObjectRef handles this kind itself for that reason.
    case SE_OBJECT: dsDataFromObjectRef(out, e->Object()); return r;
    case SE_MEMBER: {
        sslOBJECT* object = e->Object().Get();
        sslCLASS* cls = e->Class().Get();
        if (!object || !cls)
            return r.SetCode(sslST_RUN_ERROR, "trying to access null ref");
        const int index = e->GetIndex();
        // Functions and events are numbered among the members like variables, so a valid index
        // alone does not mean there is a value to read.
        if (cls->IsFunction(index) || cls->IsEvent(index))
            return r.SetCode(sslST_RUN_ERROR, "trying to access function or event as var");
        return object->GetVar(index, out);
    }
    case SE_CONST_REF: {
        const dsVECTOR<dsDATA>* table = e->GetConstTable();
        const int index = e->GetIndex();
        if (!table || index < 0 || index >= table->Count())
            return r.SetCode(sslST_RUN_ERROR, "constant index out of range");
        out = (*table)[index];
        return r;
    }
    case SE_LOCAL_REF: out = e->GetStack()->LocalValue(e->GetIndex()); return r;
    case SE_SUBELEMENT: {
        const dsDATA& value = e->Value();
        // Read into a separate value so that `out` keeps its old contents when the property read
        // fails.
        dsDATA read;
        if (value.IsEmpty() || !value.GetType()->GetProperty(e->GetName(), value.Word(), &read))
            return r.SetCode(sslST_RUN_ERROR, "can't retrieve <%s.%s> member", sslTypeName(value),
                             e->GetName().GetStr());
        out = static_cast<dsDATA&&>(read);
        return r;
    }
    default: return r.SetCode(sslST_REFUSED, "unknown data type in stack");
    }
}

namespace {

// The common path behind ToBool, ToFloat and ToInt for entries not already of the wanted kind. On
// success `value` has exactly `type`, which the callers' AsBool, AsFloat and AsInt depend on.
sslRESULT ReadAs(const sslSTACK& stack, const sslSTACK_ENTRY& entry, const dsDATA_TYPE* type, const char* typeName,
                 dsDATA& value)
{
    sslRESULT r = stack.ReadValue(entry, value);
    if (!r.IsOk())
        return r;
    if (value.GetType() == type)
        return r;
    dsDATA converted(value);
    // An empty value is refused before any conversion, so null is an error here and does not
    // become 0 or false. `value` is still unconverted, so the message names the source type.
    if (value.IsEmpty() || !converted.ConvertTo(type, dsCONV_EXPRESSION))
        return r.SetCode(sslST_RUN_ERROR, "can't convert from <%s> to %s", sslTypeName(value), typeName);
    value = static_cast<dsDATA&&>(converted);
    return r;
}

}   // namespace

sslRESULT sslSTACK::ToBool(const sslSTACK_ENTRY& entry, bool& out) const
{
    // A direct hit avoids building a dsDATA. An argument reference to a bool has another kind and
    // goes through ReadAs.
    if (entry.GetKind() == SE_BOOL) {
        out = entry.GetBool();
        return sslRESULT();
    }
    dsDATA value;
    const sslRESULT r = ReadAs(*this, entry, &dsGetBoolType(), "bool", value);
    // `out` is written only on success, so a caller's preset default survives a failure.
    if (r.IsOk())
        out = value.AsBool();
    return r;
}

sslRESULT sslSTACK::ToFloat(const sslSTACK_ENTRY& entry, float& out) const
{
    if (entry.GetKind() == SE_FLOAT) {
        out = entry.GetFloat();
        return sslRESULT();
    }
    // An SE_INT entry arrives here too: it is read as an int value, its type differs from float,
    // and ConvertTo decides the result.
    dsDATA value;
    const sslRESULT r = ReadAs(*this, entry, &dsGetFloatType(), "float", value);
    if (r.IsOk())
        out = value.AsFloat();
    return r;
}

sslRESULT sslSTACK::ToInt(const sslSTACK_ENTRY& entry, int& out) const
{
    if (entry.GetKind() == SE_INT) {
        out = entry.GetInt();
        return sslRESULT();
    }
    dsDATA value;
    const sslRESULT r = ReadAs(*this, entry, &dsGetIntType(), "int", value);
    if (r.IsOk())
        out = value.AsInt();
    return r;
}

sslRESULT sslSTACK::Materialize(sslSTACK_ENTRY& entry) const
{
    sslRESULT r;
    if (entry.GetKind() == SE_VALUE)
        return r;
    dsDATA value;
    r = ReadValue(entry, value);
    // The value is complete before SetValue drops the reference it was read through. Afterwards
    // the entry no longer depends on the argument, local or member it pointed to.
    if (r.IsOk())
        entry.SetValue(static_cast<dsDATA&&>(value));
    return r;
}

sslRESULT sslSTACK::ToObjectRef(const sslSTACK_ENTRY& entry, sslOBJ_REF& object, sslCLASS_REF& cls) const
{
    sslRESULT r;
    const int kind = entry.GetKind();
    // Answered directly to keep the class the entry is seen through, which may differ from the
    // object's own class that the path below returns.
    if (kind == SE_OBJECT) {
        object = entry.Object();
        cls = entry.Class();
        return r;
    }
    // Relies on the scalar kinds being numbered 0 to 3 without a gap; a scalar kind added
    // elsewhere would pass this test.
    if (kind >= SE_INT && kind <= SE_STRID)
        return r.SetCode(sslST_REFUSED, "can't convert stack data %i to sslOBJ_REF", kind);
    dsDATA value;
    r = ReadValue(entry, value);
    if (!r.IsOk())
        return r;
    sslOBJ_REF read;
    // An empty value is not an error: `read` stays a null reference and the call succeeds, so
    // callers must test the object as well as the status.
    if (!value.IsEmpty() && !dsDataGetSslRef(value, read, dsCONV_EXPLICIT))
        return r.SetCode(sslST_RUN_ERROR, "can't convert <%s> to sslOBJ_REF", sslTypeName(value));
    // Must come before the move below, which takes the reference out of `read`.
    cls = read.GetClass();
    object = static_cast<sslOBJ_REF&&>(read);
    return r;
}

sslRESULT sslSTACK::ToMember(const sslSTACK_ENTRY& entry, sslOBJ_REF& object, sslCLASS_REF& cls, int& index) const
{
    sslRESULT r;
    // References are not followed: an argument entry that leads to a member is refused, unlike in
    // ReadValue.
    if (entry.GetKind() != SE_MEMBER)
        return r.SetCode(sslST_REFUSED, "can't convert stack data %i to subElem ref", entry.GetKind());
    object = entry.Object();
    cls = entry.Class();
    index = entry.GetIndex();
    return r;
}

sslRESULT sslSTACK::Assign(sslSTACK_ENTRY& entry, const dsDATA& value)
{
    sslRESULT r;
    switch (entry.GetKind()) {
    case SE_MEMBER: {
        sslOBJECT* object = entry.Object().Get();
        if (!object)
            return r.SetCode(sslST_REFUSED, "trying to assign data by null ref");
        // An assignment to an inert object is dropped but reported as success, so the script
        // carries on.
        if (object->flags & sslOBJ_INERT)
            return r;
        return object->SetVar(entry.GetIndex(), value);
    }
    // Goes to the stack named in the entry, and SetLocal converts to the declared type or fails.
    case SE_LOCAL_REF: return entry.GetStack()->SetLocal(entry.GetIndex(), value);
    case SE_SUBELEMENT: {
        // The property is set through the value held in the entry itself, which SetSubElement
        // copied from its source.
        dsDATA& target = entry.Value();
        if (target.IsEmpty() || !target.GetType()->SetProperty(entry.GetName(), target.Word(), &value))
            return r.SetCode(sslST_RUN_ERROR, "can't assign <%s.%s> member", sslTypeName(target),
                             entry.GetName().GetStr());
        return r;
    }
    case SE_OBJECT: return r.SetCode(sslST_REFUSED, "can't change '$object' value");
    case SE_STACK_REF: return r.SetCode(sslST_REFUSED, "can't change function parameter value");
    // Scalars, plain values and constant references end here, so a shared constant table cannot be
    // changed through an entry.
    default: return r.SetCode(sslST_REFUSED, "trying to assign data to r_value");
    }
}
