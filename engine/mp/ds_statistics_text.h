// Statistics records as parameter-script text.
//
// The text form of the statistics records of ds_statistics_io.h: a root
// section holding one record section per record under the empty key; a
// record section holds "StatId" (the id text), "StatFactoryId" (the type
// name), "Size" (the entry count) and one entry section per entry under the
// empty key, each with "Value" and "Count". A packed structure's "Value" is
// a section of its fields ("Length" and one key per field, as
// mpWritePackedStructureToSection writes them); a type id's is the text
// "<external id> (<type name>)". A standalone root also holds
// "StatisticsExporterVersion" = mpSTATISTICS_FILE_VERSION and is written to
// a ".ps" file in the export folder on Close; a nested root (a parent
// section given) is instead set under the empty key of the parent.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/mp/ds_statistics.h"
#include "engine/ps/ps_section.h"

namespace mp {

class STATISTICS_TEXT_WRITER : public dsSTATISTICS_SINK {
public:
    // Standalone without a parent; `parent` stays the caller's and must
    // outlive the writer.
    explicit STATISTICS_TEXT_WRITER(psSECTION* parent = nullptr) : m_parent(parent) {}
    ~STATISTICS_TEXT_WRITER() override = default;
    STATISTICS_TEXT_WRITER(const STATISTICS_TEXT_WRITER&) = delete;
    STATISTICS_TEXT_WRITER& operator=(const STATISTICS_TEXT_WRITER&) = delete;

    // Standalone: sets the version key in the root section. Always true.
    bool Open();
    // Hands the root section over (set in the parent, or written as text to
    // the file named by MakeFileName) and starts a new empty root. False
    // when the file could not be written; the records are then dropped.
    bool Close();
    // The format name.
    static const char* GetName() { return "PS"; }

    // Adds the record section of `statistics` under `id` to the root; false
    // when Save failed (nothing is added then).
    bool WriteRecord(dsSTATISTICS_ID id, dsSTATISTICS_BASE& statistics);
    // WriteRecord of the statistics registered under `id`; false when none
    // is registered.
    bool WriteRecordById(dsSTATISTICS_ID id);
    bool WriteCount(int32_t count) override;
    bool WriteValue(const dsDATA& value, int32_t count) override;

    // "<StatExportPath>\\S_<32 hex digits>.ps", made on the first call and
    // the same for every text writer of the process (a GUID of its own,
    // not the binary writer's).
    static dsSTRING MakeFileName();

    // The root section built so far (null before the first key).
    const psSECTION& GetRoot() const { return m_root; }

private:
    psSECTION m_root;
    psSECTION m_record;
    psSECTION* m_parent;
};

}   // namespace mp
