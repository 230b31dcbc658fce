#include "mp/ds_statistics_text.h"

#include "fio/fio_file.h"
#include "fio/fio_file_disk.h"
#include "mp/ds_statistics_io.h"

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
    return m_record.SetValue("Size", dsDATA(int(count)), PS_SET_REPLACE);
}

bool STATISTICS_TEXT_WRITER::WriteValue(const dsDATA& value, int32_t count)
{
    psSECTION entry;
    entry.Create();
    const bool ok = entry.SetValue("Value", value) && entry.SetValue("Count", dsDATA(int(count)));
    return ok && m_record.SetValue("", dsDataFromSection(entry));
}

dsSTRING STATISTICS_TEXT_WRITER::MakeFileName()
{
    static const dsSTRING name = MakeExportFileName(".ps");
    return name;
}

} // namespace mp
