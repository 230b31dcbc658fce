/*
 * Turns packers into the bytes of a packer file and back. The bytes are a version word, an entry
 * count, the entries and a closing CRC-32 of everything before it. An entry is a key, a factory id
 * and a parameter block that the packer itself reads or writes through FILE_PARAMS_READER and
 * BYTES_PARAMS_WRITER. Reading creates, fills, activates and registers one packer per entry, and
 * leaves a statistics signature in the registry: the checksum of an intact file, carried on over
 * two scripts by ImportPackers, or 0. Writing collects entries with Add, then frames them with
 * Finish or Save.
 */
#include "engine/mp/mp_packer_file.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "engine/ds/ds_value_stream.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_system.h"
#include "engine/mp/ds_statistics_io.h"
#include "engine/mp/mp_packer.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"

namespace mp {

namespace {

// The smallest statistics entry: a one-byte value and its count.
constexpr int32_t kPackerFileMinEntryBytes = 5;

// The inner call with Z_NULL yields zlib's starting value, so the result is a plain CRC-32 that
// ContinueStatisticsSignature can later extend.
uint32_t PackerFileCrc(const unsigned char* bytes, size_t size)
{
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), bytes, uInt(size)));
}

// Stores the lowest byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
// The unsigned copy keeps the shifts free of sign bits for negative values.
void PackerFileAppendInt(std::vector<unsigned char>& out, int32_t value)
{
    const uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Writes a 4-byte length and then the characters without a terminator, the layout that
// ReadPackerEntry takes back through ReadStringRecord. A null text is written as length 0.
void PackerFileAppendText(std::vector<unsigned char>& out, const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    PackerFileAppendInt(out, int32_t(length));
    out.insert(out.end(), text, text + length);
}

// The inverse of PackerFileAppendInt. On a short read the output keeps its old value, so a caller
// that ignores the result must have initialized it.
bool PackerFileReadInt(fioFILE& file, int32_t& out)
{
    unsigned char raw[4];
    if (file.Read(raw, 4) != 4)
        return false;
    out = int32_t(uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24);
    return true;
}

// Reads the block items of one entry from the file being read.
class FILE_PARAMS_READER final : public PACKER_PARAMS_READER {
public:
    explicit FILE_PARAMS_READER(fioFILE_MEM& file) : m_file(file) {}

    bool ReadBool(const char* name, bool& out) override
    {
        unsigned char raw = 0;
        if (m_file.Read(&raw, 1) != 1) {
            SetError(dsStrFormat("\"%s\" cut short", name));
            return false;
        }
        // Only 0 and 1 are accepted, so a reader that has lost its place in the block tends to
        // fail here with the item's name instead of carrying on with shifted data.
        if (raw > 1) {
            SetError(dsStrFormat("\"%s\" is not a bool (%u)", name, unsigned(raw)));
            return false;
        }
        out = raw != 0;
        return true;
    }

    bool ReadInt(const char* name, int32_t& out) override
    {
        if (!PackerFileReadInt(m_file, out)) {
            SetError(dsStrFormat("\"%s\" cut short", name));
            return false;
        }
        return true;
    }

    // Works in two passes: it reads the id, type name and count to check them, then rewinds and
    // lets STATISTICS_READER read the whole record. When a check fails the file position stays
    // past the head, which does no harm because the entry is then given up.
    bool ReadStatistics(const dsDATA_TYPE& type, dsSTATISTICS_ID& id) override
    {
        // The head is read first, so that a record the packer cannot use is
        // refused before it touches the registry.
        const int32_t start = m_file.GetPosition();
        dsSTRING idText;
        dsSTRING typeName;
        int32_t count = 0;
        if (!ds_data::ReadStringRecord(&m_file, idText) || !ds_data::ReadStringRecord(&m_file, typeName) ||
            !PackerFileReadInt(m_file, count)) {
            SetError("statistics record cut short");
            return false;
        }
        const char* wanted = type.GetTypeName();
        // The type is compared by name here because the file holds only text. Both branches refuse
        // the record; the factory lookup merely picks the message, an unknown type or a known one
        // that belongs to other packers.
        if (std::strcmp(typeName.CStr(), wanted ? wanted : "") != 0) {
            if (!dsSTATISTICS_REGISTRY::Instance().FindFactory(dsSTRID(typeName)))
                SetError(dsStrFormat("no statistics type \"%s\"", typeName.CStr()));
            else
                SetError(dsStrFormat("statistics of type \"%s\" for a packer of \"%s\" values", typeName.CStr(),
                                     wanted ? wanted : ""));
            return false;
        }
        if (!dsSTATISTICS_REGISTRY::Instance().FindFactory(dsSTRID(typeName))) {
            SetError(dsStrFormat("no statistics type \"%s\"", typeName.CStr()));
            return false;
        }
        const int32_t left = m_file.GetSize() - m_file.GetPosition();
        // Dividing the bytes left, rather than multiplying the count, cannot overflow on a huge
        // count. With 23 bytes left at most 4 entries of 5 bytes fit, so a count of 5 is refused
        // before anything is read for it.
        if (count < 0 || count > left / kPackerFileMinEntryBytes) {
            SetError(dsStrFormat("statistics count %d above the %d bytes left", count, left));
            return false;
        }
        // An id may already be registered with values of another type. Types are compared by
        // address, as each has a single descriptor object, and a clash is refused before the
        // record is read into the registry.
        if (dsSTATISTICS_BASE* known = dsSTATISTICS_REGISTRY::Instance().Find(dsSTATISTICS_ID(dsSTRID(idText)));
            known && &known->GetDataType() != &type) {
            SetError(dsStrFormat("statistics \"%s\" already hold \"%s\" values", idText.CStr(),
                                 known->GetTypeName().GetStr()));
            return false;
        }
        // ReadRecord expects the record from its id onward, so the head just checked has to be
        // read again.
        m_file.SetPosition(start);
        STATISTICS_READER reader(&m_file);
        if (!reader.ReadRecord(id)) {
            SetError("statistics record cut short");
            return false;
        }
        return true;
    }

private:
    fioFILE_MEM& m_file;
};

// Appends the block items of one entry.
class BYTES_PARAMS_WRITER final : public PACKER_PARAMS_WRITER {
public:
    explicit BYTES_PARAMS_WRITER(std::vector<unsigned char>& out) : m_out(out) {}

    // The item names are not stored; on the reading side they serve only error messages. Items are
    // therefore matched purely by order, and a packer must export them in the order it imports
    // them.
    bool WriteBool(const char*, bool value) override
    {
        m_out.push_back(value ? 1 : 0);
        return true;
    }
    bool WriteInt(const char*, int32_t value) override
    {
        PackerFileAppendInt(m_out, value);
        return true;
    }
    bool WriteStatistics(const dsDATA_TYPE& type, dsSTATISTICS_ID id) override
    {
        dsSTATISTICS_BASE* statistics = dsSTATISTICS_REGISTRY::Instance().Find(id);
        if (!statistics || &statistics->GetDataType() != &type) {
            // No statistics (or others than the packer's): an empty record
            // of the packer's type, which reads back as no statistics.
            PackerFileAppendText(m_out, id.GetStr());
            PackerFileAppendText(m_out, type.GetTypeName());
            PackerFileAppendInt(m_out, 0);
            return true;
        }
        // The record is built in a memory file of its own and appended only once complete, so a
        // failed write adds no partial record to the entry.
        fioFILE_MEM file;
        if (!file.OpenWrite(256, fioFLAG_WRITE))
            return false;
        STATISTICS_WRITER writer(&file);
        if (!writer.WriteRecord(id, *statistics))
            return false;
        m_out.insert(m_out.end(), file.GetBuffer(), file.GetBuffer() + file.GetSize());
        return true;
    }

private:
    std::vector<unsigned char>& m_out;
};

// Reads one entry and registers its packer; false with `error` set.
bool ReadPackerEntry(fioFILE_MEM& file, PACKER_REGISTRY& registry, PACKER_FILE_RESULT& result, dsSTRING& error)
{
    dsSTRING keyText;
    dsSTRING factoryText;
    if (!ds_data::ReadStringRecord(&file, keyText) || !ds_data::ReadStringRecord(&file, factoryText)) {
        error = "entry cut short";
        return false;
    }
    const dsSTRID key(keyText);
    const dsSTRID factoryId(factoryText);
    const PACKER_FACTORY* factory = registry.FindFactory(factoryId);
    if (!factory) {
        error = dsStrFormat("no packer kind \"%s\"", factoryText.CStr());
        return false;
    }
    PACKER* packer = factory->Create();
    if (!packer) {
        error = dsStrFormat("kind \"%s\" made no packer", factoryText.CStr());
        return false;
    }
    // Ownership is taken before the import, so a packer whose block is malformed is destroyed on
    // the early return.
    dsSHARED_PTR<PACKER> owned(packer);
    packer->SetName(key);
    FILE_PARAMS_READER reader(file);
    if (!packer->ImportParams(reader)) {
        error = reader.GetError().Length() ? reader.GetError() : dsSTRING("malformed packer block");
        return false;
    }
    // Activation and registration come last, so the registry is never handed a half-read packer.
    // The registry shares ownership, while the result receives just the bare pointer.
    packer->Activate();
    registry.RegisterPacker(key, owned);
    result.packers.push_back(packer);
    return true;
}

}   // namespace

