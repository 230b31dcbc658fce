/*
 * Serves script objects through member indices: the index selects a record in the object's class,
 * the record's kind decides whether the operation applies, and the work then goes to the
 * variable's Get or Set or to one of the ssl::Call functions. Values live in one array per object,
 * while the slot numbers belong to the class, so GetValue finds nothing until InitValues has sized
 * the array. CallByIndexWithParams only arranges arguments and leaves the call itself, with its
 * test for dead objects, to CallByIndex. SaveValues and LoadValues walk the members in the same
 * order and must agree on what an omitted value means.
 */
#include "engine/ssl/ssl_object.h"

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/fio/fio_file.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_eval.h"
#include "engine/ssl/ssl_native.h"
#include "engine/ssl/ssl_stack.h"
#include "engine/ssl/ssl_system.h"

namespace {

// Constructed minus destroyed objects. Relaxed order is enough here because the number guards no
// other data.
std::atomic<int32_t> g_liveObjects{0};

// Type names in the stored-values format are read into 32 bytes.
constexpr int32_t kLoadedTypeNameSize = 32;

// The null type for an absent type.
const dsDATA_TYPE* VarType(const sslBASE_VAR* var) { return var && var->type ? var->type : &dsGetNullType(); }

// A null pointer and the null type both mean untyped; GetVar and SetVar hand on the value of such
// a variable without converting it.
bool IsNullType(const dsDATA_TYPE* type) { return !type || type == &dsGetNullType(); }

// True when `value` equals the default value of `type`.
bool IsTypeDefault(const dsDATA& value, const dsDATA_TYPE* type)
{
    // A null value is the default only of an untyped variable, or when it already carries `type`.
    // A null-typed value in an int variable therefore counts as changed and is saved.
    if (value.IsEmpty() || value.GetType() == &dsGetNullType())
        return IsNullType(type) || value.GetType() == type;
    if (value.GetType() != type)
        return false;
    dsDATA byDefault;
    byDefault.Reset(type);
    return value.Compare(byDefault) == 0;
}

}   // namespace

int32_t sslGetLiveObjectCount() { return g_liveObjects.load(std::memory_order_relaxed); }

sslOBJECT::sslOBJECT(const char* objectName, const sslCLASS_REF& objectClass) : name(objectName), cls(objectClass)
{
    // Counted before the class test, because the destructor subtracts one for objects without a
    // class too.
    g_liveObjects.fetch_add(1, std::memory_order_relaxed);
    if (cls) {
        InitValues();
    } else {
        const dsSTRING text = dsStrFormat("object '%s' have NO CLASS !!!!", name.CStr());
        sslLogError(text.CStr(), 0);
    }
}

sslOBJECT::~sslOBJECT()
{
    g_liveObjects.fetch_sub(1, std::memory_order_relaxed);
    values.Destroy();
}

// Old values are destroyed first, so nothing survives a rebuild, and an object without a class
// ends with an empty array.
void sslOBJECT::InitValues()
{
    values.Destroy();
    sslCLASS* c = cls.Get();
    if (!c)
        return;
    // Must come before storedCount and the slots are read, since the array is sized and filled
    // from them.
    c->FixLayout();
    values.Resize(c->storedCount);
    for (const sslMEMBER& m : c->members) {
        if (m.kind != MK_STORED_MEMBER)
            continue;
        const sslSTORED_MEMBER* var = static_cast<const sslSTORED_MEMBER*>(m.var);
        if (var->slot < 0 || var->slot >= values.Count())
            continue;
        dsDATA& value = values[var->slot];
        // The typed default goes in first, so a variable without a default of its own still starts
        // with a value of its declared type.
        value.Reset(VarType(var));
        if (!var->defaultValue.IsEmpty())
            value = var->defaultValue;
    }
}

// Works on the existing array without resizing it. A slot outside the array yields null from
// GetValue and is skipped.
void sslOBJECT::ResetValues()
{
    sslCLASS* c = cls.Get();
    if (!c)
        return;
    for (const sslMEMBER& m : c->members) {
        if (m.kind != MK_STORED_MEMBER)
            continue;
        const sslSTORED_MEMBER* var = static_cast<const sslSTORED_MEMBER*>(m.var);
        if (dsDATA* value = GetValue(var->slot))
            value->Reset(VarType(var));
    }
}

// --- variables ------------------------------------------------------------------------

