// The binary form of sections and values that other file formats embed.
//
//   section: key count (int32), then per key its name (zero-terminated) and
//            its value
//   value:   kind (int32), then by kind: 1 int32, 2 float, 3 one byte 0/1,
//            4 string and 5 old-format text as length-prefixed strings,
//            6 element count (int32) and the elements, 7 a section;
//            kind -1 (any other type) has no payload
//
// Every 4-byte field passes through the file's element byte order.

#include <cstdint>

#include "engine/fio/fio_file.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_old.h"
#include "engine/ps/ps_text_reader.h"

namespace {

// Key names are read into a buffer of this many bytes (longer ones are cut).
constexpr int32_t kKeyNameBuffer = 256;
// The fewest bytes a key (empty name, kind alone) and a value (kind alone)
// take; a count that needs more than the bytes left cannot be right.
constexpr int32_t kMinKeyBytes = 1 + 4;
constexpr int32_t kMinValueBytes = 4;

void WriteInt32(fioFILE* file, int32_t value) { file->WriteSwapped(&value, 4, 4); }

bool ReadFailed(fioFILE* file) { return (file->GetFlags() & fioFLAG_READ_ERROR) != 0; }

bool ReadInt32(fioFILE* file, int32_t& value)
{
    value = 0;
    return file->Read(&value, 4, 4) == 4 && !ReadFailed(file);
}

// Lets a read detect its own failures through the sticky read-error flag
// and puts back a flag that was already set when it began.
class READ_ERROR_SCOPE {
public:
    explicit READ_ERROR_SCOPE(fioFILE* file) : m_file(file), m_wasSet(ReadFailed(file))
    {
        m_file->SetFlags(m_file->GetFlags() & ~fioFLAG_READ_ERROR);
    }
    ~READ_ERROR_SCOPE()
    {
        if (m_wasSet)
            m_file->SetFlags(m_file->GetFlags() | fioFLAG_READ_ERROR);
    }
    READ_ERROR_SCOPE(const READ_ERROR_SCOPE&) = delete;
    READ_ERROR_SCOPE& operator=(const READ_ERROR_SCOPE&) = delete;

private:
    fioFILE* m_file;
    bool m_wasSet;
};

}   // namespace

// --- writing -----------------------------------------------------------------------------------

void psLOADER::WriteSection(fioFILE* file, const psSECTION& section)
{
    if (file != nullptr)
        WriteSectionBody(file, section, 0);
}

void psLOADER::WriteValue(fioFILE* file, const dsDATA& value)
{
    if (file != nullptr)
        WriteValueAt(file, value, 0);
}

// The keys of `section`, whose values stand at depth + 1.
void psLOADER::WriteSectionBody(fioFILE* file, const psSECTION& section, int depth)
{
    const int32_t count = section.Count();
    WriteInt32(file, count);
    for (int32_t i = 0; i < count; ++i) {
        const dsSTRID name = section.GetKeyName(i);
        file->WriteCString(name.IsValid() ? name.GetStr() : "");
        WriteValueAt(file, section.GetValueAt(i), depth + 1);
    }
}

// One value at nesting depth `depth`. A value that does not convert, and an
// array or section as deep as the reader refuses (a value that holds itself
// through shared arrays would otherwise recurse without end), is written as
// kind -1.
void psLOADER::WriteValueAt(fioFILE* file, const dsDATA& value, int depth)
{
    int32_t kind = psValueKind(value);
    if ((kind == PS_KIND_ARRAY || kind == PS_KIND_SECTION) && depth >= psPARSE_MAX_DEPTH)
        kind = PS_KIND_OTHER;

    switch (kind) {
    case PS_KIND_INT: {
        int v = 0;
        if (!psDataToInt(value, v))
            break;
        WriteInt32(file, kind);
        WriteInt32(file, v);
        return;
    }
    case PS_KIND_FLOAT: {
        float v = 0;
        if (!psDataToFloat(value, v))
            break;
        WriteInt32(file, kind);
        file->WriteSwapped(&v, 4, 4);
        return;
    }
    case PS_KIND_BOOL: {
        int v = 0;
        if (!psDataToBool(value, v))
            break;
        WriteInt32(file, kind);
        const uint8_t byte = v != 0 ? 1 : 0;
        file->WriteSwapped(&byte, 1, 1);
        return;
    }
    case PS_KIND_STRING: {
        dsSTRING text;
        if (!dsDataToString(value, text))
            break;
        WriteInt32(file, kind);
        fioWriteString(file, text);
        return;
    }
    case PS_KIND_OLD:
        // The raw text, quotes included, so that it reads back as it was.
        WriteInt32(file, kind);
        fioWriteString(file, static_cast<const psOLD*>(value.GetConstData())->text);
        return;
    case PS_KIND_ARRAY: {
        psARRAY array;
        psDataToArray(value, array);
        const dsVECTOR<dsDATA>* elements = array.GetElements();
        const int32_t count = elements != nullptr ? elements->Count() : 0;
        WriteInt32(file, kind);
        WriteInt32(file, count);
        for (int32_t i = 0; i < count; ++i)
            WriteValueAt(file, (*elements)[i], depth + 1);
        return;
    }
    case PS_KIND_SECTION:
        WriteInt32(file, kind);
        WriteSectionBody(file, psSECTION::FromData(value), depth);
        return;
    default: break;
    }
    WriteInt32(file, PS_KIND_OTHER);
}

