#include "engine/ds/ds_value_stream.h"

#include <cstring>
#include <utility>

#include "engine/ds/ds_byte_stream.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"

namespace ds_data {

bool WriteStringRecord(dsBYTE_STREAM* file, const char* text, int32_t length)
{
    if (!file || length < 0 || (length > 0 && !text))
        return false;
    file->WriteLengthString(text, length);
    return !file->HasWriteFailed();
}

bool ReadStringRecord(dsBYTE_STREAM* file, dsSTRING& out) { return file && file->ReadLengthString(out); }

}   // namespace ds_data

namespace {

using ds_data::VALUE_NAMING;
using ds_data::VALUE_READ;
using LIST = dsVECTOR_PARAM_LIST;

// The least a ParamList entry takes in the stream: the key's length and the
// value's type id.
constexpr int64_t kMinEntryBytes = 8;
// ... and a vector element: its type id.
constexpr int64_t kMinElementBytes = 4;

bool WriteOk(const dsBYTE_STREAM* file) { return !file->HasWriteFailed(); }

void WriteInt(dsBYTE_STREAM* file, int32_t value) { file->WriteElements(&value, 4, 4); }

bool ReadInt(dsBYTE_STREAM* file, int32_t& value) { return file->ReadElements(&value, 4, 4) == 4; }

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

// What every step of one write needs: the file and the form's naming.
struct WRITER {
    dsBYTE_STREAM* file;
    const VALUE_NAMING& naming;
};

bool WriteNested(const WRITER& w, const dsDATA& value, bool withTypeId, int depth, const WRITE_PATH* path);

// Count, then per entry the key as a string record and the value with its id.
// Every entry is written even when one has no file form, so that the reader
// stays in step with the count.
bool WriteParamList(const WRITER& w, const LIST* list, int depth, const WRITE_PATH* path)
{
    const int32_t count = list ? list->Count() : 0;
    WriteInt(w.file, count);
    bool result = true;
    for (int32_t i = 0; i < count; ++i) {
        const dsPARAM& entry = list->Items()[i];
        const char* key = entry.name.GetStr();
        if (!ds_data::WriteStringRecord(w.file, key, static_cast<int32_t>(std::strlen(key))))
            result = false;
        if (!WriteNested(w, entry.value, true, depth + 1, path))
            result = false;
    }
    return result;
}

// Count, then each element with its id; a handle without a vector is count 0.
bool WriteRefVector(const WRITER& w, const dsREF_VECTOR* vector, int depth, const WRITE_PATH* path)
{
    const int32_t count = vector ? vector->GetCount() : 0;
    WriteInt(w.file, count);
    const WRITE_PATH inner{vector, path};
    bool result = true;
    for (int32_t i = 0; i < count; ++i)
        if (!WriteNested(w, *vector->GetItem(i), true, depth + 1, &inner))
            result = false;
    return result;
}

const dsREF_VECTOR* VectorOf(const dsDATA& value)
{
    return static_cast<const dsREF_VECTOR::REF*>(value.GetConstData())->Get();
}

bool WriteNested(const WRITER& w, const dsDATA& value, bool withTypeId, int depth, const WRITE_PATH* path)
{
    const dsDATA_TYPE* type = value.GetType();
    const bool tooDeep = depth > dsVALUE_STREAM_MAX_NESTING;
    if (tooDeep || (type == &dsGetRefVectorType() && OnPath(path, VectorOf(value)))) {
        // Written as an empty value, so that the stream stays readable.
        if (withTypeId)
            WriteInt(w.file, w.naming.emptyId);
        return false;
    }
    if (withTypeId)
        WriteInt(w.file, type ? w.naming.idOf(*type) : w.naming.emptyId);
    if (!type)
        return withTypeId && WriteOk(w.file);

    bool result;
    if (type == &dsGetParamListType()) {
        result = WriteParamList(w, static_cast<const LIST*>(value.GetConstData()), depth, path);
    } else if (type == &dsGetRefVectorType()) {
        result = WriteRefVector(w, VectorOf(value), depth, path);
    } else if (type == &dsGetStrIdType()) {
        const char* text = static_cast<const dsSTRID*>(value.GetConstData())->GetStr();
        result = ds_data::WriteStringRecord(w.file, text, static_cast<int32_t>(std::strlen(text)));
    } else {
        result = type->Write(value.Word(), w.file);
    }
    return result && WriteOk(w.file);
}

// --- reading -------------------------------------------------------------------------

// ... and of one read.
struct READER {
    dsBYTE_STREAM* file;
    const VALUE_NAMING& naming;
};

VALUE_READ ReadNested(const READER& r, dsDATA& value, int depth);
VALUE_READ ReadPayload(const READER& r, dsDATA& value, const dsDATA_TYPE& type, int depth);

// A container's element: an empty one is kept empty, as is one of unknown
// type when the naming reads those as empty; anything else that is not
// read fails the container.
bool ReadElement(const READER& r, dsDATA& element, int depth)
{
    switch (ReadNested(r, element, depth)) {
    case VALUE_READ::DONE:
    case VALUE_READ::EMPTY: return true;
    case VALUE_READ::UNKNOWN: return r.naming.unknownElement == VALUE_NAMING::UNKNOWN_ELEMENT::READ_EMPTY;
    case VALUE_READ::FAILED: break;
    }
    return false;
}

// Count, then per entry a key and a value, added to a new list by the
// naming's rule for repeated keys.
bool ReadParamList(const READER& r, LIST& list, int depth)
{
    int32_t count = 0;
    if (!ReadInt(r.file, count) || count < 0 || int64_t(count) * kMinEntryBytes > r.file->GetRemainingBytes())
        return false;
    const bool append = r.naming.repeatedNames == VALUE_NAMING::REPEATED_NAMES::APPEND;
    // Appending adds one entry per record, so the list is sized once; merging
    // may add fewer.
    if (append)
        list.Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        dsSTRING keyText;
        if (!ds_data::ReadStringRecord(r.file, keyText))
            return false;
        dsPARAM entry;
        if (!ReadElement(r, entry.value, depth + 1))
            return false;
        entry.name = dsSTRID(keyText);
        if (append) {
            list.Add(entry.name, entry.value);
        } else {
            // A key seen before keeps its entry, assigned keeping its type.
            list.MergeEntry(entry);
        }
    }
    return true;
}