// Reads the flag, then a statistics record only if the flag is clear. With the flag set the block
// is that single byte and statisticsId keeps the caller's value. ExportStatisticsBlock must keep
// the same layout.
bool ImportStatisticsBlock(PACKER_PARAMS_READER& reader, const dsDATA_TYPE& type, bool& overflow, dsSTRID& statisticsId)
{
    bool flag = false;
    if (!reader.ReadBool("IsOverflow", flag))
        return false;
    overflow = flag;
    if (flag)
        return true;
    dsSTATISTICS_ID id;
    if (!reader.ReadStatistics(type, id))
        return false;
    statisticsId = id.GetStrId();
    return true;
}

bool ExportStatisticsBlock(PACKER_PARAMS_WRITER& writer, const dsDATA_TYPE& type, bool overflow, dsSTRID statisticsId)
{
    if (!writer.WriteBool("IsOverflow", overflow))
        return false;
    return overflow || writer.WriteStatistics(type, dsSTATISTICS_ID(statisticsId));
}

PACKER_FILE_RESULT ReadPackerFile(const unsigned char* bytes, int32_t size, PACKER_REGISTRY& registry)
{
    PACKER_FILE_RESULT result;
    // Clearing the signature first means that each early return below leaves it at 0.
    registry.SetStatisticsSignature(0);
    if (!bytes || size < 4)
        return result;
    result.opened = true;
    // The checksum is the last word; the entries end before it.
    const int32_t body = size >= 12 ? size - 4 : size;
    // The memory file reads from this buffer, which is declared first and so outlives it.
    std::vector<unsigned char> copy(bytes, bytes + body);
    fioFILE_MEM file;
    if (!file.OpenBuffer(copy.data(), body, fioFLAG_READ))
        return result;
    int32_t version = 0;
    PackerFileReadInt(file, version);
    // The version is judged before the length, so a short file of another version is reported as a
    // version mismatch and not as cut short.
    result.versionOk = version == kPackerFileVersion;
    if (!result.versionOk) {
        result.error = dsStrFormat("version %d, not %d", version, kPackerFileVersion);
        std::fprintf(stderr, "packers.dat: %s\n", result.error.CStr());
        return result;
    }
    if (size < 12) {
        result.error = "cut short";
        std::fprintf(stderr, "packers.dat: %s\n", result.error.CStr());
        return result;
    }
    const uint32_t stored = uint32_t(bytes[body]) | uint32_t(bytes[body + 1]) << 8 | uint32_t(bytes[body + 2]) << 16 |
                            uint32_t(bytes[body + 3]) << 24;
    // A mismatch does not stop the import: the entries are still read and registered, but the
    // signature stays 0.
    result.checksumOk = PackerFileCrc(bytes, size_t(body)) == stored;
    if (result.checksumOk)
        registry.SetStatisticsSignature(stored);
    else
        std::fprintf(stderr, "packers.dat: checksum does not match; statistics signature 0\n");
    PackerFileReadInt(file, result.entries);
    for (int32_t i = 0; i < result.entries; ++i) {
        dsSTRING error;
        if (!ReadPackerEntry(file, registry, result, error)) {
            result.error = dsStrFormat("entry %d: %s", i, error.CStr());
            std::fprintf(stderr, "packers.dat: %s\n", result.error.CStr());
            // A file that does not read whole does not vouch for the
            // packers of its peers.
            registry.SetStatisticsSignature(0);
            // Reading cannot resume at the next entry, as its start is unknown. Packers registered
            // by earlier entries stay registered, and result.read tells how many there were.
            break;
        }
        ++result.read;
    }
    return result;
}

