/*
 * Puts session handles into the generic value system: a typed value is made from a handle, and a
 * handle is taken back out.
 */
#include "engine/session/gs_session.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("gsSESSION", "the session record of the sessions' subsystem: its players, mode and state");

const dsDATA_TYPE& gsGetSessionRefType()
{
    using TYPE = ds_data::dsDATA_TYPE_IMPL<gsSESSION_REF>;
    // The function-local static registers the type once, on the first call, before the instance is
    // handed out.
    static const int index = TYPE::Register();
    (void)index;
    return TYPE::Instance();
}

dsDATA gsDataFromSession(const gsSESSION_REF& session)
{
    dsDATA value;
    if (!session.IsEmpty())
        value.AssignTyped(&gsGetSessionRefType(), &session);
    return value;
}

bool gsDataToSession(const dsDATA& value, gsSESSION_REF& out)
{
    if (value.GetType() != &gsGetSessionRefType())
        return false;
    out = *static_cast<const gsSESSION_REF*>(value.GetConstData());
    return true;
}