// Count, then that many elements with their ids, appended in order.
bool ReadRefVector(const READER& r, dsREF_VECTOR& vector, int depth)
{
    int32_t count = 0;
    if (!ReadInt(r.file, count) || count < 0 || int64_t(count) * kMinElementBytes > r.file->GetRemainingBytes())
        return false;
    for (int32_t i = 0; i < count; ++i) {
        dsDATA element;
        if (!ReadElement(r, element, depth + 1))
            return false;
        vector.Append(element);
    }
    return true;
}

VALUE_READ ReadNested(const READER& r, dsDATA& value, int depth)
{
    int32_t id = 0;
    if (!ReadInt(r.file, id))
        return VALUE_READ::FAILED;
    if (id == r.naming.emptyId)
        return VALUE_READ::EMPTY;
    const dsDATA_TYPE* type = r.naming.typeOf(id);
    if (!type)
        return VALUE_READ::UNKNOWN;
    return ReadPayload(r, value, *type, depth);
}

VALUE_READ ReadPayload(const READER& r, dsDATA& value, const dsDATA_TYPE& type, int depth)
{
    if (depth > dsVALUE_STREAM_MAX_NESTING)
        return VALUE_READ::FAILED;

    // Built aside, so a failed read leaves the caller's value as it was.
    dsDATA read;
    if (&type == &dsGetParamListType()) {
        LIST list;
        if (!ReadParamList(r, list, depth))
            return VALUE_READ::FAILED;
        read.Reset(&type);
        *static_cast<LIST*>(read.GetData()) = std::move(list);
    } else if (&type == &dsGetStrIdType()) {
        dsSTRING text;
        if (!ds_data::ReadStringRecord(r.file, text))
            return VALUE_READ::FAILED;
        const dsSTRID id(text);
        read.AssignTyped(&type, &id);
    } else if (&type == &dsGetRefVectorType()) {
        dsREF_VECTOR::REF vector = dsREF_VECTOR::REF::Create();
        if (!ReadRefVector(r, *vector, depth))
            return VALUE_READ::FAILED;
        read.AssignTyped(&type, &vector);
    } else {
        read.Reset(&type);
        if (!type.Read(r.file, read.Word()))
            return VALUE_READ::FAILED;
    }
    value = std::move(read);
    return VALUE_READ::DONE;
}

// The value stream's naming: types by type id, read through the stream type
// table. Every id without a stream type, the empty value's -1 included,
// reads as nothing, and as an empty element inside a container.
int32_t StreamIdOf(const dsDATA_TYPE& type) { return type.GetTypeId(); }

constexpr VALUE_NAMING kStreamNaming{
    StreamIdOf,
    -1,
    dsGetStreamType,
    VALUE_NAMING::UNKNOWN_ELEMENT::READ_EMPTY,
    VALUE_NAMING::REPEATED_NAMES::KEEP_FIRST,
};

}   // namespace

namespace ds_data {

bool WriteValue(dsBYTE_STREAM* file, const dsDATA& value, bool withTypeId, const VALUE_NAMING& naming)
{
    return file && WriteNested(WRITER{file, naming}, value, withTypeId, 0, nullptr);
}

VALUE_READ ReadValue(dsBYTE_STREAM* file, dsDATA& value, const VALUE_NAMING& naming)
{
    if (!file)
        return VALUE_READ::FAILED;
    return ReadNested(READER{file, naming}, value, 0);
}

VALUE_READ ReadValuePayload(dsBYTE_STREAM* file, dsDATA& value, const dsDATA_TYPE& type, const VALUE_NAMING& naming)
{
    if (!file)
        return VALUE_READ::FAILED;
    return ReadPayload(READER{file, naming}, value, type, 0);
}

}   // namespace ds_data

int dsWriteValue(dsBYTE_STREAM* file, const dsDATA& value, bool withTypeId)
{
    return ds_data::WriteValue(file, value, withTypeId, kStreamNaming) ? 1 : 0;
}

int dsReadValue(dsBYTE_STREAM* file, dsDATA& value, int typeId)
{
    if (!file)
        return dsREAD_VALUE_FAILED;
    VALUE_READ result;
    if (typeId < 0) {
        result = ds_data::ReadValue(file, value, kStreamNaming);
    } else {
        const dsDATA_TYPE* type = dsGetStreamType(typeId);
        if (!type)
            return dsREAD_VALUE_NOTHING;
        result = ds_data::ReadValuePayload(file, value, *type, kStreamNaming);
    }
    switch (result) {
    case VALUE_READ::DONE: return dsREAD_VALUE_DONE;
    case VALUE_READ::FAILED: return dsREAD_VALUE_FAILED;
    case VALUE_READ::EMPTY:
    case VALUE_READ::UNKNOWN: break;
    }
    return dsREAD_VALUE_NOTHING;
}
