#include "mp/mp_typed_value.h"

#include <cstring>
#include <utility>

#include "ds/ds_param_list.h"
#include "ds/ds_ref_vector.h"
#include "ds/ds_types_string.h"
#include "ds/ds_value_stream.h"
#include "fio/fio_file.h"
#include "mp/mp_type_id_external.h"

namespace {

using LIST = dsVECTOR_PARAM_LIST;

// The least a ParamList entry takes in the file: the name's length and the
// value's id.
constexpr int64_t kMinEntryBytes = 8;
// ... and a vector element: its id.
constexpr int64_t kMinElementBytes = 4;

bool WriteOk(const fioFILE* file)
{
    return (file->GetFlags() & fioFLAG_WRITE_ERROR) == 0;
}

void WriteInt(fioFILE* file, int32_t value)
{
    file->WriteSwapped(&value, 4, 4);
}

bool ReadInt(fioFILE* file, int32_t& value)
{
    return file->Read(&value, 4, 4) == 4;
}

// --- writing -------------------------------------------------------------------------

// The vectors being written, innermost first: a vector that holds itself
// (directly or through others) would otherwise be written without end.
struct WRITE_PATH {
    const dsREF_VECTOR* vector;
    const WRITE_PATH* outer;
};

bool OnPath(const WRITE_PATH* path, const dsREF_VECTOR* vector)
{
    if (!vector) {
        return false;
    }
    for (; path; path = path->outer) {
        if (path->vector == vector) {
            return true;
        }
    }
    return false;
}

const dsREF_VECTOR* VectorOf(const dsDATA& value)
{
    return static_cast<const dsREF_VECTOR::REF*>(value.GetConstData())->Get();
}

bool WriteValue(fioFILE* file, const dsDATA& value, bool withTypeId, int depth, const WRITE_PATH* path);

// Count, then each element with its id. Every element is written even when
// one has no file form, so that a reader stays in step with the count.
bool WriteRefVector(fioFILE* file, const dsREF_VECTOR* vector, int depth, const WRITE_PATH* path)
{
    const int32_t count = vector ? vector->GetCount() : 0;
    WriteInt(file, count);
    const WRITE_PATH inner{vector, path};
    bool result = true;
    for (int32_t i = 0; i < count; ++i) {
        if (!WriteValue(file, *vector->GetItem(i), true, depth + 1, &inner)) {
            result = false;
        }
    }
    return result;
}

// Count, then per entry the name as a string record and the value with its id.
bool WriteParamList(fioFILE* file, const LIST* list, int depth, const WRITE_PATH* path)
{
    const int32_t count = list ? list->Count() : 0;
    WriteInt(file, count);
    bool result = true;
    for (int32_t i = 0; i < count; ++i) {
        const dsPARAM& entry = list->Items()[i];
        const char* name = entry.name.GetStr();
        if (!ds_data::WriteStringRecord(file, name, static_cast<int32_t>(std::strlen(name)))) {
            result = false;
        }
        if (!WriteValue(file, entry.value, true, depth + 1, path)) {
            result = false;
        }
    }
    return result;
}

bool WriteValue(fioFILE* file, const dsDATA& value, bool withTypeId, int depth, const WRITE_PATH* path)
{
    const dsDATA_TYPE* type = value.GetType();
    if (depth > dsVALUE_STREAM_MAX_NESTING || (type == &dsGetRefVectorType() && OnPath(path, VectorOf(value)))) {
        // Written as an empty value, so that the file stays readable.
        if (withTypeId) {
            WriteInt(file, 0);
        }
        return false;
    }
    if (withTypeId) {
        WriteInt(file, type ? mpExternalTypeId(type->GetTypeIndex()) : 0);
    }
    if (!type) {
        return withTypeId && WriteOk(file);
    }

    bool result;
    if (type == &dsGetRefVectorType()) {
        result = WriteRefVector(file, VectorOf(value), depth, path);
    } else if (type == &dsGetParamListType()) {
        result = WriteParamList(file, static_cast<const LIST*>(value.GetConstData()), depth, path);
    } else if (type == &dsGetStrIdType()) {
        const char* text = static_cast<const dsSTRID*>(value.GetConstData())->GetStr();
        result = ds_data::WriteStringRecord(file, text, static_cast<int32_t>(std::strlen(text)));
    } else {
        result = type->Write(value.Word(), file);
    }
    return result && WriteOk(file);
}

// --- reading -------------------------------------------------------------------------

enum class READ {
    DONE,      // the value was replaced by the one read
    EMPTY,     // the id 0 of an empty value: nothing follows it
    UNKNOWN,   // an id or index without a type: its payload, if any, is still there
    FAILED,    // bytes missing or malformed
};

READ ReadValue(fioFILE* file, dsDATA& value, int typeIndex, int depth);

// A container's element: an empty one is kept empty; one that cannot be
// read, or whose payload cannot be passed over, fails the container.
bool ReadElement(fioFILE* file, dsDATA& element, int depth)
{
    const READ result = ReadValue(file, element, -1, depth);
    return result == READ::DONE || result == READ::EMPTY;
}

bool ReadRefVector(fioFILE* file, dsREF_VECTOR& vector, int depth)
{
    int32_t count = 0;
    if (!ReadInt(file, count) || count < 0 || int64_t(count) * kMinElementBytes > file->GetBytesLeft()) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        dsDATA element;
        if (!ReadElement(file, element, depth + 1)) {
            return false;
        }
        vector.Append(element);
    }
    return true;
}

