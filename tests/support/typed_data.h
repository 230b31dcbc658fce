// Test support: building a value of a given C++ type and reading it back,
// through the type's own dsDATA_TYPE_IMPL.
#pragma once

#include "engine/ds/ds_data.h"

namespace tvxtest {

// A value holding `v` as type T.
template <class T>
dsDATA Make(T v)
{
    dsDATA d;
    d.AssignTyped(&ds_data::dsDATA_TYPE_IMPL<T>::Instance(), &v);
    return d;
}

// A string value holding `text`.
inline dsDATA Str(const char* text) { return dsDATA(dsSTRING(text)); }

// The T that `d` holds; `d` must hold a T.
template <class T>
T Read(const dsDATA& d)
{
    return *static_cast<const T*>(d.GetConstData());
}

}   // namespace tvxtest