sslRESULT sslOBJECT::GetVar(int index, dsDATA& out) const
{
    sslRESULT r;
    const sslMEMBER* m = cls ? cls->GetMember(index) : nullptr;
    if (!m) {
        out.Clear();
        return r.SetCode(sslST_RUN_ERROR, "index %i is not in range for object '%s'", index, name.CStr());
    }
    // A range test on the kind: it relies on the variable and constant kinds being numbered next
    // to each other, from MK_CB_PROPERTY to MK_REDEFINABLE_CONST.
    if (m->kind < MK_CB_PROPERTY || m->kind > MK_REDEFINABLE_CONST) {
        out.Clear();
        return r.SetCode(sslST_RUN_ERROR, "element '%s.%s' is not a var or const", name.CStr(), m->name.GetStr());
    }
    const sslBASE_VAR* var = m->var;
    r = var->Get(const_cast<sslOBJECT*>(this), index, out);
    if (!r.IsOk()) {
        out.Clear();
        return r;
    }
    if (IsNullType(var->type) || out.GetType() == var->type)
        return r;
    if (!out.ConvertTo(var->type, dsCONV_EXPRESSION)) {
        // The type name is taken before Clear, which would lose the type the message needs.
        const dsSTRING from = out.IsEmpty() ? dsSTRING("null") : dsSTRING(out.GetType()->GetTypeName());
        out.Clear();
        return r.SetCode(sslST_RUN_ERROR, "can't convert get value from type <%s> to type <%s>", from.CStr(),
                         var->type->GetTypeName());
    }
    return r;
}

sslRESULT sslOBJECT::SetVar(int index, const dsDATA& value)
{
    sslRESULT r;
    const sslMEMBER* m = cls ? cls->GetMember(index) : nullptr;
    if (!m)
        return r.SetCode(sslST_RUN_ERROR, "index %i is not in range for object '%s'", index, name.CStr());
    if (m->kind != MK_CB_PROPERTY && m->kind != MK_STORED_MEMBER)
        return r.SetCode(sslST_RUN_ERROR, "element '%s.%s' is not a var", name.CStr(), m->name.GetStr());
    const sslBASE_VAR* var = m->var;
    // Conversion works on a copy, so the caller's value stays as it was, and a failed conversion
    // returns before Set is reached.
    dsDATA copy(value);
    if (!IsNullType(var->type) && copy.GetType() != var->type && !copy.ConvertTo(var->type, dsCONV_EXPRESSION)) {
        return r.SetCode(sslST_RUN_ERROR, "can't convert set value from type <%s> to type <%s>", sslTypeName(value),
                         var->type->GetTypeName());
    }
    return var->Set(this, index, copy);
}

// --- calls ------------------------------------------------------------------------------

sslRESULT sslOBJECT::CallByIndex(int index, int count, dsDATA* arguments, dsDATA* result, const sslOBJ_REF* caller)
{
    sslRESULT r;
    const sslMEMBER* m = cls ? cls->GetMember(index) : nullptr;
    if (!m)
        return r.SetCode(sslST_RUN_ERROR, "index %i is not in range for object '%s'", index, name.CStr());
    if (m->kind != MK_CB_FUNC && m->kind != MK_SSL_FUNC)
        return r.SetCode(sslST_RUN_ERROR, "'%s' is not a function in for object '%s'", m->name.GetStr(), name.CStr());
    if (count < 0)
        count = 0;
    sslSTACK* stack = cls->system ? &cls->system->GetStack() : &sslGetSystem()->GetStack();
    // The kind tells which pointer of the member record applies, so it has to be checked before
    // cbFunc or func is followed.
    const int recordFlags = m->kind == MK_CB_FUNC ? m->cbFunc->flags : m->func->flags;
    // Being dead is not an error here: the status stays that of a fresh result. With 7 entries on
    // the stack and a count of 2, the mark is 5, so just the two arguments go, while locals,
    // iterators and argument names keep their counts.
    if ((flags & sslOBJ_DEAD) && !(recordFlags & sslFUNC_CALL_ON_DEAD)) {
        // Not run; arguments taken from the stack are still consumed.
        if (!arguments)
            stack->Restore(sslSTACK_MARK{stack->Count() - count, stack->LocalCount(), stack->IteratorCount(),
                                         stack->ArgNameCount()});
        return r;
    }
    dsDATA scratch;
    // Callees are given a place for their result even when the caller wants none; scratch then
    // takes it and is dropped on return.
    dsDATA* out = result ? result : &scratch;
    if (m->kind == MK_CB_FUNC)
        return ssl::CallNative(*m->cbFunc, this, count, arguments, out, caller);
    // Script functions find their arguments on the stack, so an array is pushed in order, leaving
    // the last argument on top. With a null array they are there already.
    if (arguments) {
        for (int i = 0; i < count; ++i)
            stack->PushNew().SetValue(arguments[i]);
    }
    return ssl::CallScriptFunction(*m->func, this, count, out);
}

