// nettool stats FILE
//     reads a standalone statistics file: "stats: FILE: N records", then
//     one line a record, "  ID: TYPE, E entries"; a file that is not a
//     statistics file, or a bad record, "stats: FILE: REASON" or "stats:
//     FILE: record N: REASON" on stderr and exit 1.
// nettool packers --build OUT STATFILE...
//     reads the statistics files, chooses each statistics id's packer kind
//     from its statistics (the registry's choice) and writes the packer
//     file OUT with one entry an id, keyed by the id: "packers: OUT: N
//     entries".
// nettool packers FILE --measure
//     packs 10,000 of the demo's records (mp_stat_sample.h) with the
//     default packers and with the file's, reading each back: "packers: N
//     records, B bits, D bits with default packers".
// nettool packers FILE
//     reads a packer file: "packers: FILE: N entries (K statistics packers
//     ready)", then one line an entry, "  KEY: KIND ready" (or "not
//     ready"; kinds without statistics say nothing more); exit 1 when an
//     entry is refused (its "packers.dat: entry N: REASON" on stderr).
// A FILE that is not a regular file below 2 GB, or cannot be opened, is
// refused as every tool refuses one: "nettool: FILE: cannot read: REASON",
// exit 1.
#include "apps/nettool/nettool_stats.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/ds/ds_value_stream.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/mp/ds_statistics_io.h"
#include "engine/mp/mp_packer_file.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_stat_packer.h"
#include "engine/mp/mp_stat_sample.h"
#include "engine/mp/mp_type_id_external.h"
#include "engine/os/os_file.h"
#include "engine/ps/ps_loader.h"

namespace {

// The records --measure packs: others than the demo's packer file was
// made from (apps/demogen uses seed 376).
constexpr int kStatsMeasureRecords = 10000;
constexpr uint32_t kStatsMeasureSeed = 11;

void StatsStart()
{
    dsDataRuntimeInit();
    mpBuildExternalTypeIdMap();
    dsSTATISTICS_REGISTRY::Instance().DestroyAll();
    dsSTATISTICS_REGISTRY::Instance().RegisterAll();
    mp::PACKER_REGISTRY::Instance().Init();
}

struct STATS_RECORD_LINE {
    std::string id;
    std::string type;
    int entries;
};

// Why the record at the file's position cannot be read, once ReadRecord
// refused it: its head read again.
std::string StatsRecordReason(fioFILE& file, int32_t start)
{
    file.SetPosition(start);
    dsSTRING id;
    dsSTRING type;
    if (!ds_data::ReadStringRecord(&file, id) || !ds_data::ReadStringRecord(&file, type))
        return "record head cut short";
    if (!dsSTATISTICS_REGISTRY::Instance().FindFactory(dsSTRID(type)))
        return std::string("no statistics type \"") + type.CStr() + "\"";
    const dsSTATISTICS_BASE* known = dsSTATISTICS_REGISTRY::Instance().Find(dsSTATISTICS_ID(dsSTRID(id)));
    if (known && !(known->GetTypeName() == dsSTRID(type)))
        return std::string("statistics \"") + id.CStr() + "\" already hold \"" + known->GetTypeName().GetStr() +
               "\" values";
    return "entries cut short or malformed";
}

// Whether the file is one a tool reads (a regular file below 2 GB that
// opens), checked without reading it; otherwise the tools' refusal line.
bool StatsReadableFile(const char* path)
{
    errno = 0;
    osFILE_HANDLE h = osOpenFile(path, osFILE_READ);
    int error = h ? 0 : (errno ? errno : ENOENT);
    if (h) {
        if (osGetFileSize(h) < 0)
            error = EFBIG;
        osCloseFile(h);
    }
    if (error != 0) {
        std::fprintf(stderr, "nettool: %s: cannot read: %s\n", path, osErrorText(error));
        return false;
    }
    return true;
}

// Reads one standalone file into the statistics registry; the ids read in
// file order. False after saying why.
bool StatsReadFile(const char* path, std::vector<std::string>& ids)
{
    if (!StatsReadableFile(path))
        return false;
    fioFILE_DISK file;
    if (!file.Open(path, fioFLAG_READ, 0)) {
        std::fprintf(stderr, "stats: %s: cannot be read\n", path);
        return false;
    }
    mp::STATISTICS_READER reader(&file);
    int32_t version = 0;
    if (!reader.ReadCount(version) || !mp::STATISTICS_READER::CheckVersion(version)) {
        std::fprintf(stderr, "stats: %s: not a statistics file (version %d, not %d)\n", path, version,
                     mpSTATISTICS_FILE_VERSION);
        return false;
    }
    for (int n = 0; !file.IsEof(); ++n) {
        const int32_t start = file.GetPosition();
        dsSTATISTICS_ID id;
        if (!reader.ReadRecord(id)) {
            std::fprintf(stderr, "stats: %s: record %d: %s\n", path, n, StatsRecordReason(file, start).c_str());
            return false;
        }
        ids.push_back(id.GetStr());
    }
    return true;
}

}   // namespace

