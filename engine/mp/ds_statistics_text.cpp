/*
 * Builds statistics records as nested script sections in memory and hands them over in one go on
 * Close. WriteRecord prepares m_record, and the object's Save fills it through WriteCount and
 * WriteValue; the finished section then joins m_root. Close empties both sections, so Open and the
 * records have to come before it.
 */
#include "engine/mp/ds_statistics_text.h"

#include "engine/fio/fio_file.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/mp/ds_statistics_io.h"
#include "engine/mp/mp_packed_structure.h"
#include "engine/mp/mp_type_id_external.h"

namespace mp {

bool STATISTICS_TEXT_WRITER::Open()
{
    if (m_parent == nullptr) {
        m_root.SetValue("StatisticsExporterVersion", dsDATA(int(mpSTATISTICS_FILE_VERSION)), PS_SET_REPLACE);
    }
    return true;
}

bool STATISTICS_TEXT_WRITER::Close()
{
    bool ok = true;
    if (m_parent != nullptr) {
        // A nested root without any key adds nothing to the parent, while a standalone one still
        // creates its file, empty.
        if (!m_root.IsNull()) {
            ok = m_parent->SetValue("", dsDataFromSection(m_root));
        }
    } else {
        const dsSTRING name = MakeFileName();
        const dsSTRING text = m_root.IsNull() ? dsSTRING() : m_root.ToText();
        fioFILE_DISK file;
        ok = name.Length() > 0 && file.Open(name.CStr(), fioFLAG_WRITE, 0);
        if (ok && text.Length() > 0) {
            file.Write(text.CStr(), text.Length());
            ok = (file.GetFlags() & fioFLAG_WRITE_ERROR) == 0;
        }
        // The file is closed even after a write error, and a good close does not cover up the
        // earlier failure.
        if (file.IsOpen()) {
            ok = file.Close() && ok;
        }
    }
    m_root.Release();
    m_record.Release();
    return ok;
}

bool STATISTICS_TEXT_WRITER::WriteRecord(dsSTATISTICS_ID id, dsSTATISTICS_BASE& statistics)
{
    // Each record starts from a fresh section, so entries of the one before cannot end up in it.
    m_record.Create();
    const char* idText = id.GetStr();
    const char* typeName = statistics.GetTypeName().GetStr();
    m_record.SetValue("StatId", dsDATA(dsSTRING(idText ? idText : "")));
    m_record.SetValue("StatFactoryId", dsDATA(dsSTRING(typeName ? typeName : "")));
    bool ok = statistics.Save(*this);
    if (ok) {
        ok = m_root.SetValue("", dsDataFromSection(m_record));
    }
    m_record.Release();
    return ok;
}

bool STATISTICS_TEXT_WRITER::WriteRecordById(dsSTATISTICS_ID id)
{
    dsSTATISTICS_BASE* statistics = dsSTATISTICS_REGISTRY::Instance().Find(id);
    return statistics != nullptr && WriteRecord(id, *statistics);
}

bool STATISTICS_TEXT_WRITER::WriteCount(int32_t count)
{
    // Replacing keeps a single "Size" key; the entries share the empty key and are set without it.
    return m_record.SetValue("Size", dsDATA(int(count)), PS_SET_REPLACE);
}

bool STATISTICS_TEXT_WRITER::WriteValue(const dsDATA& value, int32_t count)
{
    psSECTION entry;
    entry.Create();
    bool ok = true;
    if (value.GetType() == &mpGetPackedStructureType()) {
        // A packed structure's fields as a section of their own.
        const mpPACKED_STRUCTURE_RECORD* record =
            static_cast<const mpPACKED_STRUCTURE*>(value.GetConstData())->GetRecord();
        psSECTION fields;
        fields.Create();
        // A value without a record yields no entry: ok turns false and nothing is added to
        // m_record.
        if (record) {
            mpWritePackedStructureToSection(fields, *record);
        }
        ok = record && entry.SetValue("Value", dsDataFromSection(fields));
    } else if (value.GetType() == &mpGetTypeIdExternalType()) {
        // A type by its external id and name: "<id> (<name>)".
        const int typeIndex = static_cast<const mpDATA_TYPE_ID_EXTERNAL*>(value.GetConstData())->typeIndex;
        mpFormatTypeIdText(entry, "Value", typeIndex);
    } else {
        ok = entry.SetValue("Value", value);
    }
    ok = ok && entry.SetValue("Count", dsDATA(int(count)));
    return ok && m_record.SetValue("", dsDataFromSection(entry));
}

dsSTRING STATISTICS_TEXT_WRITER::MakeFileName()
{
    static const dsSTRING name = MakeExportFileName(".ps");
    return name;
}

}   // namespace mp