sslRESULT sslOBJECT::CallByIndexWithParams(int index, const dsVECTOR_PARAM_LIST& params, dsDATA* result,
                                           const sslOBJ_REF* caller)
{
    sslRESULT r;
    const sslMEMBER* m = cls ? cls->GetMember(index) : nullptr;
    if (!m)
        return r.SetCode(sslST_RUN_ERROR, "index %i is not in range for object '%s'", index, name.CStr());
    if (m->kind != MK_CB_FUNC && m->kind != MK_SSL_FUNC)
        return r.SetCode(sslST_RUN_ERROR, "'%s' is not a function in for object '%s'", m->name.GetStr(), name.CStr());
    const sslFUNC_DESC* desc = cls->GetFuncDesc(index);
    const int paramCount = desc ? desc->GetParamCount() : 0;
    dsVECTOR<dsDATA> arguments;
    arguments.Resize(paramCount);
    // Applies only when the list has no entry under the parameter's own name; if it has one, the
    // loop below passes that entry like any other argument.
    if (paramCount == 1 && desc->GetParam(0).type && desc->GetParam(0).type->GetTypeId() == dsTYPE_ID_REF_PARAM_LIST &&
        !params.FindEntry(desc->GetParam(0).name)) {
        // The whole list is the one argument.
        dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Wrap(new dsVECTOR_PARAM_LIST(params), dsREF_OWNED);
        arguments[0].AssignTyped(&dsGetRefParamListType(), &list);
    } else {
        // Goes by the declared parameters, so list order does not matter and extra entries are
        // ignored. For parameters a and b, with default 5 for b, the list {c=1, a=3} gives the
        // arguments 3, 5.
        for (int i = 0; i < paramCount; ++i) {
            const sslPARAM_DESC& param = desc->GetParam(i);
            if (const dsPARAM* entry = params.FindEntry(param.name)) {
                arguments[i] = entry->value;
                if (param.type && arguments[i].GetType() != param.type &&
                    !sslConvertArgument(arguments[i], param.type, dsCONV_EXPLICIT)) {
                    return r.SetCode(sslST_RUN_ERROR,
                                     "$%s.%s(): cannot convert parameter '%s' from type '%s' to type '%s' when "
                                     "calling %i",
                                     name.CStr(), m->name.GetStr(), param.name.GetStr(), sslTypeName(entry->value),
                                     param.type->GetTypeName(), index);
                }
            } else if (!param.defaultValue.IsEmpty()) {
                arguments[i] = param.defaultValue;
            } else {
                // Returns before CallByIndex, so a missing argument means that no part of the
                // function has run.
                return r.SetCode(sslST_RUN_ERROR,
                                 "$%s.%s(): cannot find parameter '%s' in paramList when calling index %i", name.CStr(),
                                 m->name.GetStr(), param.name.GetStr(), index);
            }
        }
    }
    // A null array would mean "arguments on the stack".
    dsDATA none;
    return CallByIndex(index, paramCount, paramCount > 0 ? arguments.Data() : &none, result, caller);
}

sslRESULT sslOBJECT::RaiseEventByIndex(int index, int count, dsDATA* eventValues)
{
    sslRESULT r;
    const sslMEMBER* m = cls ? cls->GetMember(index) : nullptr;
    if (!m)
        return r.SetCode(sslST_RUN_ERROR, "index %i is not in range for object '%s'", index, name.CStr());
    if (m->kind != MK_EVENT)
        return r.SetCode(sslST_RUN_ERROR, "'%s' is not an event in for object '%s'", m->name.GetStr(), name.CStr());
    // The handlers may drop the last outside reference to this object.
    const sslOBJ_REF keep(this);
    for (sslEVENT_HANDLER* h = m->handler; h; h = h->next) {
        r = ssl::CallHandler(*h, this, count, eventValues);
        // Either status moves on to the next handler. If the chain ends this way, the final return
        // gives a fresh OK result, so the caller never sees sslST_PASS_ON.
        if (r.code == sslST_OK || r.code == sslST_PASS_ON)
            continue;
        if (r.code == sslST_HANDLED)
            return sslRESULT();
        return r;
    }
    return sslRESULT();
}

