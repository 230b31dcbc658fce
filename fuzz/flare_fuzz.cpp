// Fuzz target for flare records and their "ANIM_PROP" texts. The first byte
// picks the reader; the rest is the text of a parameter script:
//   0: a flare record, read by gsFLARE_DESC::Load (twice: the second read
//      over the first, as a description over its defaults); the curves read
//      have keys, the flash range is not negative and without one there is
//      no flash start, the colour curve's ends are the colours read, and a
//      flare of the description runs its timers within their bounds;
//   1: the parameters of a scene instance whose "ANIM_PROP" (or
//      "anim_prop") gsFLARE::ReadAnimProp reads in a scene of three named
//      instances, each with a node "hook": the flare follows one of them
//      or nothing, and a name longer than the limit is cut, never read
//      past.
// Nothing may touch memory outside the input or leak.
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/env/env_flare_desc.h"
#include "engine/env/env_flares.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

void Silent(const char*) {}

bool FlareFinite(const m3dCOLOR& c)
{
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

void CheckDesc(const gsFLARE_DESC& d)
{
    tvxfuzz::Check(d.size && d.size->GetKeyCount() > 0);
    tvxfuzz::Check(!d.flash || d.flash->GetKeyCount() > 0);
    tvxfuzz::Check(!(d.flashRange < 0.0f));
    tvxfuzz::Check(d.flashRange != 0.0f || d.flashStart == 0.0f);
    tvxfuzz::Check(!d.HasTexture());
    const m3dCOLOR span = {d.colourMax.r - d.colourMin.r, d.colourMax.g - d.colourMin.g, d.colourMax.b - d.colourMin.b,
                           d.colourMax.a - d.colourMin.a};
    if (FlareFinite(d.colourMin) && FlareFinite(span)) {
        const m3dCOLOR low = d.ColourAt(0.0f);
        tvxfuzz::Check(low.r == d.colourMin.r && low.g == d.colourMin.g && low.b == d.colourMin.b &&
                       low.a == d.colourMin.a);
    }
}

void ReadRecord(const psSECTION& section)
{
    auto desc = std::make_unique<gsFLARE_DESC>();
    desc->Load(section);
    CheckDesc(*desc);
    desc->Load(section);
    CheckDesc(*desc);
    gsFLARE flare(std::move(desc));
    for (int32_t v = 0; v < gsFLARE_VIEWS; ++v)
        flare.View(v).flags |= gsFLARE_VIEW_IN_VIEW | gsFLARE_VIEW_VISIBLE;
    for (int i = 0; i < 4; ++i) {
        flare.UpdateTimers(0.05f);
        tvxfuzz::Check(!(flare.View(0).fadeTimer < 0.0f));
        const float range = flare.GetDesc().flashRange;
        tvxfuzz::Check(!(range > 1e-6f) || !(flare.GetFlashTime() > range));
    }
}

void ReadAnimProp(const psSECTION& params)
{
    objSCENE scene;
    objTEMPLATE* tpl = scene.AllocTemplate();
    objINSTANCE* named[3] = {};
    const char* names[3] = {"platform", "PLATFORM_2", "lamp_HangingBody"};
    for (int i = 0; i < 3; ++i) {
        m3dOBJECT* hook = m3dOBJECT::Create();
        hook->SetName("hook");
        named[i] = scene.CreateInstance(tpl, nullptr);
        named[i]->AdoptTree(hook);
        named[i]->SetName(names[i]);
    }
    objINSTANCE* carrier = scene.CreateInstance(tpl, nullptr);
    carrier->SetName("flare");
    carrier->SetParams(params);
    gsFLARE flare(std::make_unique<gsFLARE_DESC>());
    flare.InitFromObject(carrier);
    flare.ReadAnimProp(carrier);
    objINSTANCE* followed = flare.GetAttachment();
    tvxfuzz::Check(!followed || followed == named[0] || followed == named[1] || followed == named[2]);
    flare.Follow();
    flare.AttachTo(nullptr, nullptr, false);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        tvxfuzz::StartDataSystem();
        psLoaderCreate();
        osSetLogOutputHook(&Silent);
        osSetErrorOutputHook(&Silent);
        return true;
    }();
    (void)started;
    if (size < 1 || size > (1u << 16))
        return 0;
    const dsSTRING text(reinterpret_cast<const char*>(data + 1), int(size - 1));
    const psSECTION section = psLOADER::Get()->ParseText(text, "", "", "flare.ps");
    if (data[0] % 2 == 0)
        ReadRecord(section);
    else
        ReadAnimProp(section);
    return 0;
}
