// Fuzz target for render pass records as passtool key reads them: the
// first byte picks a built pass of the registry, the second the block (its
// low two bits), the platform (the next two) and the level of detail (the
// high four); the rest is parameter-script text, a record, then after a
// zero byte an object record (without one, the default draw record). The
// record is read, and the pass's render and extra flags, shader key,
// state, streams and constants made from it as the tool makes them.
// Nothing may touch memory outside a buffer, leak or hang.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/draw/vid_mtl_draw_fill.h"
#include "engine/pass/vid_pass_kind.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_light_consts.h"
#include "engine/video/vid_pass_obj.h"
#include "fuzz/fuzz_data_system.h"
#include "tests/pass/pass_recorder.h"

namespace {

// The textures a record may name that the tool has too.
txmMANAGER& Textures()
{
    static txmMANAGER* manager = [] {
        auto* made = new txmMANAGER();   // lives to the end of the process
        txmSetManager(made);
        const struct {
            int which;
            const char* name;
        } builtIns[] = {{txmBUILT_IN_WHITE, "__white__"},
                        {txmBUILT_IN_BLACK, "__black__"},
                        {txmBUILT_IN_FLAT_NORMAL_MAP, "flat_nm"},
                        {txmBUILT_IN_GAMMA_LOOKUP, "__gamma_lookup__"}};
        for (const auto& b : builtIns)
            made->SetBuiltIn(b.which, made->GetTexture(b.name, txmFLAG_GENERATED, false));
        made->SetCreationAllowed(false);
        return made;
    }();
    return *manager;
}

bool Parse(const char* start, const char* end, psSECTION& section)
{
    section.Create();
    psPARSER parser;
    return parser.Parse(start, end, section);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), RegisterAllPasses(), BuildSpecularFitTable(), true);
    (void)started;
    Textures();
    if (size < 2 || size > (1u << 16))
        return 0;
    // The data[0]-th built pass, counting round.
    int32_t built = 0;
    for (int32_t i = 0; i < vidPASS_COUNT; ++i)
        built += vidGetPass(i) ? 1 : 0;
    if (built == 0)
        return 0;
    const vidPASS* pass = nullptr;
    for (int32_t i = 0, seen = 0; i < vidPASS_COUNT && !pass; ++i)
        if (vidGetPass(i) && seen++ == data[0] % built)
            pass = vidGetPass(i);
    vidRENDER_BLOCK block;
    block.block = uint8_t(data[1] & 3);
    block.lod = data[1] >> 4;
    vidPASS_PLATFORM platform;
    platform.id = uint8_t(((data[1] >> 2) & 3) % 3);

    const char* text = reinterpret_cast<const char*>(data + 2);
    const char* end = text + (size - 2);
    const char* zero = static_cast<const char*>(std::memchr(text, 0, size_t(end - text)));
    psSECTION recordSection;
    if (!Parse(text, zero ? zero : end, recordSection))
        return 0;
    vidPASS_OBJ object;
    if (zero) {
        psSECTION objectSection;
        if (!Parse(zero + 1, end, objectSection) || !object.Read(objectSection, nullptr))
            return 0;
    } else {
        FillDefaultDrawRecord(object, 0, 0, 0);
    }
    void* record = pass->CreateParams();
    if (!record)
        return 0;
    pass->ReadParams(record, recordSection, nullptr, "");
    uint8_t renderFlags = 0;
    pass->GetRenderFlags(renderFlags, object, record);
    uint8_t extraFlags = 0;
    pass->GetExtraFlags(extraFlags, block, object, 0, platform, record);
    vidSHADER_KEY key;
    vidRENDER_STATE state;
    vidSTREAM_MASK streams;
    pass->BuildShaderKey(key, state, streams, object, 0, block, platform, record, renderFlags);
    tvxtest::PASS_RECORDER recorder;
    if (const vidPASS_KIND* kind = dynamic_cast<const vidPASS_KIND*>(pass))
        recorder.CheckAbi(&kind->GetAbi());
    pass->SetConstants(recorder, nullptr, key, block, object, 0, record);
    pass->DestroyParams(record);
    return 0;
}