PACKER_FILE_RESULT ReadPackerFile(const char* path, PACKER_REGISTRY& registry)
{
    if (!path || !*path) {
        registry.SetStatisticsSignature(0);
        return PACKER_FILE_RESULT();
    }
    std::unique_ptr<fioFILE> file(fioSYSTEM::Get().Open("", path, nullptr, fioFLAG_READ));
    if (!file) {
        registry.SetStatisticsSignature(0);
        return PACKER_FILE_RESULT();
    }
    // A packer file is small; anything beyond this is not one.
    constexpr int32_t kPackerFileMaxBytes = 64 << 20;
    const int32_t length = file->GetSize();
    if (length < 0 || length > kPackerFileMaxBytes) {
        std::fprintf(stderr, "packers.dat: %s: not a packer file\n", path);
        registry.SetStatisticsSignature(0);
        return PACKER_FILE_RESULT();
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    const int32_t got = length > 0 ? file->Read(bytes.data(), length) : 0;
    file->Close();
    // After a short read only the bytes that arrived are passed on, so a truncated file meets the
    // length and checksum tests of the other overload. An empty one is turned away by its size
    // test.
    bytes.resize(size_t(got > 0 ? got : 0));
    return ReadPackerFile(bytes.data(), int32_t(bytes.size()), registry);
}

// The entry is built apart and joined to the others only when the export succeeds, so after a
// false return the writer is as it was and can take further packers.
bool PACKER_FILE_WRITER::Add(dsSTRID key, PACKER& packer)
{
    std::vector<unsigned char> entry;
    PackerFileAppendText(entry, key.GetStr());
    PackerFileAppendText(entry, packer.FactoryId().GetStr());
    BYTES_PARAMS_WRITER writer(entry);
    if (!packer.ExportParams(writer))
        return false;
    m_entries.insert(m_entries.end(), entry.begin(), entry.end());
    ++m_count;
    return true;
}

std::vector<unsigned char> PACKER_FILE_WRITER::Finish() const
{
    std::vector<unsigned char> out;
    PackerFileAppendInt(out, kPackerFileVersion);
    PackerFileAppendInt(out, m_count);
    out.insert(out.end(), m_entries.begin(), m_entries.end());
    // The checksum is computed before its own four bytes are appended, so it covers the version,
    // the count and the entries. With no entries the result is 12 bytes, which ReadPackerFile
    // accepts.
    PackerFileAppendInt(out, int32_t(PackerFileCrc(out.data(), out.size())));
    return out;
}

// If the path cannot be opened the stream is already in a failed state, the write does nothing and
// the answer is false.
bool PACKER_FILE_WRITER::Save(const char* path) const
{
    const std::vector<unsigned char> bytes = Finish();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// Passing the earlier checksum as the starting value gives the CRC of the earlier bytes followed
// by this script's processed text. If there is no loader or preprocessor, or the script cannot be
// read or processed, the checksum comes back unchanged.
uint32_t ContinueStatisticsSignature(uint32_t checksum, const char* scriptName)
{
    psLOADER* loader = psLOADER::Get();
    INCLUDE_PREPROCESSOR* preprocessor = loader ? loader->GetIncludePreprocessor() : nullptr;
    dsSTRING raw;
    dsSTRING expanded;
    psLINE_MAP lines;
    if (!preprocessor || !preprocessor->ReadFile(scriptName, raw) ||
        !preprocessor->Process(raw, expanded, lines, scriptName))
        return checksum;
    return uint32_t(crc32(uLong(checksum), reinterpret_cast<const Bytef*>(expanded.CStr()), uInt(expanded.Length())));
}

PACKER_FILE_RESULT ImportPackers(PACKER_REGISTRY& registry, const char* path)
{
    PACKER_FILE_RESULT result = ReadPackerFile(path, registry);
    // A signature of 0 has to stay 0 after a bad checksum or a failed entry; continuing it over
    // the scripts would turn it into an ordinary-looking value.
    if (result.checksumOk && result.error.Length() == 0) {
        uint32_t signature = registry.GetStatisticsSignature();
        // The order of the two scripts is part of the signature: swapping them generally gives
        // another value for the same contents.
        signature = ContinueStatisticsSignature(signature, "mp_strid_dict.ps");
        signature = ContinueStatisticsSignature(signature, "mp_paramsync.ps");
        registry.SetStatisticsSignature(signature);
    }
    return result;
}

// Shows the entries actually read, not the count claimed by the header, and the registry's
// signature at the time of the call, so it belongs after ImportPackers.
dsSTRING PackerImportSummary(const PACKER_FILE_RESULT& result, const PACKER_REGISTRY& registry)
{
    return dsStrFormat("packers.dat: %d entries, signature 0x%08X", result.read,
                       unsigned(registry.GetStatisticsSignature()));
}

// Without a configuration or the key the name is empty, which ReadPackerFile treats as no file.
// Longer names are cut: 300 characters become 259.
dsSTRING PackerImportFileName()
{
    dsSTRING text;
    const apCONFIG* config = apConfigGetGlobal();
    if (!config || !config->GetString("Multiplayer", "PackerImportFile", text))
        return dsSTRING();
    return text.Length() > 259 ? dsSTRING(text.CStr(), 259) : text;
}

}   // namespace mp
