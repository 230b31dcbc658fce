// Fuzz target for the level switch with its packages, the path a level
// load takes from its name to its scene: the input after its first byte is
// the level's package ("level.q3dpak" in the package folder; the first
// byte's low bit clear) or the main archive ("out.q3darc"; set), and the
// level "level" is switched to: its list, the blocks it names (the scene,
// templates, textures, strings ...) handed to their readers, then the scene
// read. Nothing may touch memory outside a buffer, leak or hang; a switch
// that succeeds leaves a scene with a root, one that fails says why. With a
// class handler registered, as the running game has, each object record's
// class name from the file is looked up as the level loader does.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/archive/arc_archive.h"
#include "engine/fio/fio_dir_cache.h"
#include "engine/level/gs_class_handler_registry.h"
#include "engine/level/gs_level_switch.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/txm_manager.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"
#include "tests/support/memory_config.h"

namespace {

const std::string& Folder()
{
    static const std::string folder = [] {
        const std::string made = "/tmp/tvx_fuzz_level_switch_" + std::to_string(getpid());
        mkdir(made.c_str(), 0700);
        return made;
    }();
    return folder;
}

bool Write(const std::string& path, const uint8_t* bytes, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Keeps nothing: the fuzz target places no instances.
class FUZZ_CLASS_HANDLER final : public gsCLASS_HANDLER {
public:
    bool TakeInstance(objINSTANCE*) override { return false; }
};

bool RegisterFuzzClassHandler()
{
    static FUZZ_CLASS_HANDLER handler;
    return gsCLASS_HANDLER_REGISTRY::Add("flare", &handler);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started =
        (tvxfuzz::StartDataSystem(), psLoaderCreate(), arcCreateManager(), RegisterFuzzClassHandler(), true);
    (void)started;
    if (size < 1 || size > (1u << 20))
        return 0;
    const bool archive = (data[0] & 1) != 0;
    const std::string path = Folder() + (archive ? "/out.q3darc" : "/level.q3dpak");
    if (!Write(path, data + 1, size - 1))
        return 0;
    tvxtest::MEMORY_CONFIG config;
    if (archive) {
        config.SetInt("Preload.useArc", 1, false);
        config.SetString("Preload.arcPath", Folder().c_str(), false);
        config.SetString("Preload.arcName", "out.q3darc", false);
        config.SetString("Preload.arcNameLoc", "", false);
    } else {
        config.SetInt("Preload.usePaks", 1, false);
        config.SetString("Preload.pathPaks", Folder().c_str(), false);
    }
    txmMANAGER textures;
    txmSetManager(&textures);
    objSCENE* scene = new objSCENE();
    objSetScene(scene);
    gsPRELOAD_MNG* preload = new gsPRELOAD_MNG();
    gsSetPreloadMng(preload);
    if (preload->ReadConfigFrom(&config)) {
        dsSTRING reason;
        if (gsLevelSwitchPackages("level", Folder().c_str(), *scene, reason)) {
            tvxfuzz::Check(scene->staticRoot != nullptr);
            for (const objINSTANCE_RECORD& record : scene->instanceRecords) {
                const dsSTRING className =
                    record.script.IsNull() ? dsSTRING() : record.script.GetStringDef("class", dsSTRING());
                if (gsCLASS_HANDLER_REGISTRY::Find(className.CStr(), size_t(className.Length())))
                    tvxfuzz::Check(className == "flare");
            }
        } else
            tvxfuzz::Check(!reason.IsEmpty());
    }
    gsSetPreloadMng(nullptr);
    delete preload;
    objSetScene(nullptr);
    scene->UnloadLevel();
    scene->DropTemplates(false);
    delete scene;
    txmSetManager(nullptr);
    unlink(path.c_str());
    fioDirCacheFreeAll();
    return 0;
}
