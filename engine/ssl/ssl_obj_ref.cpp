/*
 * Implements counted references to script objects and classes, and the value type that carries an
 * object reference inside a dsDATA. Calls by name look up a member index first and then go on as
 * calls by index; both turn a null reference into a status before touching the object, which does
 * the real work. The value type enters its table entries once, on first use or at start-up,
 * whichever comes first. The message hook is the only state the status code shares between calls.
 */
#include "engine/ssl/ssl_obj_ref.h"

#include <cstdarg>
#include <new>

#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_startup.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_object.h"

// --- sslRESULT ---------------------------------------------------------------------

namespace {

sslRESULT_MESSAGE_HOOK g_messageHook = nullptr;

}   // namespace

// Passing the answered hook back in later restores it, so a temporary hook can be nested inside
// another.
sslRESULT_MESSAGE_HOOK sslSetResultMessageHook(sslRESULT_MESSAGE_HOOK hook)
{
    const sslRESULT_MESSAGE_HOOK previous = g_messageHook;
    g_messageHook = hook;
    return previous;
}

// Answering *this lets a failing function set its status and return it in one expression. The
// script line is left as it was.
sslRESULT& sslRESULT::SetCode(int newCode, const char* format, ...)
{
    code = newCode;
    // The status keeps no text; without a reader the message is not formed.
    if (format && g_messageHook) {
        va_list args;
        va_start(args, format);
        const dsSTRING message = dsStrFormatV(format, args);
        va_end(args);
        // The text belongs to the local string and dies when the hook returns; a hook that keeps
        // it must copy it.
        g_messageHook(newCode, message.CStr());
    }
    return *this;
}

// --- class references -----------------------------------------------------------

sslCLASS_REF::sslCLASS_REF(sslCLASS* t) noexcept : target(t)
{
    // Relaxed order is enough for gaining a reference, because the caller must already have a live
    // target. The ordering that matters for destruction is in the decrements.
    if (t)
        t->refCount.fetch_add(1, std::memory_order_relaxed);
}

sslCLASS_REF& sslCLASS_REF::operator=(const sslCLASS_REF& other) noexcept
{
    // Equal targets need no work, which also covers self-assignment.
    if (other.target != target) {
        // The copy takes its count before the move below drops the old one. From A (count 1) to B
        // (count 1): B rises to 2, this reference takes over the copy's pointer, A falls to 0 and
        // is deleted, and the emptied copy releases nothing.
        sslCLASS_REF keep(other);
        *this = static_cast<sslCLASS_REF&&>(keep);
    }
    return *this;
}

