/*
 * Instantiates the m3dV handle type here, where m3d_vector.h is included, since ds_handle.h only
 * forward-declares m3dV, and registers the built-in handle types.
 */
#include "engine/ds/ds_handle.h"

#include "engine/ds/ds_param_list.h"
#include "engine/m3d/m3d_vector.h"

namespace ds_data {

dsSTRID RefNewName()
{
    static const dsSTRID name("ref_New");
    return name;
}

template class dsDATA_TYPE_IMPL<REF_TYPE<m3dV>>;

void RegisterHandleTypes()
{
    RefNewName();
    RegisterParamListTypes();
}

void RegisterM3dVHandleType() { dsDATA_TYPE_IMPL<REF_TYPE<m3dV>>::Register(); }

}   // namespace ds_data

const dsDATA_TYPE& dsGetM3dVRefType() { return ds_data::dsDATA_TYPE_IMPL<ds_data::REF_TYPE<m3dV>>::Instance(); }
