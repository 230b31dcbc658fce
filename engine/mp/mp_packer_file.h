// The packer file ("packers.dat"): saved packers with their parameters and
// value statistics, read into the packer registry at multiplayer start.
//
// Binary, every integer 32 bits little-endian, a text an int32 length and
// that many bytes:
//   int32 version (4), int32 entry count,
//   entries: key text, factory id text, the packer's block,
//   int32 CRC-32 (zlib, from 0) of every byte before it.
// A block is what the packer's ExportParams wrote and its ImportParams
// reads (mp_packer.h); its length is not stored. Statistics packers write a
// bool "IsOverflow" (one byte, 0 or 1) and, only when it is 0, one
// statistics record (mp/ds_statistics_io.h); range packers an int "min"
// and an int "max".
//
// Input is not trusted: every length and count is bounded by the bytes
// present. The first entry that cannot be read is refused with the line
// "packers.dat: entry N: REASON" on stderr (N counts from 0) and the
// reading stops there, since the next entry's start is unknown; the entries
// before it stay registered and the statistics signature is 0. A checksum
// that does not match leaves the signature 0 and the entries are read all
// the same; otherwise the signature is the stored checksum (ImportPackers
// continues it over two scripts).
//
// Main thread, before anything packs.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/mp/ds_statistics.h"

class fioFILE;

namespace mp {

class PACKER;
class PACKER_REGISTRY;

inline constexpr int32_t kPackerFileVersion = 4;

// What a packer's ImportParams reads its block with.
class PACKER_PARAMS_READER {
public:
    virtual ~PACKER_PARAMS_READER() = default;
    // A bool value item: one byte, 0 or 1.
    virtual bool ReadBool(const char* name, bool& out) = 0;
    // An int value item: 4 bytes.
    virtual bool ReadInt(const char* name, int32_t& out) = 0;
    // An embedded statistics record, which fills (or creates) the
    // statistics under its id; the record must hold values of `type`.
    virtual bool ReadStatistics(const dsDATA_TYPE& type, dsSTATISTICS_ID& id) = 0;
    // Why the block was refused; the packer may say it itself.
    void SetError(const dsSTRING& reason)
    {
        if (m_error.Length() == 0)
            m_error = reason;
    }
    const dsSTRING& GetError() const { return m_error; }

private:
    dsSTRING m_error;
};

// What a packer's ExportParams writes its block with.
class PACKER_PARAMS_WRITER {
public:
    virtual ~PACKER_PARAMS_WRITER() = default;
    virtual bool WriteBool(const char* name, bool value) = 0;
    virtual bool WriteInt(const char* name, int32_t value) = 0;
    // The record of the statistics registered under the id; an empty
    // record of `type` when none are.
    virtual bool WriteStatistics(const dsDATA_TYPE& type, dsSTATISTICS_ID id) = 0;
};

// The block of a statistics-driven packer: "IsOverflow", then the
// statistics record when it is false. Import sets the flag and, from the
// record, the statistics id.
bool ImportStatisticsBlock(PACKER_PARAMS_READER& reader, const dsDATA_TYPE& type, bool& overflow,
                           dsSTRID& statisticsId);
bool ExportStatisticsBlock(PACKER_PARAMS_WRITER& writer, const dsDATA_TYPE& type, bool overflow, dsSTRID statisticsId);

// What one read of a packer file did.
struct PACKER_FILE_RESULT {
    bool opened = false;      // the file was there and held a version word
    bool versionOk = false;   // its version was 4
    bool checksumOk = false;
    int32_t entries = 0;            // the entry count the file announced
    int32_t read = 0;               // entries registered
    dsSTRING error;                 // the refusal of the first bad entry, if any
    std::vector<PACKER*> packers;   // the packers registered, in file order
};

// Reads a packer file held in memory into the registry: each entry's
// packer is created by its factory, named after the key, given its block,
// activated and registered under the key. Sets the registry's statistics
// signature.
PACKER_FILE_RESULT ReadPackerFile(const unsigned char* bytes, int32_t size, PACKER_REGISTRY& registry);
// The same from a disk file; not opened when the path is empty or missing.
PACKER_FILE_RESULT ReadPackerFile(const char* path, PACKER_REGISTRY& registry);

// A packer file being written: Add the packers, then Finish for its bytes.
class PACKER_FILE_WRITER {
public:
    // Appends the entry of the packer under the key; false when its block
    // cannot be written.
    bool Add(dsSTRID key, PACKER& packer);
    int32_t GetCount() const { return m_count; }
    // The whole file: version, count, entries, checksum.
    std::vector<unsigned char> Finish() const;
    // Finish written to a disk file; false when it cannot be written.
    bool Save(const char* path) const;

private:
    std::vector<unsigned char> m_entries;
    int32_t m_count = 0;
};

// The running CRC-32 continued from `checksum` over the text of the
// parameter script (as the loader's include preprocessor expands it); the
// checksum unchanged when the script cannot be read.
uint32_t ContinueStatisticsSignature(uint32_t checksum, const char* scriptName);
// The session start's import: ReadPackerFile, and, when the file read whole
// with a right checksum, the statistics signature continued over
// "mp_strid_dict.ps" and then "mp_paramsync.ps" (0 otherwise), so that
// machines whose packers or dictionaries differ do not agree.
PACKER_FILE_RESULT ImportPackers(PACKER_REGISTRY& registry, const char* path);
// "packers.dat: N entries, signature 0xXXXXXXXX" of an import.
dsSTRING PackerImportSummary(const PACKER_FILE_RESULT& result, const PACKER_REGISTRY& registry);

// "Multiplayer.PackerImportFile" of the global configuration, cut to 259
// characters; empty without the configuration or the key.
dsSTRING PackerImportFileName();

}   // namespace mp
