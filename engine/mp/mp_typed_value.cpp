#include "engine/mp/mp_typed_value.h"

#include <cstring>

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_value_stream.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/mp/mp_type_id_external.h"

namespace {

using ds_data::VALUE_NAMING;
using ds_data::VALUE_READ;

// The typed-value naming: types by external id, 0 for an empty value. An
// id that maps to no type fails the container holding it, and a ParamList
// keeps every entry in file order, repeated names included.
int32_t ExternalIdOf(const dsDATA_TYPE& type) { return mpExternalTypeId(type.GetTypeIndex()); }

const dsDATA_TYPE* TypeOfExternalId(int32_t externalId)
{
    return dsGetTypeByIndex(mpTypeIndexFromExternalId(externalId));
}

constexpr VALUE_NAMING kExternalNaming{
    ExternalIdOf, 0, TypeOfExternalId, VALUE_NAMING::UNKNOWN_ELEMENT::FAIL, VALUE_NAMING::REPEATED_NAMES::APPEND,
};

}   // namespace

bool dsWriteTypedValue(fioFILE* file, const dsDATA& value, bool withTypeId)
{
    return ds_data::WriteValue(file, value, withTypeId, kExternalNaming);
}

bool dsReadTypedValue(fioFILE* file, dsDATA& value, int typeIndex)
{
    if (!file)
        return false;
    if (typeIndex < 0)
        return ds_data::ReadValue(file, value, kExternalNaming) == VALUE_READ::DONE;
    const dsDATA_TYPE* type = dsGetTypeByIndex(typeIndex);
    return type && ds_data::ReadValuePayload(file, value, *type, kExternalNaming) == VALUE_READ::DONE;
}

bool dsWriteParamListBytes(const dsVECTOR_PARAM_LIST& params, dsVECTOR<uint8_t>& out)
{
    dsDATA value;
    value.Reset(&dsGetParamListType());
    *static_cast<dsVECTOR_PARAM_LIST*>(value.GetData()) = params;
    fioFILE_MEM file;
    if (!file.OpenWrite(256, fioFLAG_WRITE) || !dsWriteTypedValue(&file, value, false)) {
        file.Close();
        return false;
    }
    const int32_t size = file.GetSize();
    const uint8_t* bytes = file.GetBuffer();
    for (int32_t i = 0; i < size; ++i)
        out.Push(bytes[i]);
    file.Close();
    return true;
}

bool dsReadParamListBytes(const uint8_t* bytes, uint32_t size, dsVECTOR_PARAM_LIST& params)
{
    // The reader works on its own copy; one byte more keeps a zero-length
    // buffer valid.
    dsVECTOR<uint8_t> copy;
    copy.Resize(int32_t(size) + 1, 0);
    if (size > 0)
        std::memcpy(copy.Data(), bytes, size);
    fioFILE_MEM file;
    if (!file.OpenBuffer(copy.Data(), int32_t(size), fioFLAG_READ))
        return false;
    dsDATA value;
    const bool ok = dsReadTypedValue(&file, value, dsGetParamListType().GetTypeIndex()) &&
                    file.GetPosition() == int32_t(size) && value.GetType() == &dsGetParamListType();
    file.Close();
    if (!ok)
        return false;
    params = *static_cast<const dsVECTOR_PARAM_LIST*>(value.GetConstData());
    return true;
}
