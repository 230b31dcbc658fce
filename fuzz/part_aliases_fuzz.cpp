// Fuzz target for the particle texture aliases: the input is parameter
// text whose "aliases" array names records that are its own sub-sections;
// they are read as alias records into the table, and every sub-section of
// "emitters" is read as a particle description and resolved through the
// table (twice, as a texture reload does). Nothing may crash, leak or touch
// memory outside a buffer; the table stays sorted case-blind without two
// names equal but for case; a resolved description has no frame count of
// 0 and at most 255 frames, its shader block's depth byte within 1 to 255
// and its rectangle in the block.
#include <cstdint>
#include <string>

#include "engine/ds/ds_ref.h"
#include "engine/fx/part_aliases.h"
#include "engine/fx/part_desc.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/video/txm_manager.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

void Quiet(const char*) {}

psSECTION& Input()
{
    static psSECTION root;
    return root;
}

psSECTION FromInput(const char* name) { return Input().GetSectionDef(name); }

void CheckTable()
{
    for (int32_t i = 1; i < partCountTextureAliases(); ++i)
        tvxfuzz::Check(dsStrCompareNoCase(partGetTextureAliasAt(i - 1)->name.GetStr(),
                                          partGetTextureAliasAt(i)->name.GetStr()) < 0);
}

void CheckResolved(const DParticles& d)
{
    // A reduction keeps the grid as the description's reading left it: no
    // count of 0, none above the frame limit.
    tvxfuzz::Check(d.nFrameX != 0 && d.nFrameY != 0 && d.nFrameMax != 0);
    tvxfuzz::Check(d.nFrameMax <= partMAX_FRAMES);
    tvxfuzz::Check(d.shaderTables.depthByte >= 1 && d.shaderTables.depthByte <= 255);
    for (int i = 0; i < 4; ++i)
        tvxfuzz::Check(d.texRect[i] == d.shaderTables.slots[partBLOCK_RECT + i] || (d.texRect[i] != d.texRect[i]));
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), osSetErrorOutputHook(&Quiet), true);
    (void)started;
    if (size > (1u << 16))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    psSECTION& root = Input();
    root.Create();
    psPARSER parser;
    if (!parser.Parse(text.data(), text.data() + text.size(), root)) {
        root.Release();
        return 0;
    }
    partReadTextureAliases(root, FromInput);
    CheckTable();
    partAddTextureAliases(root.GetSectionDef("more"));
    CheckTable();

    txmMANAGER manager;
    txmSetManager(&manager);
    const psSECTION list = root.GetSectionDef("emitters");
    for (int i = 0; !list.IsNull() && i < list.Count(); ++i) {
        const psSECTION entry = psSECTION::FromData(list.GetValueAt(i));
        if (entry.IsNull())
            continue;
        dsREF_PTR<DParticles> desc(new DParticles());
        desc->Load(entry);
        desc->AcquireResources();
        CheckResolved(*desc);
        desc->ReleaseResources();
        desc->AcquireResources();
        CheckResolved(*desc);
    }
    txmSetManager(nullptr);
    partClearTextureAliases();
    root.Release();
    return 0;
}
