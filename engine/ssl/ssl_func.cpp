/*
 * Keeps track of who deletes a function record's descriptor, converts call arguments and reports
 * failed runs. Both record classes hold ownership as a flag bit beside the descriptor pointer, so
 * the two must change together: the destructors go by the bit alone. The error hook is a single
 * pointer shared by every run.
 */
#include "engine/ssl/ssl_func.h"

#include "engine/ds/ds_types_scalar.h"

namespace {

sslRUN_ERROR_HOOK g_runErrorHook = nullptr;

}   // namespace

sslRUN_ERROR_HOOK sslSetRunErrorHook(sslRUN_ERROR_HOOK hook)
{
    const sslRUN_ERROR_HOOK previous = g_runErrorHook;
    g_runErrorHook = hook;
    return previous;
}

sslRESULT sslRunFailedAt(const sslFUNC& function, int pc, sslRESULT status)
{
    if (status.IsOk() || status.line != 0)
        return status;
    status.line = function.LineAt(pc);
    if (g_runErrorHook)
        g_runErrorHook(status.code, function, status.line);
    return status;
}

// `type` is dereferenced, so a parameter that takes any value (null type) must be handled before
// the call.
bool sslConvertArgument(dsDATA& value, const dsDATA_TYPE* type, int mode)
{
    if (value.IsEmpty() || value.GetType() == &dsGetNullType()) {
        const int id = type->GetTypeId();
        if (id == dsTYPE_ID_SSL_OBJECT || id == dsTYPE_ID_STRID) {
            value.Reset(type);
            return true;
        }
        // A value of the null type goes on to ConvertTo; only an empty one is refused here.
        if (value.IsEmpty())
            return false;
    }
    return value.ConvertTo(type, mode);
}

sslFUNC_DESC::sslFUNC_DESC(dsSTRID functionName) : name(functionName), resultType(&dsGetNullType()) {}

int sslFUNC_DESC::FindParam(dsSTRID paramName) const
{
    for (int i = 0; i < params.Count(); ++i)
        if (params[i].name == paramName)
            return i;
    return -1;
}

sslCB_FUNC::~sslCB_FUNC()
{
    // Uses m_desc, since Desc() could compile a kept signature just to delete the result.
    if (flags & sslFUNC_OWNS_DESC)
        delete m_desc;
}

void sslCB_FUNC::SetDesc(sslFUNC_DESC* descriptor, bool own)
{
    // Desc() prefers a kept signature to m_desc, so leaving it would hide the new descriptor.
    m_signature = nullptr;
    if ((flags & sslFUNC_OWNS_DESC) && m_desc != descriptor)
        delete m_desc;
    m_desc = descriptor;
    flags = own ? (flags | sslFUNC_OWNS_DESC) : (flags & ~sslFUNC_OWNS_DESC);
}

sslFUNC::~sslFUNC()
{
    if (flags & sslFUNC_OWNS_DESC)
        delete desc;
}

void sslFUNC::ClearRecord()
{
    if (flags & sslFUNC_OWNS_DESC)
        delete desc;
    // Clearing pointer and flag keeps the destructor from deleting the descriptor again; code and
    // constants stay.
    desc = nullptr;
    owner = nullptr;
    flags = 0;
}

void sslFUNC::SetDesc(sslFUNC_DESC* descriptor, bool own)
{
    // Storing the descriptor already held changes ownership only; without the pointer test it
    // would be deleted, then kept.
    if ((flags & sslFUNC_OWNS_DESC) && desc != descriptor)
        delete desc;
    desc = descriptor;
    // Other bits survive: 0x3 with `own` false becomes 0x2.
    flags = own ? (flags | sslFUNC_OWNS_DESC) : (flags & ~sslFUNC_OWNS_DESC);
}

void sslFUNC::SetCallableOnDead(bool on)
{
    flags = on ? (flags | sslFUNC_CALL_ON_DEAD) : (flags & ~sslFUNC_CALL_ON_DEAD);
}
