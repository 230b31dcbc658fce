#include "engine/mp/mp_typed_value.h"

#include "engine/ds/ds_value_stream.h"
#include "engine/fio/fio_file.h"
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
