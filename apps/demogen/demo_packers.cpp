#include "apps/demogen/demo_packers.h"

#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_startup.h"
#include "engine/mp/ds_statistics.h"
#include "engine/mp/mp_packer_file.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_stat_sample.h"
#include "engine/mp/mp_type_id_external.h"

namespace {

// As many records as a few minutes of a four-player session send, from a
// fixed seed: the same statistics on every run.
constexpr int kDemoPackerRecords = 20000;
constexpr uint32_t kDemoPackerSeed = 376;

}   // namespace

int WriteDemoPackers(const char* path, std::FILE* out, std::FILE* err)
{
    dsDataRuntimeInit();
    mpBuildExternalTypeIdMap();
    dsSTATISTICS_REGISTRY::Instance().DestroyAll();
    dsSTATISTICS_REGISTRY::Instance().RegisterAll();
    mp::PACKER_REGISTRY::Instance().Init();
    mp::CollectDemoRecordStatistics(kDemoPackerRecords, kDemoPackerSeed);
    mp::PACKER_FILE_WRITER writer;
    mp::AddPackersChosenFromStatistics(writer);
    // The parameter lists' own fields keep their default forms, named in
    // the file so that every machine registers the same kinds for them.
    static const struct {
        const char* field;
        const char* kind;
    } kDemoPackerDefaults[] = {{"paramSyncMode", "mp::PACKER_DEFAULT_bool"},
                               {"paramSyncLength", "mp::PACKER_DEFAULT_BYTE"},
                               {"paramSyncListId", "mp::PACKER_DEFAULT_INT32"}};
    for (const auto& entry : kDemoPackerDefaults) {
        const mp::PACKER_FACTORY* factory = mp::PACKER_REGISTRY::Instance().FindFactory(dsSTRID(entry.kind));
        const dsSHARED_PTR<mp::PACKER> packer(factory ? factory->Create() : nullptr);
        if (!packer || !writer.Add(mp::PackerKey(entry.field, "gs_mp_paramsync"), *packer)) {
            std::fprintf(err, "demogen: %s: no packer of kind %s\n", path, entry.kind);
            return 1;
        }
    }
    if (!writer.Save(path)) {
        std::fprintf(err, "demogen: %s: cannot write\n", path);
        return 1;
    }
    std::fprintf(out, "demogen: %s: %d packers\n", path, int(writer.GetCount()));
    return 0;
}
