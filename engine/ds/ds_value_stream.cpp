#include "ds/ds_value_stream.h"

#include <cstring>
#include <utility>

#include "ds/ds_param_list.h"
#include "ds/ds_ref_vector.h"
#include "ds/ds_types_scalar.h"
#include "ds/ds_types_string.h"
#include "fio/fio_file.h"

namespace ds_data {

bool WriteStringRecord(fioFILE* file, const char* text, int32_t length)
{
    if (!file || length < 0 || (length > 0 && !text))
        return false;
    fioWriteString(file, text, length);
    return (file->GetFlags() & fioFLAG_WRITE_ERROR) == 0;
}

bool ReadStringRecord(fioFILE* file, dsSTRING& out)
{
    return file && file->ReadString(out);
}

} // namespace ds_data

namespace {

using LIST = dsVECTOR_PARAM_LIST;

// The least a ParamList entry takes in the stream: the key's length and the
// value's type id.
constexpr int64_t kMinEntryBytes = 8;
// ... and a vector element: its type id.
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
    if (!vector)
        return false;
    for (; path; path = path->outer)
        if (path->vector == vector)
            return true;
    return false;
}

int WriteValue(fioFILE* file, const dsDATA& value, bool withTypeId, int depth, const WRITE_PATH* path);

// Count, then per entry the key as a string record and the value with its id.
// Every entry is written even when one has no file form, so that the reader
// stays in step with the count.
int WriteParamList(fioFILE* file, const LIST* list, int depth, const WRITE_PATH* path)
{
    const int32_t count = list ? list->Count() : 0;
    WriteInt(file, count);
    int result = 1;
    for (int32_t i = 0; i < count; ++i) {
        const dsPARAM& entry = list->Items()[i];
        const char* key = entry.name.GetStr();
        if (!ds_data::WriteStringRecord(file, key, static_cast<int32_t>(std::strlen(key))))
            result = 0;
        if (!WriteValue(file, entry.value, true, depth + 1, path))
            result = 0;
    }
    return result;
}

// Count, then each element with its id; a handle without a vector is count 0.
int WriteRefVector(fioFILE* file, const dsREF_VECTOR* vector, int depth, const WRITE_PATH* path)
{
    const int32_t count = vector ? vector->GetCount() : 0;
    WriteInt(file, count);
    const WRITE_PATH inner{vector, path};
    int result = 1;
    for (int32_t i = 0; i < count; ++i)
        if (!WriteValue(file, *vector->GetItem(i), true, depth + 1, &inner))
            result = 0;
    return result;
}

const dsREF_VECTOR* VectorOf(const dsDATA& value)
{
    return static_cast<const dsREF_VECTOR::REF*>(value.GetConstData())->Get();
}

int WriteValue(fioFILE* file, const dsDATA& value, bool withTypeId, int depth, const WRITE_PATH* path)
{
    const dsDATA_TYPE* type = value.GetType();
    const bool tooDeep = depth > dsVALUE_STREAM_MAX_NESTING;
    if (tooDeep || (type == &dsGetRefVectorType() && OnPath(path, VectorOf(value)))) {
        // Written as an empty value, so that the stream stays readable.
        if (withTypeId)
            WriteInt(file, -1);
        return 0;
    }
    if (withTypeId)
        WriteInt(file, type ? type->GetTypeId() : -1);
    if (!type)
        return withTypeId && WriteOk(file) ? 1 : 0;

    int result;
    if (type == &dsGetParamListType()) {
        result = WriteParamList(file, static_cast<const LIST*>(value.GetConstData()), depth, path);
    } else if (type == &dsGetRefVectorType()) {
        result = WriteRefVector(file, VectorOf(value), depth, path);
    } else if (type == &dsGetStrIdType()) {
        const char* text = static_cast<const dsSTRID*>(value.GetConstData())->GetStr();
        result = ds_data::WriteStringRecord(file, text, static_cast<int32_t>(std::strlen(text)));
    } else {
        result = type->Write(value.Word(), file) ? 1 : 0;
    }
    return result && WriteOk(file) ? 1 : 0;
}

// --- reading -------------------------------------------------------------------------

int ReadValue(fioFILE* file, dsDATA& value, int typeId, int depth);

// Count, then per entry a key and a value, merged into a new list by key.
bool ReadParamList(fioFILE* file, LIST& list, int depth)
{
    int32_t count = 0;
    if (!ReadInt(file, count) || count < 0 || int64_t(count) * kMinEntryBytes > file->GetBytesLeft())
        return false;
    for (int32_t i = 0; i < count; ++i) {
        dsSTRING keyText;
        if (!ds_data::ReadStringRecord(file, keyText))
            return false;
        dsPARAM entry;
        entry.name = dsSTRID(keyText);
        // An entry whose type the stream does not carry stays empty.
        if (ReadValue(file, entry.value, -1, depth + 1) == dsREAD_VALUE_FAILED)
            return false;
        // A key seen before keeps its entry, assigned keeping its type.
        list.MergeEntry(entry);
    }
    return true;
}

// Count, then that many elements with their ids, appended in order (an
// element whose type the stream does not carry stays empty).
bool ReadRefVector(fioFILE* file, dsREF_VECTOR& vector, int depth)
{
    int32_t count = 0;
    if (!ReadInt(file, count) || count < 0 || int64_t(count) * kMinElementBytes > file->GetBytesLeft())
        return false;
    for (int32_t i = 0; i < count; ++i) {
        dsDATA element;
        if (ReadValue(file, element, -1, depth + 1) == dsREAD_VALUE_FAILED)
            return false;
        vector.Append(element);
    }
    return true;
}

int ReadValue(fioFILE* file, dsDATA& value, int typeId, int depth)
{
    if (typeId < 0) {
        int32_t stored = 0;
        if (!ReadInt(file, stored))
            return dsREAD_VALUE_FAILED;
        typeId = stored;
    }
    const dsDATA_TYPE* type = dsGetStreamType(typeId);
    if (!type)
        return dsREAD_VALUE_NOTHING;
    if (depth > dsVALUE_STREAM_MAX_NESTING)
        return dsREAD_VALUE_FAILED;

    // Built aside, so a failed read leaves the caller's value as it was.
    dsDATA read;
    if (type == &dsGetParamListType()) {
        LIST list;
        if (!ReadParamList(file, list, depth))
            return dsREAD_VALUE_FAILED;
        read.Reset(type);
        *static_cast<LIST*>(read.GetData()) = std::move(list);
    } else if (type == &dsGetStrIdType()) {
        dsSTRING text;
        if (!ds_data::ReadStringRecord(file, text))
            return dsREAD_VALUE_FAILED;
        const dsSTRID id(text);
        read.AssignTyped(type, &id);
    } else if (type == &dsGetRefVectorType()) {
        dsREF_VECTOR::REF vector = dsREF_VECTOR::REF::Create();
        if (!ReadRefVector(file, *vector, depth))
            return dsREAD_VALUE_FAILED;
        read.AssignTyped(type, &vector);
    } else {
        read.Reset(type);
        if (!type->Read(file, read.Word()))
            return dsREAD_VALUE_FAILED;
    }
    value = std::move(read);
    return dsREAD_VALUE_DONE;
}

} // namespace

int dsWriteValue(fioFILE* file, const dsDATA& value, bool withTypeId)
{
    if (!file)
        return 0;
    return WriteValue(file, value, withTypeId, 0, nullptr);
}

int dsReadValue(fioFILE* file, dsDATA& value, int typeId)
{
    if (!file)
        return dsREAD_VALUE_FAILED;
    return ReadValue(file, value, typeId, 0);
}
