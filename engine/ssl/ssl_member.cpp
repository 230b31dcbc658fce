/*
 * Implements reading and writing one class member on a given object, behind the common Get and Set
 * of sslBASE_VAR. Native-backed properties forward to a callback, stored members go to the
 * object's value array, and constants answer from their own copy. Failures come back as an
 * sslRESULT with a formatted message; nothing is thrown here.
 */
#include "engine/ssl/ssl_member.h"

#include "engine/ds/ds_types_scalar.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_object.h"

namespace {

const dsDATA_TYPE* OrNullType(const dsDATA_TYPE* type) { return type ? type : &dsGetNullType(); }

}   // namespace

// Both pointers are kept without ownership, so the type and the class must outlive the member.
sslBASE_VAR::sslBASE_VAR(const dsDATA_TYPE* varType, sslCLASS* ownerClass) : type(varType), owner(ownerClass) {}

// --- native-backed properties ------------------------------------------------------

sslCB_PROPERTY::sslCB_PROPERTY(const dsDATA_TYPE* varType, sslCB_PROP_MEMBER accessor, sslCLASS* ownerClass)
    : sslBASE_VAR(OrNullType(varType), ownerClass), isStatic(0), memberAccessor(accessor)
{
}

// isStatic records which accessor pointer is in use; the other keeps its null initialiser.
sslCB_PROPERTY::sslCB_PROPERTY(const dsDATA_TYPE* varType, sslCB_PROP_EX accessor, sslCLASS* ownerClass)
    : sslBASE_VAR(OrNullType(varType), ownerClass), isStatic(1), staticAccessor(accessor)
{
}

sslRESULT sslCB_PROPERTY::Get(sslOBJECT* object, int memberIndex, dsDATA& out) const
{
    sslRESULT r;
    out.Clear();
    const bool typed = type && type != &dsGetNullType();
    // Tested before the native owner, so an inert object without one yields a default and not the
    // dead object error.
    if (object->flags & sslOBJ_INERT) {
        if (typed)
            out.Reset(type);
        return r;
    }
    // The static form returns straight away: its value does not pass through the type conversion
    // below.
    if (isStatic)
        return staticAccessor ? staticAccessor(memberIndex, sslOBJ_REF(object), sslPROP_GET, &out) : r;
    if (!object->native) {
        return r.SetCode(sslST_RUN_ERROR, "get property '%s' of the dead object '$%s'",
                         object->GetClass() ? object->GetClass()->GetMemberName(memberIndex).GetStr() : "",
                         object->GetName());
    }
    if (memberAccessor)
        r = memberAccessor(object->native, memberIndex, sslPROP_GET, &out);
    // An empty value is left as it is, even for a typed property; only a value of another type is
    // converted.
    if (typed && !out.IsEmpty() && out.GetType() != type && !out.ConvertTo(type, dsCONV_CALL)) {
        return r.SetCode(sslST_RUN_ERROR, "can't convert '$%s.%s' property return value from type <%s> to type <%s>",
                         object->GetName(), object->GetClass()->GetMemberName(memberIndex).GetStr(),
                         out.GetType()->GetTypeName(), type->GetTypeName());
    }
    return r;
}

sslRESULT sslCB_PROPERTY::Set(sslOBJECT* object, int memberIndex, const dsDATA& value) const
{
    sslRESULT r;
    if (object->flags & sslOBJ_INERT)
        return r;
    // The accessor takes a writable pointer because it serves both directions, so it gets a copy
    // and cannot change the caller's value.
    dsDATA copy(value);
    if (isStatic)
        return staticAccessor ? staticAccessor(memberIndex, sslOBJ_REF(object), sslPROP_SET, &copy) : r;
    if (!object->native) {
        return r.SetCode(sslST_RUN_ERROR, "set property '%s' of the dead object '$%s'",
                         object->GetClass() ? object->GetClass()->GetMemberName(memberIndex).GetStr() : "",
                         object->GetName());
    }
    return memberAccessor ? memberAccessor(object->native, memberIndex, sslPROP_SET, &copy) : r;
}

// --- stored members -----------------------------------------------------------------

sslSTORED_MEMBER::sslSTORED_MEMBER(const dsDATA_TYPE* varType, const dsDATA& value, int slotIndex, sslCLASS* ownerClass)
    : sslBASE_VAR(OrNullType(varType), ownerClass), slot(slotIndex), defaultValue(value)
{
}

sslRESULT sslSTORED_MEMBER::Get(sslOBJECT* object, int, dsDATA& out) const
{
    sslRESULT r;
    // The slot alone finds the value and the member index is ignored. When GetValue gives null,
    // the result is empty, with no error.
    if (const dsDATA* stored = object->GetValue(slot))
        out = *stored;
    else
        out.Clear();
    return r;
}

sslRESULT sslSTORED_MEMBER::Set(sslOBJECT* object, int, const dsDATA& value) const
{
    sslRESULT r;
    // Without a stored value the write is dropped and the result is still a success.
    if (dsDATA* stored = object->GetValue(slot))
        *stored = value;
    return r;
}

// --- constants ----------------------------------------------------------------------

sslCONST::sslCONST(const dsDATA& constValue, sslCLASS* ownerClass)
    : sslBASE_VAR(constValue.GetType(), ownerClass), value(constValue)
{
}

sslRESULT sslCONST::Get(sslOBJECT*, int, dsDATA& out) const
{
    // The object is not touched, so the value is the same for each object of the class.
    out = value;
    return sslRESULT();
}

sslRESULT sslCONST::Set(sslOBJECT*, int, const dsDATA&) const
{
    sslRESULT r;
    return r.SetCode(sslST_RUN_ERROR, "Can't set value to const");
}
