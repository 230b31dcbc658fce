// Statistics records: value statistics in a binary file.
//
// A record holds one statistics object: its id text and its type name as
// string records (an int32 length, then the characters), its entry count
// (int32) and its entries, each the value in the value stream's form of its
// type without the type id (ds/ds_value_stream.h) followed by its count
// (int32). Integers follow the file's byte order. The multiplayer packer
// file embeds records; a standalone statistics file is the int32 version
// (mpSTATISTICS_FILE_VERSION) followed by records up to its end.
//
// The reader and the writer work over a file their caller owns and keeps
// open; input is not trusted: every length and count is bounded by the
// bytes actually present.
#pragma once

#include <cstdint>

#include "mp/ds_statistics.h"

class fioFILE;

inline constexpr int32_t mpSTATISTICS_FILE_VERSION = 3;

namespace mp {

class STATISTICS_READER : public dsSTATISTICS_SOURCE {
public:
    explicit STATISTICS_READER(fioFILE* file) : m_file(file) {}

    // Reads one record and fills the statistics registered under its id:
    // an object already there is loaded into (merging, no new reference),
    // otherwise a shared object of the record's type is created with
    // reference count 1. `id` receives the record's id once its text was
    // read. False, leaving the registry as it was, when the record is
    // malformed or cut short, its type has no factory, or the object
    // registered under the id is of another type; the file position is
    // then somewhere inside the record.
    bool ReadRecord(dsSTATISTICS_ID& id);
    // Reads records until the end of the file; false at the first record
    // that fails. The version word is the caller's to read first.
    bool ReadAll();
    bool ReadCount(int32_t& count) override;
    bool ReadValue(dsDATA& value, int32_t& count) override;
    static bool CheckVersion(int32_t version) { return version == mpSTATISTICS_FILE_VERSION; }

    fioFILE* GetFile() const { return m_file; }

private:
    fioFILE* m_file;
};

class STATISTICS_WRITER : public dsSTATISTICS_SINK {
public:
    explicit STATISTICS_WRITER(fioFILE* file) : m_file(file) {}

    // The version word that starts a standalone statistics file.
    bool WriteVersion();
    // Writes the record of `statistics` under `id`; false when the file
    // reported a write error or a value has no file form.
    bool WriteRecord(dsSTATISTICS_ID id, dsSTATISTICS_BASE& statistics);
    // The same into another file; the writer's own file is untouched.
    bool WriteRecordTo(dsSTATISTICS_ID id, dsSTATISTICS_BASE& statistics, fioFILE* file);
    bool WriteCount(int32_t count) override;
    bool WriteValue(const dsDATA& value, int32_t count) override;

    fioFILE* GetFile() const { return m_file; }

private:
    fioFILE* m_file;
};

} // namespace mp
