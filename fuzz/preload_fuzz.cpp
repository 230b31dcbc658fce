// Fuzz target for the preload lists and the loose preload: the first byte
// picks what the rest is (its low two bits) and which texture, template and
// string readers are there (its next bits): 0 a list block (the text of an
// archive's or package's list) handed to the block handler, then every
// kind's names looked up and loaded loose and the purge run; 1 the ".lsa"
// list of a level in loose-list mode, loaded whole; 2 the UI texture list
// and 3 the initial textures' exclusion list, each of the initial lists
// that read them. Nothing may touch memory outside a buffer, leak or hang;
// a list that was taken has its kinds' names listed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/fio/fio_file_mem.h"
#include "engine/level/gs_class_handler_registry.h"
#include "engine/level/gs_preload_mng.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/txm_manager.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"
#include "tests/support/memory_config.h"

namespace {

// Serves the input under one name (any folder), nothing else.
class ONE_FILE : public INCLUDE_PREPROCESSOR {
public:
    bool ReadFile(const char* name, dsSTRING& text) override
    {
        const char* base = std::strrchr(name, '\\');
        base = base ? base + 1 : name;
        if (std::strcmp(base, served) != 0) {
            m_error = dsSTRING("Can't open file ") + name;
            return false;
        }
        text.Clear();
        if (!bytes.empty())
            std::memcpy(text.AllocBuffer(int32_t(bytes.size()), int32_t(bytes.size())), bytes.data(), bytes.size());
        return true;
    }

    const char* served = "";
    std::string bytes;
};

int gLooseTemplates = 0;

// The running game's class handler registry holds the flares' handler while
// lists load; this one keeps nothing.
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
    static const bool started = (tvxfuzz::StartDataSystem(), psLoaderCreate(), RegisterFuzzClassHandler(), true);
    (void)started;
    if (size < 1 || size > (1u << 16))
        return 0;
    const int mode = data[0] & 3;
    ONE_FILE file;
    file.bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    static const char* const kServed[] = {"", "level.lsa", "auto_gen_ui_tex_list.ps", "exclude_initial.ps"};
    file.served = kServed[mode];
    psLOADER::Get()->SetIncludePreprocessor(&file);
    txmMANAGER* textures = (data[0] & 4) ? new txmMANAGER() : nullptr;
    txmSetManager(textures);
    if (data[0] & 8)
        gsSetLooseTemplateLoader([](const char*) {
            ++gLooseTemplates;
            return true;
        });

    tvxtest::MEMORY_CONFIG config;
    if (mode == 1) {
        config.SetInt("Preload.useLsa", 1, false);
        config.SetString("Preload.pathLsa", "..\\preload\\lsa", false);
    }
    gsPRELOAD_MNG* preload = new gsPRELOAD_MNG();
    gsSetPreloadMng(preload);
    tvxfuzz::Check(preload->ReadConfigFrom(&config));
    switch (mode) {
    case 0: {
        fioFILE_MEM block;
        block.OpenBuffer(file.bytes.data(), int32_t(file.bytes.size()), fioFLAG_READ);
        if (preload->ProcessBlock("level", 0, block)) {
            const psSECTION list = preload->GetCurrentList();
            for (int kind = 0; kind < gsPRELOAD_KIND_COUNT; ++kind) {
                const psARRAY names = list.GetArray(preload->GetKindName(kind));
                for (int i = 0; i < names.Count(); ++i)
                    tvxfuzz::Check(preload->IsListed(names.GetString(i, dsSTRING()).CStr(), kind));
            }
            preload->LoadAllKindsLoose();
        }
        preload->PurgeUnlisted();
        break;
    }
    case 1:
        if (preload->LoadList("level.lg"))
            tvxfuzz::Check(!preload->GetCurrentList().IsNull());
        break;
    case 2: tvxfuzz::Check(preload->LoadUiTextureList()); break;
    default: tvxfuzz::Check(preload->LoadList("initial_textures")); break;
    }
    gsSetPreloadMng(nullptr);
    delete preload;
    gsSetLooseTemplateLoader(nullptr);
    txmSetManager(nullptr);
    delete textures;
    psLOADER::Get()->SetIncludePreprocessor(nullptr);
    return 0;
}