int NettoolStats(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: nettool stats FILE\n");
        return 2;
    }
    StatsStart();
    std::vector<std::string> ids;
    if (!StatsReadFile(argv[2], ids))
        return 1;
    std::printf("stats: %s: %d records\n", argv[2], int(ids.size()));
    for (const std::string& id : ids) {
        const dsSTATISTICS_BASE* s = dsSTATISTICS_REGISTRY::Instance().Find(dsSTATISTICS_ID(dsSTRID(id.c_str())));
        std::printf("  %s: %s, %d entries\n", id.c_str(), s ? s->GetTypeName().GetStr() : "?", s ? s->GetCount() : 0);
    }
    return 0;
}

mp::PACKER_FILE_RESULT NettoolImportPackers(const char* path)
{
    if (!psLOADER::Get())
        psLoaderCreate();
    const std::string folder = std::filesystem::path(path).parent_path().string();
    psLOADER::Get()->AddSearchDirectory(folder.empty() ? "." : folder.c_str(), false);
    return mp::ImportPackers(mp::PACKER_REGISTRY::Instance(), path);
}

int NettoolPackers(int argc, char** argv)
{
    if (argc >= 5 && std::strcmp(argv[2], "--build") == 0) {
        StatsStart();
        const char* out = argv[3];
        std::vector<std::string> ids;
        for (int i = 4; i < argc; ++i)
            if (!StatsReadFile(argv[i], ids))
                return 1;
        mp::PACKER_FILE_WRITER writer;
        mp::AddPackersChosenFromStatistics(writer);
        if (!writer.Save(out)) {
            std::fprintf(stderr, "packers: %s: cannot be written\n", out);
            return 1;
        }
        std::printf("packers: %s: %d entries\n", out, writer.GetCount());
        return 0;
    }
    const bool measure = argc == 4 && std::strcmp(argv[3], "--measure") == 0;
    if (argc != 3 && !measure) {
        std::fprintf(stderr,
                     "usage: nettool packers FILE [--measure]\n       nettool packers --build OUT STATFILE...\n");
        return 2;
    }
    if (!StatsReadableFile(argv[2]))
        return 1;
    StatsStart();
    if (measure) {
        // The same records with the default packers, then with the file's.
        const int64_t plain = mp::MeasureDemoRecords(kStatsMeasureRecords, kStatsMeasureSeed);
        mp::PACKER_REGISTRY::Instance().ReleaseKeyedPackers();
        const mp::PACKER_FILE_RESULT read = mp::ReadPackerFile(argv[2], mp::PACKER_REGISTRY::Instance());
        if (!read.opened || read.error.Length() != 0) {
            std::fprintf(stderr, "packers: %s: cannot be read\n", argv[2]);
            return 1;
        }
        const int64_t packed = mp::MeasureDemoRecords(kStatsMeasureRecords, kStatsMeasureSeed);
        if (plain < 0 || packed < 0) {
            std::fprintf(stderr, "packers: %s: a record does not read back\n", argv[2]);
            return 1;
        }
        std::printf("packers: %d records, %lld bits, %lld bits with default packers\n", kStatsMeasureRecords,
                    (long long)packed, (long long)plain);
        return 0;
    }
    const mp::PACKER_FILE_RESULT read = NettoolImportPackers(argv[2]);
    if (read.opened)
        std::fprintf(stderr, "mp: %s\n", mp::PackerImportSummary(read, mp::PACKER_REGISTRY::Instance()).CStr());
    if (!read.opened) {
        std::fprintf(stderr, "packers: %s: cannot be read\n", argv[2]);
        return 1;
    }
    const mp::READY_PACKERS ready = mp::CountReadyStatisticsPackers(read);
    std::printf("packers: %s: %d entries (%d statistics packers ready: %d Huffman, %d structure, %d range)\n", argv[2],
                read.read, ready.ready, ready.huffman, ready.structure, ready.range);
    for (mp::PACKER* packer : read.packers) {
        const mp::STATISTICS_PACKER_STATE state = mp::GetStatisticsPackerState(*packer);
        std::printf("  %s: %s%s\n", packer->GetName().GetStr(), packer->FactoryId().GetStr(),
                    !state.statistics         ? ""
                    : packer->HasStatistics() ? " ready"
                                              : " not ready");
    }
    return read.versionOk && read.error.Length() == 0 ? 0 : 1;
}
