/*
 * Exposes TIMER_PARAM records to dsDATA by name and supplies the value types of the three
 * parameter kinds. Property calls look the name up in one field table, whose accessors convert
 * between a record member and a dsDATA. Records travel inside values as reference handles: one
 * function wraps a handle under the timer type, and another checks that type before unwrapping it.
 */
#include "engine/fsm/fsm_param_types.h"

#include <mutex>

#include "engine/os/os_log_output.h"

namespace {

using TIMER_REF = ds_data::REF_TYPE<TIMER_PARAM>;

dsSTRID TimeName()
{
    static const dsSTRID name("time");
    return name;
}

dsSTRID NameTagName()
{
    static const dsSTRID name("nameTag");
    return name;
}

// A typed field of the record: get writes it into a value, set reads it
// from one.
struct FIELD_ACCESSOR {
    // A function instead of an id, so that the name is interned at the first lookup and not while
    // the table is being initialised.
    dsSTRID (*name)();
    void (*get)(const TIMER_PARAM& record, dsDATA& out);
    void (*set)(TIMER_PARAM& record, const dsDATA& value);
};

// clang-format off
const FIELD_ACCESSOR kTimerFields[] = {
    {&TimeName,
     [](const TIMER_PARAM& r, dsDATA& out) { out.AssignFloat(r.time); },
     [](TIMER_PARAM& r, const dsDATA& v) { r.time = v.AsFloat(); }},
    {&NameTagName,
     [](const TIMER_PARAM& r, dsDATA& out) { out.AssignStrId(r.nameTag); },
     [](TIMER_PARAM& r, const dsDATA& v) { r.nameTag = v.AsStrId(); }},
};
// clang-format on

const FIELD_ACCESSOR* FindField(dsSTRID name)
{
    // HasProperty, GetProperty and SetProperty all search this table, so a new row makes a field
    // visible to all three at once.
    for (const FIELD_ACCESSOR& field : kTimerFields)
        if (field.name() == name)
            return &field;
    return nullptr;
}

template <class T>
const dsDATA_TYPE& RegisteredType()
{
    using TYPE = ds_data::dsDATA_TYPE_IMPL<ds_data::REF_TYPE<T>>;
    // Each T has its own flag. Registration completes before Instance is returned, also for a
    // second thread arriving meanwhile, which waits in call_once.
    static std::once_flag once;
    std::call_once(once, [] { TYPE::Register(); });
    return TYPE::Instance();
}

}   // namespace

namespace ds_data {

bool REF_TRAITS<TIMER_PARAM>::HasFunction(dsSTRID name) { return name == RefNewName(); }

bool REF_TRAITS<TIMER_PARAM>::HasProperty(dsSTRID name) { return FindField(name) != nullptr; }

bool REF_TRAITS<TIMER_PARAM>::CallFunction(dsSTRID name, REF_TYPE<TIMER_PARAM>& /*handle*/, dsDATA* /*arguments*/,
                                           int /*count*/, dsDATA* result)
{
    if (name != RefNewName()) {
        osLogOutput("EH<dsDATA>: func '%s' not found", name.GetStr());
        return false;
    }
    // Without a place for the result no record is created, yet the call still counts as
    // successful.
    if (result)
        *result = fsmMakeTimerParamValue(TIMER_REF::Create());
    return true;
}

bool REF_TRAITS<TIMER_PARAM>::GetProperty(dsSTRID name, const REF_TYPE<TIMER_PARAM>& handle, dsDATA* out)
{
    const FIELD_ACCESSOR* field = FindField(name);
    if (!field) {
        osLogOutput("EH<dsDATA>: property '%s' not found", name.GetStr());
        return false;
    }
    // An empty handle or a missing output fails without a log line, unlike an unknown name.
    if (!handle.Get() || !out)
        return false;
    field->get(*handle.Get(), *out);
    return true;
}

bool REF_TRAITS<TIMER_PARAM>::SetProperty(dsSTRID name, REF_TYPE<TIMER_PARAM>& handle, const dsDATA* value)
{
    const FIELD_ACCESSOR* field = FindField(name);
    if (!field) {
        osLogOutput("EH<dsDATA>: property '%s' not found", name.GetStr());
        return false;
    }
    // Checked before the handle's content, so a read-only handle is reported even when it is
    // empty. The record is untouched on every failing path.
    if (handle.IsReadOnly()) {
        osLogOutput("EH<dsDATA>: property '%s' write in RO object", name.GetStr());
        return false;
    }
    if (!handle.Get() || !value)
        return false;
    field->set(*handle.Get(), *value);
    return true;
}

}   // namespace ds_data

const dsDATA_TYPE& fsmGetParamType() { return RegisteredType<fsmPARAM>(); }

const dsDATA_TYPE& fsmGetEventCbParamType() { return RegisteredType<EVENT_CB_PARAM>(); }

const dsDATA_TYPE& fsmGetTimerParamType() { return RegisteredType<TIMER_PARAM>(); }

dsDATA fsmMakeTimerParamValue(const ds_data::REF_TYPE<TIMER_PARAM>& handle)
{
    dsDATA value;
    // An empty handle gives a default dsDATA, not a timer value holding nothing.
    if (!handle.IsEmpty())
        value.AssignTyped(&fsmGetTimerParamType(), &handle);
    return value;
}

TIMER_PARAM* fsmTimerParamFromValue(const dsDATA& value)
{
    // Types are compared by address, which works because the type getter returns the same instance
    // each time. The cast below relies on this test: under this type the data is a TIMER_REF, as
    // stored by fsmMakeTimerParamValue.
    if (value.GetType() != &fsmGetTimerParamType())
        return nullptr;
    return static_cast<const TIMER_REF*>(value.GetConstData())->Get();
}
