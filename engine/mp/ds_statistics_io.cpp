/*
 * Moves statistics records between binary files and the statistics registry. Reading goes from
 * ReadAll to ReadRecord, which finds or creates the object for an id and lets its Load pull counts
 * and values back through the reader; writing hands the writer to Save in the same way. Both sides
 * work on m_file, and m_opened tells whether that file is theirs to delete. The branches that read
 * and write values mirror each other, so a change of form has to be made in both.
 */
#include "engine/mp/ds_statistics_io.h"

#include <cstring>

#include "engine/ds/ds_value_stream.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/mp/mp_packed_structure.h"
#include "engine/mp/mp_typed_value.h"
#include "engine/net/net_message_id.h"
#include "engine/os/ds_guid.h"
#include "engine/ps/ap_config.h"

namespace mp {

namespace {

// `out` is set only after all four bytes were read, so a failed read leaves the caller's value as
// it was; a null file counts as a failed read.
bool ReadInt32(fioFILE* file, int32_t& out)
{
    int32_t value = 0;
    if (!file || file->Read(&value, 4, 4) != 4) {
        return false;
    }
    out = value;
    return true;
}

bool WriteInt32(fioFILE* file, int32_t value)
{
    if (!file) {
        return false;
    }
    file->WriteSwapped(&value, 4, 4);
    return (file->GetFlags() & fioFLAG_WRITE_ERROR) == 0;
}

// A null text becomes a string record of length 0, so the reader still finds both strings of a
// record in place. The length leaves out the terminating zero.
bool WriteText(fioFILE* file, const char* text)
{
    if (text == nullptr) {
        text = "";
    }
    return ds_data::WriteStringRecord(file, text, int32_t(std::strlen(text)));
}

// "Multiplayer.<key>" of the global configuration; empty without it.
dsSTRING ConfigText(const char* key)
{
    dsSTRING text;
    const apCONFIG* config = apConfigGetGlobal();
    if (config == nullptr || !config->GetString("Multiplayer", key, text)) {
        return dsSTRING();
    }
    return text;
}

dsSTRING CutName(const dsSTRING& name)
{
    // A name of exactly 259 characters passes whole; one of 260 loses its last character.
    if (name.Length() <= mpSTATISTICS_NAME_MAX) {
        return name;
    }
    return dsSTRING(name.CStr(), mpSTATISTICS_NAME_MAX);
}

// Closes and deletes `file` when `owned`; either way the caller lets it go.
void DropFile(fioFILE*& file, bool& owned)
{
    // Both parameters are references and are cleared here, so a second call, such as the
    // destructor's after Close, finds nothing to delete.
    if (owned && file != nullptr) {
        file->Close();
        delete file;
    }
    file = nullptr;
    owned = false;
}

}   // namespace

dsSTRING MakeExportFileName(const char* extension)
{
    char guid[dsGUID_TEXT_SIZE];
    // Without a GUID the name would not be unique, so none is returned, and the writers refuse to
    // open an empty name.
    if (!dsNewGuidText(guid)) {
        return dsSTRING();
    }
    dsSTRING name = ConfigText("StatExportPath");
    name += "\\S_";
    for (const char* c = guid; *c != 0; ++c) {
        const bool digit = *c >= '0' && *c <= '9';
        const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
        if (digit || letter) {
            name += *c;
        }
    }
    name += extension;
    return CutName(name);
}

// --- reader ------------------------------------------------------------------------

STATISTICS_READER::~STATISTICS_READER() { Close(); }

// The configuration is read on each call, so GetName follows the present setting, which may differ
// from the name Open used.
dsSTRING STATISTICS_READER::MakeFileName() { return CutName(ConfigText("StatFileName")); }

bool STATISTICS_READER::Open()
{
    Close();
    const dsSTRING name = MakeFileName();
    if (name.Length() == 0) {
        return false;
    }
    fioFILE_DISK* file = new fioFILE_DISK();
    if (!file->Open(name.CStr(), fioFLAG_READ, 0)) {
        delete file;
        return false;
    }
    m_file = file;
    m_opened = true;
    return true;
}

void STATISTICS_READER::Close() { DropFile(m_file, m_opened); }

bool STATISTICS_READER::ReadCount(int32_t& count) { return ReadInt32(m_file, count); }

// The caller passes a value that already has its type, since the type selects the form to read.
// When only the count fails, `value` has already been assigned.
bool STATISTICS_READER::ReadValue(dsDATA& value, int32_t& count)
{
    if (!m_file || value.IsEmpty()) {
        return false;
    }
    if (value.GetType() == &mpGetPackedStructureType()) {
        mpPACKED_STRUCTURE structure;
        if (!mpReadPackedStructure(m_file, structure)) {
            return false;
        }
        value.AssignTyped(&mpGetPackedStructureType(), &structure);
    } else if (value.GetType() == &net::GetMessageIdType()) {
        // Message ids have no typed-value form: records carry their int32.
        int32_t raw = 0;
        if (!ReadInt32(m_file, raw)) {
            return false;
        }
        const net::MESSAGE_ID id(raw);
        value.AssignTyped(&net::GetMessageIdType(), &id);
    } else if (!dsReadTypedValue(m_file, value, value.GetType()->GetTypeIndex())) {
        return false;
    }
    return ReadInt32(m_file, count);
}

bool STATISTICS_READER::ReadRecord(dsSTATISTICS_ID& id)
{
    dsSTRING idText;
    dsSTRING typeName;
    if (!ds_data::ReadStringRecord(m_file, idText)) {
        return false;
    }
    // The id goes out before the type name is read, so a caller can tell which record failed later
    // on.
    id = dsSTATISTICS_ID(dsSTRID(idText));
    if (!ds_data::ReadStringRecord(m_file, typeName)) {
        return false;
    }
    const dsSTRID factoryId(typeName);
    dsSTATISTICS_REGISTRY& registry = dsSTATISTICS_REGISTRY::Instance();
    if (dsSTATISTICS_BASE* known = registry.Find(id)) {
        // Values are read in the form of the object's own type: a record of
        // another type cannot be read into it.
        if (!(known->GetTypeName() == factoryId)) {
            return false;
        }
        return known->Load(*this);
    }
    dsSTATISTICS_BASE* made = registry.GetOrCreate(id, factoryId, true);
    if (made == nullptr) {
        return false;
    }
    if (!made->Load(*this)) {
        registry.Release(id);   // its only reference: the object goes
        return false;
    }
    return true;
}

// The end is tested between records only, so a file with nothing left succeeds, while one that
// ends inside a record fails. Records loaded before a failure stay in the registry.
bool STATISTICS_READER::ReadAll()
{
    if (!m_file) {
        return false;
    }
    while (!m_file->IsEof()) {
        dsSTATISTICS_ID id;
        if (!ReadRecord(id)) {
            return false;
        }
    }
    return true;
}

// --- writer ------------------------------------------------------------------------

STATISTICS_WRITER::~STATISTICS_WRITER() { Close(); }

dsSTRING STATISTICS_WRITER::MakeFileName()
{
    // Made once per process: a second Open writes to the same name, and an empty result is kept as
    // well.
    static const dsSTRING name = MakeExportFileName(".dat");
    return name;
}

bool STATISTICS_WRITER::Open()
{
    Close();
    const dsSTRING name = MakeFileName();
    if (name.Length() == 0) {
        return false;
    }
    fioFILE_DISK* file = new fioFILE_DISK();
    if (!file->Open(name.CStr(), fioFLAG_WRITE, 0)) {
        delete file;
        return false;
    }
    m_file = file;
    m_opened = true;
    if (!WriteVersion()) {
        Close();
        return false;
    }
    return true;
}

void STATISTICS_WRITER::Close() { DropFile(m_file, m_opened); }

dsSTRING STATISTICS_WRITER::GetName() const
{
    const char* name = m_file != nullptr ? m_file->GetName() : nullptr;
    return name != nullptr ? dsSTRING(name) : dsSTRING();
}

bool STATISTICS_WRITER::WriteVersion() { return WriteInt32(m_file, mpSTATISTICS_FILE_VERSION); }

bool STATISTICS_WRITER::WriteRecord(dsSTATISTICS_ID id, dsSTATISTICS_BASE& statistics)
{
    return WriteRecordTo(id, statistics, m_file);
}

bool STATISTICS_WRITER::WriteRecordTo(dsSTATISTICS_ID id, dsSTATISTICS_BASE& statistics, fioFILE* file)
{
    if (!file) {
        return false;
    }
    // Save writes the entries through this writer: point it at `file` for
    // the record.
    fioFILE* own = m_file;
    m_file = file;
    // The first failed part stops the rest, and what was written before it stays in the file.
    bool ok = WriteText(file, id.GetStr()) && WriteText(file, statistics.GetTypeName().GetStr());
    ok = ok && statistics.Save(*this);
    m_file = own;
    return ok;
}

bool STATISTICS_WRITER::WriteCount(int32_t count) { return WriteInt32(m_file, count); }

bool STATISTICS_WRITER::WriteValue(const dsDATA& value, int32_t count)
{
    if (!m_file || value.IsEmpty()) {
        return false;
    }
    bool written = false;
    if (value.GetType() == &mpGetPackedStructureType()) {
        written = mpWritePackedStructure(m_file, *static_cast<const mpPACKED_STRUCTURE*>(value.GetConstData()));
    } else if (value.GetType() == &net::GetMessageIdType()) {
        written = WriteInt32(m_file, static_cast<const net::MESSAGE_ID*>(value.GetConstData())->id);
    } else {
        written = dsWriteTypedValue(m_file, value, false);
    }
    if (!written) {
        return false;
    }
    return WriteInt32(m_file, count);
}

}   // namespace mp