// --- reading -----------------------------------------------------------------------------------

psSECTION psLOADER::ReadSection(fioFILE* file)
{
    m_error.Clear();
    if (file == nullptr)
        return psSECTION();
    READ_ERROR_SCOPE scope(file);
    psSECTION section;
    section.Create();
    if (!ReadSectionBody(file, section, 0))
        return psSECTION();
    return section;
}

dsDATA psLOADER::ReadValue(fioFILE* file)
{
    m_error.Clear();
    if (file == nullptr)
        return dsDATA();
    READ_ERROR_SCOPE scope(file);
    dsDATA value;
    if (!ReadValueAt(file, value, 0))
        return dsDATA();
    return value;
}

// Reads keys into `out` (which has a body); their values stand at depth + 1.
// False with the error text set on bad or truncated data.
bool psLOADER::ReadSectionBody(fioFILE* file, psSECTION& out, int depth)
{
    int32_t count = 0;
    if (!ReadInt32(file, count)) {
        m_error = "binary section: the data ends early";
        return false;
    }
    if (count < 0 || count > file->GetBytesLeft() / kMinKeyBytes) {
        m_error = dsStrFormat("binary section: bad key count %d", static_cast<int>(count));
        return false;
    }
    char name[kKeyNameBuffer];
    for (int32_t i = 0; i < count; ++i) {
        file->ReadCString(name, kKeyNameBuffer);
        if (ReadFailed(file)) {
            m_error = "binary section: the data ends early";
            return false;
        }
        dsDATA value;
        if (!ReadValueAt(file, value, depth + 1))
            return false;
        if (!value.IsEmpty())
            out.SetValue(name, value, 0);
    }
    return true;
}

// One value at nesting depth `depth`; a kind outside 1-7 gives the empty
// value. False with the error text set on bad or truncated data.
bool psLOADER::ReadValueAt(fioFILE* file, dsDATA& out, int depth)
{
    out.Clear();
    int32_t kind = 0;
    if (!ReadInt32(file, kind)) {
        m_error = "binary section: the data ends early";
        return false;
    }
    if ((kind == PS_KIND_ARRAY || kind == PS_KIND_SECTION) && depth >= psPARSE_MAX_DEPTH) {
        m_error = "binary section: nesting too deep";
        return false;
    }
    bool ok = true;
    switch (kind) {
    case PS_KIND_INT: {
        int32_t v = 0;
        ok = ReadInt32(file, v);
        if (ok)
            out = dsMakeIntData(v);
        break;
    }
    case PS_KIND_FLOAT: {
        float v = 0;
        ok = file->Read(&v, 4, 4) == 4 && !ReadFailed(file);
        if (ok)
            out = dsDATA::FromFloat(v);
        break;
    }
    case PS_KIND_BOOL: {
        uint8_t v = 0;
        ok = file->Read(&v, 1, 1) == 1 && !ReadFailed(file);
        if (ok)
            out = dsDataFromPsBool(psBOOL(v != 0));
        break;
    }
    case PS_KIND_STRING:
    case PS_KIND_OLD: {
        dsSTRING text;
        ok = file->ReadString(text) && !ReadFailed(file);
        if (ok)
            out = kind == PS_KIND_STRING ? dsDATA::FromString(text) : dsDataFromPsOld(text);
        break;
    }
    case PS_KIND_ARRAY: {
        int32_t count = 0;
        if (!ReadInt32(file, count)) {
            ok = false;
            break;
        }
        if (count < 0 || count > file->GetBytesLeft() / kMinValueBytes) {
            m_error = dsStrFormat("binary section: bad element count %d", static_cast<int>(count));
            return false;
        }
        psARRAY array;
        // A value even when it has no elements, as "[ ]" reads.
        array.Append(dsDATA());
        array.Clear();
        for (int32_t i = 0; i < count; ++i) {
            dsDATA element;
            if (!ReadValueAt(file, element, depth + 1))
                return false;
            array.Append(element);
        }
        out = dsDataFromArray(array);
        break;
    }
    case PS_KIND_SECTION: {
        psSECTION section;
        section.Create();
        if (!ReadSectionBody(file, section, depth))
            return false;
        out = dsDataFromSection(section);
        break;
    }
    default: break;
    }
    if (!ok) {
        m_error = "binary section: the data ends early";
        out.Clear();
    }
    return ok;
}
