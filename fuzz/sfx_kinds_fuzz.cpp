// Fuzz target for the light, flare, colour and texture-animation effects:
// the input is one parameter text, read as the description of each of the
// four kinds in turn. An effect of each is attached to a small object tree
// (a root and a child, both with geometry), started, hidden and shown,
// given parameters and run 50 frames, its state record saved and loaded
// back. Nothing may touch memory outside a buffer, hang or leak; a state
// record written loads again; the light-class lists are empty once the
// effects are gone, and so are the texture animators.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/appstate/lvl_timer.h"
#include "engine/env/env_flares.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fx/sfx_color.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/fx/sfx_light.h"
#include "engine/fx/sfx_tex_anim.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/obj/obj_tex_anim.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

void Quiet(const char*) {}

// A root and a child, both with geometry; made once, its state put back for
// every input.
m3dOBJECT* Tree()
{
    static m3dOBJECT* root = [] {
        m3dOBJECT* r = m3dOBJECT::Create();
        r->SetName("body");
        r->CreateGeometry();
        m3dOBJECT* child = m3dOBJECT::Create();
        child->SetName("bulb");
        child->CreateGeometry();
        r->AddChild(child);
        return r;
    }();
    return root;
}

void RunOne(const char* kind, const psSECTION& section, int32_t index)
{
    sfxDESC_REGISTRY* registry = sfxGetDescRegistry();
    const std::string name = "fuzz_kind_" + std::to_string(index);
    if (!registry->DeriveDesc(name.c_str(), kind, section))
        return;
    std::unique_ptr<sfxEFFECT> effect(sfxCreateByName(name.c_str()));
    if (!effect)
        return;
    effect->Attach(nullptr, Tree());
    effect->Start();
    static const char* const params[] = {"time", "scale", "ofs_u", "speed_v", "frame"};
    for (int frame = 0; frame < 50; ++frame) {
        texTickAnimations(0.05f);
        sfxUpdateOne(effect.get(), nullptr, 0.05f);
        switch (frame % 10) {
        case 3: effect->HideAll(); break;
        case 4: effect->ShowAll(); break;
        case 5: effect->Hide(frame & 1); break;
        case 6: effect->Show(frame & 1); break;
        case 7: effect->SetParam(params[(frame / 10) % 5], float(frame) * 0.37f - 3.0f); break;
        case 8: effect->SetScale(1.5f); break;
        case 9: effect->SetIntensity(0.5f); break;
        default: break;
        }
        if (frame == 25)
            effect->Restart(0.1f);
    }
    fioFILE_MEM out;
    tvxfuzz::Check(out.OpenWrite(64, fioFLAG_WRITE));
    effect->SaveState(out);
    const int32_t size = out.GetPosition();
    fioFILE_MEM in;
    tvxfuzz::Check(in.OpenBuffer(out.GetBuffer(), size, fioFLAG_READ));
    tvxfuzz::Check(effect->LoadState(in));
    tvxfuzz::Check(in.GetPosition() == size);
    effect->Stop();
    // What the texture animators wrote is a place in the texture.
    for (const m3dOBJECT* node = Tree(); node; node = node->firstChild)
        for (const m3dV2& o : node->geom->texOffsets)
            tvxfuzz::Check(o.u >= 0.0f && o.u <= 1.0f && o.v >= 0.0f && o.v <= 1.0f);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started =
        (tvxfuzz::StartDataSystem(), psLoaderCreate(), osSetErrorOutputHook(&Quiet), objLIGHT_MNG::Create(), true);
    (void)started;
    static gsFLARE_MNG* flares = new gsFLARE_MNG();
    (void)flares;
    // The level time runs with the texture clock, so that the effects'
    // animators move from frame to frame.
    lvlTIMER::SetSource(&texANIMATOR::GetClock);
    if (size > (1u << 14))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const psSECTION section = psLOADER::Get()->ParseText(dsSTRING(text.c_str()), "fx", "", "fuzz.sfx");
    tvxfuzz::Check(sfxRegisterDescRegistry());
    const char* const kinds[] = {"sfx_light", "sfx_flare", "sfx_color", "sfx_tex_anim"};
    for (int32_t k = 0; k < 4; ++k)
        RunOne(kinds[k], section, k);
    // Every light left its class's list when it went.
    for (const char* cls : {"def", "lamp", "street"})
        tvxfuzz::Check(sfxFirstLightOfClass(dsSTRID(cls)) == nullptr);
    // The tree's animators and colours go back to their start; no animator
    // outlives its object.
    for (m3dOBJECT* node = Tree(); node; node = node->firstChild) {
        node->RemoveHooks();
        node->geom->constantColor = 0xFFFFFFFFu;
        node->geom->alphaRefIncrement = 0;
        node->geom->texOffsets[0] = node->geom->texOffsets[1] = m3dV2{0.0f, 0.0f};
    }
    tvxfuzz::Check(texLiveAnimations() == 0);
    // The lights the effects let go leave the manager's table.
    for (int i = 0; i < 3; ++i)
        objLIGHT_MNG::Get()->PurgeLights();
    sfxReleaseDescRegistry();
    return 0;
}
