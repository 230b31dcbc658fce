// Statistics records: value statistics in a binary file.
//
// A record holds one statistics object: its id text and its type name as
// string records (an int32 length, then the characters), its entry count
// (int32) and its entries, each the value followed by its count (int32).
// A value is in the typed-value file form without its type's external id
// (mp/mp_typed_value.h), a packed structure in its own file form
// (mp/mp_packed_structure.h), a message id (which has no typed-value form)
// as its int32. Integers follow the file's byte order. The multiplayer packer
// file embeds records; a standalone statistics file is the int32 version
// (mpSTATISTICS_FILE_VERSION) followed by records up to its end.
//
// The reader and the writer work either over a file their caller owns and
// keeps open, or, after Open, over a disk file of their own that Close (or
// the destructor) closes. Input is not trusted: every length and count is
// bounded by the bytes actually present.
//
// File names come from the "Multiplayer" section of the global
// configuration: the reader opens "StatFileName"; the writer creates a file
// in "StatExportPath" named "S_" and the letters and digits of a GUID made
// once per process. Names are cut to mpSTATISTICS_NAME_MAX characters.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/mp/ds_statistics.h"

class fioFILE;

inline constexpr int32_t mpSTATISTICS_FILE_VERSION = 3;
// The longest statistics file name kept.
inline constexpr int mpSTATISTICS_NAME_MAX = 259;

namespace mp {

class STATISTICS_READER : public dsSTATISTICS_SOURCE {
public:
    STATISTICS_READER() : m_file(nullptr) {}
    explicit STATISTICS_READER(fioFILE* file) : m_file(file) {}
    ~STATISTICS_READER() override;
    STATISTICS_READER(const STATISTICS_READER&) = delete;
    STATISTICS_READER& operator=(const STATISTICS_READER&) = delete;

    // Opens the file named by MakeFileName for reading as the reader's own
    // file (closing an own file held before). False, and closed, when the
    // name is empty or the file does not open.
    bool Open();
    // Closes and destroys the own file; a borrowed file is only let go.
    void Close();
    bool IsOpened() const { return m_opened; }
    dsSTRING GetName() const { return MakeFileName(); }
    // "Multiplayer.StatFileName" of the global configuration; empty without
    // the configuration or the key.
    static dsSTRING MakeFileName();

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
    bool m_opened = false;
};

class STATISTICS_WRITER : public dsSTATISTICS_SINK {
public:
    STATISTICS_WRITER() : m_file(nullptr) {}
    explicit STATISTICS_WRITER(fioFILE* file) : m_file(file) {}
    ~STATISTICS_WRITER() override;
    STATISTICS_WRITER(const STATISTICS_WRITER&) = delete;
    STATISTICS_WRITER& operator=(const STATISTICS_WRITER&) = delete;

    // Creates the file named by MakeFileName as the writer's own file
    // (closing an own file held before) and writes the version word. False,
    // and closed, when the file cannot be created or the version word
    // cannot be written.
    bool Open();
    // Closes and destroys the own file; a borrowed file is only let go.
    void Close();
    bool IsOpened() const { return m_opened; }
    // The name of the file written to; empty without a file.
    dsSTRING GetName() const;
    // "<StatExportPath>\\S_<32 hex digits>.dat", made on the first call and
    // the same for every writer of the process.
    static dsSTRING MakeFileName();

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
    bool m_opened = false;
};

// The name part shared by the writers' file names: the export path, a
// backslash, "S_" and the 32 letters and digits of a new GUID, then
// `extension`; cut to mpSTATISTICS_NAME_MAX characters. Empty when no GUID
// can be made.
dsSTRING MakeExportFileName(const char* extension);

}   // namespace mp
