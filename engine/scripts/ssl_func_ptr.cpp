/*
 * Keeps a value and a function name together and looks the pair up anew at each use. Call and
 * GetName both go through IsValid, which asks the target's type, so the answer reflects the type's
 * members at that moment.
 */
#include "engine/scripts/ssl_func_ptr.h"

sslFUNC_PTR::sslFUNC_PTR(const dsDATA& target, dsSTRID name) : target(target), funcName(name) {}

sslFUNC_PTR::~sslFUNC_PTR() { Reset(); }

bool sslFUNC_PTR::IsValid() const
{
    const dsDATA_TYPE* type = target.GetType();
    // The type is tested first because an empty target, such as Reset leaves, has none to ask.
    return type && funcName.IsValid() && type->HasMember(funcName, target.Word());
}

bool sslFUNC_PTR::Call(dsDATA* arguments, int count, dsDATA* result)
{
    if (!IsValid())
        return true;
    // Local copies: the called function may reset or release this pointer.
    dsDATA held = target;
    const dsSTRID name = funcName;
    return held.GetType()->CallFunction(name, held.Word(), arguments, count, result);
}

dsSTRING sslFUNC_PTR::GetName() const
{
    if (!IsValid())
        return dsSTRING("<invalid ssl>");
    return dsSTRING(funcName.GetStr());
}

void sslFUNC_PTR::Reset()
{
    target.Clear();
    funcName = dsSTRID();
}

dsDATA sslMakeFuncPtr(const dsDATA& target, const char* funcName)
{
    // A null name is treated as the empty one, giving a pointer that can be made and passed on but
    // is never valid.
    const dsFUNC_PTR_BASE::REF pointer =
        dsFUNC_PTR_BASE::REF::Wrap(new sslFUNC_PTR(target, dsSTRID(funcName ? funcName : "")), dsREF_OWNED);
    return dsMakeFuncPtrData(pointer);
}