bool ReadParamList(fioFILE* file, LIST& list, int depth)
{
    int32_t count = 0;
    if (!ReadInt(file, count) || count < 0 || int64_t(count) * kMinEntryBytes > file->GetBytesLeft()) {
        return false;
    }
    list.Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        dsSTRING name;
        if (!ds_data::ReadStringRecord(file, name)) {
            return false;
        }
        dsDATA entry;
        if (!ReadElement(file, entry, depth + 1)) {
            return false;
        }
        list.Add(dsSTRID(name), entry);
    }
    return true;
}

READ ReadValue(fioFILE* file, dsDATA& value, int typeIndex, int depth)
{
    if (typeIndex < 0) {
        int32_t externalId = 0;
        if (!ReadInt(file, externalId)) {
            return READ::FAILED;
        }
        if (externalId == 0) {
            return READ::EMPTY;
        }
        typeIndex = mpTypeIndexFromExternalId(externalId);
    }
    const dsDATA_TYPE* type = dsGetTypeByIndex(typeIndex);
    if (!type) {
        return READ::UNKNOWN;
    }
    if (depth > dsVALUE_STREAM_MAX_NESTING) {
        return READ::FAILED;
    }

    // Built aside, so a failed read leaves the caller's value as it was.
    dsDATA read;
    if (type == &dsGetRefVectorType()) {
        dsREF_VECTOR::REF vector = dsREF_VECTOR::REF::Create();
        if (!ReadRefVector(file, *vector, depth)) {
            return READ::FAILED;
        }
        read.AssignTyped(type, &vector);
    } else if (type == &dsGetParamListType()) {
        LIST list;
        if (!ReadParamList(file, list, depth)) {
            return READ::FAILED;
        }
        read.Reset(type);
        *static_cast<LIST*>(read.GetData()) = std::move(list);
    } else if (type == &dsGetStrIdType()) {
        dsSTRING text;
        if (!ds_data::ReadStringRecord(file, text)) {
            return READ::FAILED;
        }
        const dsSTRID id(text);
        read.AssignTyped(type, &id);
    } else {
        read.Reset(type);
        if (!type->Read(file, read.Word())) {
            return READ::FAILED;
        }
    }
    value = std::move(read);
    return READ::DONE;
}

} // namespace

bool dsWriteTypedValue(fioFILE* file, const dsDATA& value, bool withTypeId)
{
    return file && WriteValue(file, value, withTypeId, 0, nullptr);
}

bool dsReadTypedValue(fioFILE* file, dsDATA& value, int typeIndex)
{
    return file && ReadValue(file, value, typeIndex, 0) == READ::DONE;
}
