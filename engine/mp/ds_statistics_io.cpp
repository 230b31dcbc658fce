#include "mp/ds_statistics_io.h"

#include <cstring>

#include "ds/ds_value_stream.h"
#include "fio/fio_file.h"

namespace mp {

namespace {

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

bool WriteText(fioFILE* file, const char* text)
{
    if (text == nullptr) {
        text = "";
    }
    return ds_data::WriteStringRecord(file, text, int32_t(std::strlen(text)));
}

} // namespace

// --- reader ------------------------------------------------------------------------

bool STATISTICS_READER::ReadCount(int32_t& count)
{
    return ReadInt32(m_file, count);
}

bool STATISTICS_READER::ReadValue(dsDATA& value, int32_t& count)
{
    if (!m_file || value.IsEmpty()) {
        return false;
    }
    if (dsReadValue(m_file, value, value.GetType()->GetTypeId()) != dsREAD_VALUE_DONE) {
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

bool STATISTICS_WRITER::WriteVersion()
{
    return WriteInt32(m_file, mpSTATISTICS_FILE_VERSION);
}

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
    bool ok = WriteText(file, id.GetStr()) && WriteText(file, statistics.GetTypeName().GetStr());
    ok = ok && statistics.Save(*this);
    m_file = own;
    return ok;
}

bool STATISTICS_WRITER::WriteCount(int32_t count)
{
    return WriteInt32(m_file, count);
}

bool STATISTICS_WRITER::WriteValue(const dsDATA& value, int32_t count)
{
    if (!m_file || dsWriteValue(m_file, value, false) != 1) {
        return false;
    }
    return WriteInt32(m_file, count);
}

} // namespace mp
