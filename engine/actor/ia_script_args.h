// Reading the arguments of a native script method. Each reader answers its
// default when the argument is missing (fewer arguments than the signature
// names) or does not convert.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

inline const dsDATA* iaArg(int count, dsDATA* arguments, int i)
{
    return arguments && i >= 0 && i < count ? &arguments[i] : nullptr;
}

inline dsSTRING iaArgString(int count, dsDATA* arguments, int i)
{
    dsSTRING out;
    if (const dsDATA* value = iaArg(count, arguments, i))
        value->GetString(out, dsCONV_EXPLICIT);
    return out;
}

inline float iaArgFloat(int count, dsDATA* arguments, int i, float def = 0.0f)
{
    float out = def;
    if (const dsDATA* value = iaArg(count, arguments, i))
        value->GetFloat(out, dsCONV_EXPLICIT);
    return out;
}

inline int32_t iaArgInt(int count, dsDATA* arguments, int i)
{
    int out = 0;
    if (const dsDATA* value = iaArg(count, arguments, i))
        value->GetInt(out, dsCONV_EXPLICIT);
    return out;
}

inline bool iaArgBool(int count, dsDATA* arguments, int i, bool def)
{
    bool out = def;
    if (const dsDATA* value = iaArg(count, arguments, i))
        value->GetBool(out, dsCONV_EXPLICIT);
    return out;
}

// A vector argument (a script "vector" reference); zero when the value holds
// none.
inline m3dV iaArgVector(int count, dsDATA* arguments, int i)
{
    const dsDATA* value = iaArg(count, arguments, i);
    if (value && value->GetType() == &dsGetM3dVRefType()) {
        const auto* ref = static_cast<const ds_data::REF_TYPE<m3dV>*>(value->GetConstData());
        if (ref && ref->Get())
            return *ref->Get();
    }
    return m3dV{0.0f, 0.0f, 0.0f};
}
