// Chunk 541: the scene's named-value tables.
#include "engine/geom/obj_named_values.h"

#include <algorithm>
#include <cstring>

#include "engine/fio/fio_file.h"
#include "engine/obj/obj_load.h"

namespace {

// Success means all four bytes arrived; a short read counts as failure.
bool ReadNamedI32(fioFILE& file, int32_t& value) { return file.Read(&value, 4, 4) == 4; }

// A 64-byte name field: the text before its first zero, or all 64 bytes.
bool ReadNameField(fioFILE& file, dsSTRING& name)
{
    char field[objNAMED_VALUE_NAME_SIZE];
    if (file.Read(field, objNAMED_VALUE_NAME_SIZE) != objNAMED_VALUE_NAME_SIZE)
        return false;
    // The scan is bounded by the field size because a full 64-character name has no zero to stop
    // at.
    name = dsSTRING(field, int32_t(strnlen(field, objNAMED_VALUE_NAME_SIZE)));
    return true;
}

void WriteNameField(fioFILE& file, const dsSTRING& name)
{
    char field[objNAMED_VALUE_NAME_SIZE] = {};
    // The cap at 63 leaves the last byte of the zeroed buffer as terminator: a 70-character name
    // is stored as its first 63 characters and one zero, so names that differ only after that
    // become equal on file.
    const int32_t length = std::min(name.Length(), objNAMED_VALUE_NAME_SIZE - 1);
    std::memcpy(field, name.CStr(), size_t(length));
    file.Write(field, objNAMED_VALUE_NAME_SIZE);
}

void WriteNamedI32(fioFILE& file, int32_t value) { file.WriteSwapped(&value, 4, 4); }

bool NameLess(const objNAMED_VALUE& a, const objNAMED_VALUE& b)
{
    return std::strcmp(a.name.CStr(), b.name.CStr()) < 0;
}

}   // namespace

bool objNAMED_VALUES::Read(fioFILE& file)
{
    fioCHUNK c;
    int32_t readFlags = 0;
    dsSTRING readName;
    // The fields go into locals, and the members are assigned only after the last entry has been
    // read, so a failure anywhere leaves the table as it was.
    if (!objChunkPeek(file, objCHUNK_NAMED_VALUES_HEADER, c) || !ReadNamedI32(file, readFlags) ||
        !ReadNameField(file, readName) || !objChunkFinish(file, c))
        return objChunkFail(file);
    int32_t count = 0;
    if (!objChunkPeek(file, objCHUNK_NAMED_VALUES_COUNT, c) || !ReadNamedI32(file, count) || !objChunkFinish(file, c))
        return objChunkFail(file);
    // Every entry takes at least its header, value and name field.
    const int64_t least = file.GetChunkHeaderBytes() + 4 + objNAMED_VALUE_NAME_SIZE;
    // The product is taken in 64 bits so that a huge count cannot wrap past the check, which has
    // to come before Resize allocates for it.
    if (count < 0 || int64_t(count) * least > file.GetBytesLeft())
        return objChunkFail(file);
    dsVECTOR<objNAMED_VALUE> read;
    read.Resize(count);
    for (objNAMED_VALUE& entry : read)
        if (!objChunkPeek(file, objCHUNK_NAMED_VALUE, c) || !ReadNamedI32(file, entry.value) ||
            !ReadNameField(file, entry.name) || !objChunkFinish(file, c))
            return objChunkFail(file);
    // Entries with equal names are all kept, in their file order, because the sort is stable.
    std::stable_sort(read.begin(), read.end(), NameLess);
    name = readName;
    flags = readFlags | objNAMED_VALUES_SORTED;
    entries = static_cast<dsVECTOR<objNAMED_VALUE>&&>(read);
    return true;
}

void objNAMED_VALUES::Write(fioFILE& file) const
{
    fioCHUNK c;
    file.BeginChunk(objCHUNK_NAMED_VALUES_HEADER, &c);
    // Nothing is sorted here: entries changed since Read go out in their present order under the
    // flags as they stand.
    WriteNamedI32(file, flags);
    WriteNameField(file, name);
    file.EndChunk(&c);
    // Written for an empty table too, since Read requires the count chunk.
    file.BeginChunk(objCHUNK_NAMED_VALUES_COUNT, &c);
    WriteNamedI32(file, entries.Count());
    file.EndChunk(&c);
    for (const objNAMED_VALUE& entry : entries) {
        file.BeginChunk(objCHUNK_NAMED_VALUE, &c);
        WriteNamedI32(file, entry.value);
        WriteNameField(file, entry.name);
        file.EndChunk(&c);
    }
}

bool objReadNamedValueTables(fioFILE& file, dsVECTOR<objNAMED_VALUES>& tables)
{
    tables.Clear();
    fioCHUNK c;
    if (!objChunkPeek(file, objCHUNK_GROUPS, c))
        return !file.HasError();
    int32_t count = 0;
    // Every table takes at least its 840 and 841 chunks.
    const int64_t least = 2 * file.GetChunkHeaderBytes() + 4 + objNAMED_VALUE_NAME_SIZE + 4;
    // Besides its two chunk headers a table needs 4 + 64 + 4 = 72 bytes: flags, name and entry
    // count.
    if (!ReadNamedI32(file, count) || count < 0 || int64_t(count) * least > file.GetBytesLeft())
        return objChunkFail(file);
    dsVECTOR<objNAMED_VALUES> read;
    read.Resize(count);
    // Each table's Read has its own fioCHUNK, so c still describes the enclosing chunk when it is
    // finished below.
    for (objNAMED_VALUES& table : read)
        if (!table.Read(file))
            return false;
    if (!objChunkFinish(file, c))
        return false;
    tables = static_cast<dsVECTOR<objNAMED_VALUES>&&>(read);
    return true;
}