sslCLASS_REF& sslCLASS_REF::operator=(sslCLASS_REF&& other) noexcept
{
    // Without this test a self-move would clear its own pointer. Two separate references to one
    // target need no special case: a count of 2 falls to 1 and the target stays.
    if (this != &other) {
        sslCLASS* old = target;
        target = other.target;
        other.target = nullptr;
        // fetch_sub answers the count before the subtraction, hence the extra - 1. The old target
        // goes last, when this reference already holds its new one, so a destructor that reaches
        // back here finds a finished assignment.
        if (old && old->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
            delete old;
    }
    return *this;
}

void sslCLASS_REF::Release() noexcept
{
    if (sslCLASS* t = target) {
        // Cleared before the delete, so that a destructor leading back to this reference finds it
        // null and a second Release does nothing.
        target = nullptr;
        // Acquire-release order makes what other threads wrote before dropping their references
        // visible to the thread that deletes.
        if (t->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
            delete t;
    }
}

sslSystem* sslCLASS_REF::GetSystem() const noexcept { return target ? target->system : nullptr; }
int sslCLASS_REF::FindMember(dsSTRID name) const { return target ? target->FindMember(name) : -1; }
int sslCLASS_REF::GetMemberCount() const { return target ? target->GetMemberCount() : 0; }
int sslCLASS_REF::GetFlags() const { return target ? target->flags : 0; }

int sslCLASS_REF::GetMemberKind(int index) const
{
    const sslMEMBER* m = target ? target->GetMember(index) : nullptr;
    return m ? m->kind : -1;
}

int sslCLASS_REF::GetParamCount(int index) const
{
    // The -1 keeps a member without a function descriptor apart from a function with no
    // parameters, which answers 0.
    const sslFUNC_DESC* desc = target ? target->GetFuncDesc(index) : nullptr;
    return desc ? desc->GetParamCount() : -1;
}

void sslCLASS_REF::Finalize() const
{
    if (target)
        target->Finalize();
}

// --- object references ----------------------------------------------------------

sslOBJ_REF::sslOBJ_REF(sslOBJECT* t) noexcept : target(t)
{
    if (t)
        t->refCount.fetch_add(1, std::memory_order_relaxed);
}

sslOBJ_REF& sslOBJ_REF::operator=(const sslOBJ_REF& other) noexcept
{
    // The same order as in the class reference: gain the new target, then drop the old one.
    // Dropping it can run the object's destructor.
    if (other.target != target) {
        sslOBJ_REF keep(other);
        *this = static_cast<sslOBJ_REF&&>(keep);
    }
    return *this;
}

sslOBJ_REF& sslOBJ_REF::operator=(sslOBJ_REF&& other) noexcept
{
    if (this != &other) {
        sslOBJECT* old = target;
        target = other.target;
        other.target = nullptr;
        if (old && old->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
            delete old;
    }
    return *this;
}

void sslOBJ_REF::Release() noexcept
{
    if (sslOBJECT* t = target) {
        // Null before the delete, for the same reason as in sslCLASS_REF::Release.
        target = nullptr;
        if (t->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
            delete t;
    }
}

void* sslOBJ_REF::GetNative() const noexcept { return target ? target->native : nullptr; }
sslCLASS_REF sslOBJ_REF::GetClass() const { return target ? target->cls : sslCLASS_REF(); }
dsSTRING sslOBJ_REF::GetName() const { return target ? target->name : dsSTRING(); }
// For a live object the pointer leads into its own name, so it must not be kept beyond the
// object's life or a change of the name.
const char* sslOBJ_REF::GetNameForLog() const noexcept { return target ? target->name.CStr() : "<<nullobj>>"; }
int sslOBJ_REF::GetFlags() const noexcept { return target ? target->flags : 0; }
int32_t sslOBJ_REF::GetRefCount() const noexcept
{
    // A snapshot: other threads may change the count before the caller looks at it.
    return target ? target->refCount.load(std::memory_order_relaxed) : 0;
}

namespace {

// Changes one bit and keeps the others: flags 0x6 with 0x10 set become 0x16, and with 0x2 cleared
// become 0x4.
void SetFlag(sslOBJECT* object, int flag, bool on)
{
    if (object)
        object->flags = on ? (object->flags | flag) : (object->flags & ~flag);
}

}   // namespace

void sslOBJ_REF::SetHoldDelayed(bool on) const noexcept { SetFlag(target, sslOBJ_HOLD_DELAYED, on); }
void sslOBJ_REF::SetAcceptsDelayed(bool on) const noexcept { SetFlag(target, sslOBJ_ACCEPTS_DELAYED, on); }
void sslOBJ_REF::SetInert(bool on) const noexcept { SetFlag(target, sslOBJ_INERT, on); }

bool sslOBJ_REF::HasFunc(dsSTRID name) const
{
    if (!target || !target->cls)
        return false;
    // An unknown name reaches IsFunction as index -1.
    return target->cls->IsFunction(target->cls->FindMember(name));
}

// --- calls by index ---------------------------------------------------------------

sslRESULT sslOBJ_REF::CallFuncByIdx(int index, dsDATA* arguments, int count, dsDATA* result,
                                    const sslOBJ_REF* bound) const
{
    sslRESULT r;
    if (!target)
        return r.SetCode(sslST_REFUSED, "Script wasn't parsed. For programmers: func idx %i, obj <null>", index);
    // Arguments from native code always come as an array (a null one means
    // no arguments).
    dsDATA none;
    if (!arguments || count < 0)
        count = 0;
    // The called code may drop the last other reference to the object, even the one this call was
    // made through; this copy keeps the object alive until the call has returned.
    const sslOBJ_REF keep(*this);
    // A null array would mean "take the arguments from the run time's stack" to the native call,
    // so an empty local value stands in for it and nothing is consumed there.
    return target->CallByIndex(index, count, arguments ? arguments : &none, result, bound);
}

sslRESULT sslOBJ_REF::HandleEvent(int index, int count, dsDATA* arguments) const
{
    sslRESULT r;
    if (!target)
        return r.SetCode(sslST_REFUSED, "handle event idx'%i' on the <null> object", index);
    // A count of 3 with a null array becomes 0, so no values are read that were not given.
    if (!arguments || count < 0)
        count = 0;
    return target->RaiseEventByIndex(index, count, arguments);
}

sslRESULT sslOBJ_REF::HandleBitEvents(uint32_t mask) const
{
    sslRESULT r;
    if (!target)
        return r.SetCode(sslST_REFUSED, "handle bit-events on the <null> object");
    // An object without a class has no bit-events to raise, which counts as success.
    if (!target->cls)
        return r;
    // Several handlers may run in one walk; the object must outlive them all even if one drops the
    // last other reference.
    const sslOBJ_REF keep(*this);
    return target->cls->RaiseBitEvents(target, mask);
}

sslRESULT sslOBJ_REF::GetVar(int index, dsDATA& out) const
{
    sslRESULT r;
    if (!target) {
        // The caller's earlier value must not pass for the variable's after a failure.
        out.Clear();
        return r.SetCode(sslST_REFUSED, "get var '%i' on the <null> object", index);
    }
    return target->GetVar(index, out);
}

sslRESULT sslOBJ_REF::SetVar(int index, const dsDATA& value) const
{
    sslRESULT r;
    if (!target)
        return r.SetCode(sslST_REFUSED, "set var '%i' on the <null> object", index);
    return target->SetVar(index, value);
}

// --- calls by name ------------------------------------------------------------------

namespace {

// The texts of one kind of by-name operation, each with the member name
// first: for a null reference (code sslST_REFUSED) and for a name that the class and
// its bases lack (code sslST_NAME, then the object's name).
struct BY_NAME_TEXTS {
    // These formats reach SetCode as variables, so the compiler cannot check them against their
    // arguments: this one must take exactly one string, notFound exactly two.
    const char* nullObject;
    const char* notFound;
};
constexpr BY_NAME_TEXTS kFunctionTexts = {"calling function '%s' of the <null> object",
                                          "function '%s' not found in object '%s'"};
constexpr BY_NAME_TEXTS kEventTexts = {"handle event '%s' on the <null> object", "event '%s' not found in object '%s'"};
constexpr BY_NAME_TEXTS kGetTexts = {"get var '%s' on the <null> object", "var '%s' not found in object '%s'"};
constexpr BY_NAME_TEXTS kSetTexts = {"set var '%s' on the <null> object", "var '%s' not found in object '%s'"};

// The member index of `name` in the referenced object's class; -1 with the
// status set when the reference is null or the name is unknown.
int FindByName(const sslOBJ_REF& object, dsSTRID name, const BY_NAME_TEXTS& texts, sslRESULT& r)
{
    const sslOBJECT* target = object.Get();
    if (!target) {
        r.SetCode(sslST_REFUSED, texts.nullObject, name.GetStr());
        return -1;
    }
    // An object without a class is reported as lacking the name, not as a null object.
    const int index = target->cls ? target->cls->FindMember(name) : -1;
    if (index < 0)
        r.SetCode(sslST_NAME, texts.notFound, name.GetStr(), object.GetNameForLog());
    return index;
}

}   // namespace

sslRESULT sslOBJ_REF::CallFuncByName(dsSTRID name, dsDATA* arguments, int count, dsDATA* result,
                                     const sslOBJ_REF* bound) const
{
    sslRESULT r;
    const int index = FindByName(*this, name, kFunctionTexts, r);
    // On failure r already carries the status from the lookup. Otherwise the call by index adds
    // the handling of missing arguments and keeps the object alive.
    return index < 0 ? r : CallFuncByIdx(index, arguments, count, result, bound);
}

sslRESULT sslOBJ_REF::CallFuncByNameParams(dsSTRID name, const dsVECTOR_PARAM_LIST& params, dsDATA* result,
                                           const sslOBJ_REF* bound) const
{
    sslRESULT r;
    const int index = FindByName(*this, name, kFunctionTexts, r);
    if (index < 0)
        return r;
    const sslOBJ_REF keep(*this);
    // FindByName gives an index of 0 or more only for a non-null reference, so target needs no
    // second test here or in the other by-name calls.
    return target->CallByIndexWithParams(index, params, result, bound);
}

sslRESULT sslOBJ_REF::HandleEventByName(dsSTRID name, int count, dsDATA* arguments) const
{
    sslRESULT r;
    const int index = FindByName(*this, name, kEventTexts, r);
    return index < 0 ? r : HandleEvent(index, count, arguments);
}

sslRESULT sslOBJ_REF::HandleEventByNameParams(dsSTRID name, const dsVECTOR_PARAM_LIST& params) const
{
    sslRESULT r;
    const int index = FindByName(*this, name, kEventTexts, r);
    return index < 0 ? r : target->RaiseEventByIndexWithParams(index, params);
}

sslRESULT sslOBJ_REF::GetVarByName(dsSTRID name, dsDATA& out) const
{
    sslRESULT r;
    const int index = FindByName(*this, name, kGetTexts, r);
    if (index < 0) {
        out.Clear();
        return r;
    }
    return target->GetVar(index, out);
}

sslRESULT sslOBJ_REF::SetVarByName(dsSTRID name, const dsDATA& value) const
{
    sslRESULT r;
    const int index = FindByName(*this, name, kSetTexts, r);
    return index < 0 ? r : target->SetVar(index, value);
}

bool sslOBJ_REF::SaveValues(fioFILE* file) const
{
    // Nothing is written for a class without stored variables, and LoadValues skips on the same
    // test. The two conditions must stay alike, or reading would fall out of step with the file.
    if (!target || !target->cls || target->cls->storedCount == 0)
        return true;
    return target->SaveValues(file);
}

bool sslOBJ_REF::LoadValues(fioFILE* file) const
{
    if (!target || !target->cls || target->cls->storedCount == 0)
        return true;
    return target->LoadValues(file);
}

dsDATA sslOBJ_REF::ToData() const
{
    dsDATA value;
    dsDataFromObjectRef(value, *this);
    return value;
}

// --- the "ssl_object" value type -------------------------------------------------

namespace ds_data {

namespace {

// Values arrive as untyped storage; launder yields a pointer to the reference object now living in
// it.
const sslOBJ_REF* Ref(const void* value) { return std::launder(static_cast<const sslOBJ_REF*>(value)); }
sslOBJ_REF* Ref(void* value) { return std::launder(static_cast<sslOBJ_REF*>(value)); }

// Constant initialisation lets static initialisers in other files use the type before this file's
// own have run.
constinit dsIMMORTAL<dsDATA_TYPE_IMPL<sslOBJ_REF>> g_objectType;

}   // namespace

// The type enters the type table and the operator table on its first use,
// so that no value of it exists before its entries do.
const dsDATA_TYPE_IMPL<sslOBJ_REF>& dsDATA_TYPE_IMPL<sslOBJ_REF>::Instance() noexcept
{
    RegisterSslObjectType();
    return g_objectType.object;
}

// Asked without a value the type cannot know the class: HasMember (below)
// and sslOBJ_REF::HasFunc answer for one object.
bool dsDATA_TYPE_IMPL<sslOBJ_REF>::HasFunction(dsSTRID) const { return false; }

bool dsDATA_TYPE_IMPL<sslOBJ_REF>::HasMember(dsSTRID name, const void* value) const
{
    // A null reference gives a null class, whose lookup answers -1, so the result is false.
    return Ref(value)->GetClass().FindMember(name) >= 0;
}

bool dsDATA_TYPE_IMPL<sslOBJ_REF>::CallFunction(dsSTRID name, void* value, dsDATA* arguments, int count,
                                                dsDATA* result) const
{
    const sslOBJ_REF& object = *Ref(value);
    const int index = object.GetClass().FindMember(name);
    if (index < 0)
        return false;
    // Stands in when the caller wants no result, so the call below has a value to fill either way.
    dsDATA scratch;
    dsDATA* out = result ? result : &scratch;
    out->Reset(&dsGetNullType());
    return object.CallFuncByIdx(index, arguments, count, out).code == sslST_OK;
}

void dsDATA_TYPE_IMPL<sslOBJ_REF>::ToText(dsSTRING& out, const void*) const { out = "undef"; }

// --- operator-table entries and registration ------------------------------------

namespace {

int NullToObject(const void*, void* destination)
{
    // The destination must already hold a constructed reference; releasing it drops what it held
    // and leaves the null that the conversion is to produce.
    Ref(destination)->Release();
    return 1;
}

int PutBool(dsDATA* result, bool b)
{
    result->AssignBool(b);
    return 1;
}

int ObjectEq(const void* left, const void* right, dsDATA* result)
{
    // Compares identity, not content: two objects with the same class and name differ, while two
    // null references are equal.
    return PutBool(result, Ref(left)->Get() == Ref(right)->Get());
}

int ObjectNe(const void* left, const void* right, dsDATA* result)
{
    return PutBool(result, Ref(left)->Get() != Ref(right)->Get());
}

// References have no order: equal or not comparable.
int ObjectCompare(const void* left, const void* right) { return Ref(left)->Get() == Ref(right)->Get() ? 0 : -1; }

}   // namespace

void RegisterSslObjectType()
{
    // The language runs a local static's initialiser once, even when threads arrive together;
    // later calls only pass the check.
    static const bool registered = [] {
        // Names the instance directly. Going through Instance() would enter this function again
        // while its static is still being initialised.
        dsRegisterTypeIndex(&g_objectType.object);
        constexpr int O = dsTYPE_ID_SSL_OBJECT;
        dsRegisterConversion(dsTYPE_ID_NULL, O, &NullToObject, &NullToObject, 0x1f);
        dsRegisterBinaryOp(dsOP_EQ, O, O, &ObjectEq);
        dsRegisterBinaryOp(dsOP_NE, O, O, &ObjectNe);
        // Unequal references compare as -1 whichever stands on the left, so the result cannot
        // serve for sorting.
        dsRegisterCompare(O, O, &ObjectCompare);
        return true;
    }();
    (void)registered;
}

namespace {

// The data system's start-up registers the type too, so that a program that
// links the script language has it in the tables from then on, whether or
// not a reference was made yet (type lists built at start-up see it).
class OBJECT_TYPE_STARTUP final : public dsDATA_RUNTIME_INIT {
public:
    void Run() override { RegisterSslObjectType(); }
};
OBJECT_TYPE_STARTUP gObjectTypeStartup;

}   // namespace

}   // namespace ds_data

bool dsDataGetSslRef(const dsDATA& value, sslOBJ_REF& out, int mode)
{
    const dsDATA_TYPE* type = value.GetType();
    if (!type)
        return false;
    const dsDATA_TYPE* objectType = &dsGetSslObjectType();
    // A value of the type itself is copied without conversion; the assignment gains a reference
    // and drops the one out held.
    if (type == objectType) {
        out = *static_cast<const sslOBJ_REF*>(value.GetConstData());
        return true;
    }
    // Converting into a local leaves out untouched on failure, even if the conversion has already
    // written something.
    sslOBJ_REF converted;
    if (!type->ConvertData(value.GetConstData(), &converted, objectType, mode))
        return false;
    out = static_cast<sslOBJ_REF&&>(converted);
    return true;
}

sslOBJ_REF dsDataToSslRef(const dsDATA& value)
{
    if (value.IsEmpty())
        return sslOBJ_REF();
    // Converts a copy, because ConvertTo works in place and the caller's value must keep its type.
    dsDATA temp(value);
    if (!temp.ConvertTo(&dsGetSslObjectType(), dsCONV_EXPLICIT))
        return sslOBJ_REF();
    // The returned reference is copied out, with its own count, before temp is destroyed.
    return *static_cast<const sslOBJ_REF*>(temp.GetConstData());
}

sslRESULT sslDataToObjRef(const dsDATA& value, sslOBJ_REF& out)
{
    out.Release();
    sslRESULT r;
    dsDATA temp(value);
    if (!temp.ConvertTo(&dsGetSslObjectType(), dsCONV_EXPLICIT)) {
        // The message names the type of the caller's value, not that of the copy the conversion
        // was tried on.
        const dsDATA_TYPE* type = value.GetType();
        return r.SetCode(sslST_RUN_ERROR, "can't convert <%s> data to sslOBJ_REF", type ? type->GetTypeName() : "null");
    }
    if (!dsDataGetSslRef(temp, out, dsCONV_EXPLICIT)) {
        out.Release();
        return r.SetCode(sslST_RUN_ERROR, "can't get <%s> data to sslOBJ_REF", temp.GetType()->GetTypeName());
    }
    return r;
}

void dsDataFromObjectRef(dsDATA& value, const sslOBJ_REF& object) { value.AssignTyped(&dsGetSslObjectType(), &object); }

bool dsDATA::GetSslRef(sslOBJ_REF& out, int mode) const { return dsDataGetSslRef(*this, out, mode); }

// A null answer can mean a null reference or a value that does not convert; GetSslRef tells the
// two apart by its bool.
sslOBJ_REF dsDATA::ToSslRef() const { return dsDataToSslRef(*this); }