sslRESULT sslOBJECT::RaiseEventByIndexWithParams(int index, const dsVECTOR_PARAM_LIST& params)
{
    sslRESULT r;
    const sslMEMBER* m = cls ? cls->GetMember(index) : nullptr;
    if (!m)
        return r.SetCode(sslST_RUN_ERROR, "index %i is not in range for object '%s'", index, name.CStr());
    if (m->kind != MK_EVENT)
        return r.SetCode(sslST_RUN_ERROR, "'%s' is not an event in for object '%s'", m->name.GetStr(), name.CStr());
    // Holds the object for the whole walk, as in RaiseEventByIndex, because `this` is passed again
    // to each further handler.
    const sslOBJ_REF keep(this);
    for (sslEVENT_HANDLER* h = m->handler; h; h = h->next) {
        r = ssl::CallHandlerWithParams(*h, this, params);
        if (r.code == sslST_OK || r.code == sslST_PASS_ON)
            continue;
        if (r.code == sslST_HANDLED)
            return sslRESULT();
        return r;
    }
    return sslRESULT();
}

// --- stored values in files -----------------------------------------------------------

bool sslOBJECT::SaveValues(fioFILE* file) const
{
    const sslCLASS* c = cls.Get();
    if (!file)
        return false;
    // First pass: finds the first and last member whose value must be written. Both are member
    // indices, not slots.
    int first = -1;
    int last = -1;
    if (c) {
        for (int i = 0; i < c->members.Count(); ++i) {
            const sslMEMBER& m = c->members[i];
            if (m.kind != MK_STORED_MEMBER)
                continue;
            const sslSTORED_MEMBER* var = static_cast<const sslSTORED_MEMBER*>(m.var);
            const dsDATA* value = const_cast<sslOBJECT*>(this)->GetValue(var->slot);
            // Compares with the type's default, not the variable's own. A variable with own
            // default 5 and type default 0 is saved at 5 and may be left out at 0, because loading
            // fills gaps with the type's default.
            if (value && !IsTypeDefault(*value, VarType(var))) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
    }
    if (first < 0) {
        file->WriteU16(0);
        return !file->HasError();
    }
    // Stored members inside the range are written even when unchanged. If members 4 and 7 differ,
    // the count is 4 and first is 4; were member 6 a function, it would take up an index but write
    // nothing.
    file->WriteU16(last - first + 1);
    file->WriteU16(first);
    const sslSystem* system = c->system ? c->system : sslGetSystem();
    for (int i = first; i <= last; ++i) {
        const sslMEMBER& m = c->members[i];
        if (m.kind != MK_STORED_MEMBER)
            continue;
        const sslSTORED_MEMBER* var = static_cast<const sslSTORED_MEMBER*>(m.var);
        dsDATA value;
        if (const dsDATA* stored = const_cast<sslOBJECT*>(this)->GetValue(var->slot))
            value = *stored;
        // An empty value gets the null type, so that there is a type to name and to call Write on.
        if (value.IsEmpty())
            value.Reset(&dsGetNullType());
        dsSTRID typeName = system->FindTypeName(value.GetType());
        if (!typeName.IsValid())
            typeName = system->FindTypeName(&dsGetNullType());
        file->WriteCString(typeName.IsValid() ? typeName.GetStr() : "void");
        // Types without a file form (the null type) write nothing.
        value.GetType()->Write(value.Word(), file);
    }
    return !file->HasError();
}

bool sslOBJECT::LoadValues(fioFILE* file)
{
    sslCLASS* c = cls.Get();
    if (!file || !c)
        return false;
    int32_t count = 0;
    if (!file->ReadU16(count))
        return false;
    int32_t first = 0;
    // The first index is present only after a nonzero count, matching the early return in
    // SaveValues.
    if (count > 0 && !file->ReadU16(first))
        return false;
    // Same choice of system as in SaveValues, so type names are looked up where they were found.
    const sslSystem* system = c->system ? c->system : sslGetSystem();
    bool ok = true;
    for (int i = 0; i < c->members.Count(); ++i) {
        const sslMEMBER& m = c->members[i];
        if (m.kind != MK_STORED_MEMBER)
            continue;
        const sslSTORED_MEMBER* var = static_cast<const sslSTORED_MEMBER*>(m.var);
        dsDATA value;
        // With first 4 and count 4 this accepts members 4 to 7. A count of 0 sends every stored
        // variable to the default branch.
        if (ok && count > 0 && i >= first && i < first + count) {
            char typeName[kLoadedTypeNameSize];
            file->ReadCString(typeName, kLoadedTypeNameSize);
            const dsDATA_TYPE* type = system->FindType(typeName);
            value.Reset(type ? type : &dsGetNullType());
            value.GetType()->Read(file, value.Word());
            if (file->HasError()) {
                // Bytes missing: this and later variables keep their values.
                ok = false;
                continue;
            }
        } else if (!ok) {
            // After a read error the rest are not reset either, so the object can end with new
            // values before the failing variable and old ones from there on.
            continue;
        } else {
            value.Reset(VarType(var));
        }
        var->Set(this, i, value);
    }
    return ok;
}
