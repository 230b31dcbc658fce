// Fuzz target for end-effect sets and decal types: any input is the text of
// a parameter script, read whole as a dispatcher's "end_effect" set (every
// sub-section an object of the class its "type" names) and, section by
// section, as decal types derived under "scr_base" (a type's "default" may
// name another of them, or itself). Nothing may touch memory outside the
// input or leak; every object of the set answers for the kind it was read
// from and has its material table, every type's size weights are
// normalised, and a scorch request on a type draws a texture and a
// rotation the type offers.
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/actor/brand.h"
#include "engine/col/cdt_result.h"
#include "engine/fx/ee_base.h"
#include "engine/fx/ee_set.h"
#include "engine/fx/scr_registry.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

void Silent(const char*) {}

void CheckType(scrSCORCH_MARKS& registry, const char* name)
{
    const dsREF_PTR<scrBASE> type = registry.FindType(name);
    tvxfuzz::Check(type.Get() != nullptr);
    // Weights given as finite numbers of no sign are normalised below 1.
    bool plain = true;
    float sum = 0.0f;
    for (const scrSIZE_ENTRY& entry : type->sizeEntries) {
        plain = plain && std::isfinite(entry.weight) && entry.weight >= 0.0f;
        sum += entry.weight;
    }
    tvxfuzz::Check(!plain || sum <= 1.0f + 1e-5f);
    tvxfuzz::Check(!type->animationCurve || type->animationCurve->GetKeyCount() > 0);
    tvxfuzz::Check(!type->fadeCurve || type->fadeCurve->GetKeyCount() > 0);
    scrREQUEST request;
    request.typeName = dsSTRING(name);
    request.hit.Clear();
    request.hit.flags = cdtHIT | cdtKIND_FACE;
    scrREQUEST out;
    dsREF_PTR<scrBASE> used;
    if (!registry.Prepare(request, out, used))
        return;
    tvxfuzz::Check(out.textureIndex >= 0 && size_t(out.textureIndex) < type->textureNames.size());
    if (type->rotationValues.empty())
        return;
    bool listed = false;
    for (float value : type->rotationValues)
        listed = listed || value == out.rotation || std::isnan(value);
    tvxfuzz::Check(listed);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        tvxfuzz::StartDataSystem();
        psLoaderCreate();
        osSetLogOutputHook(&Silent);
        gsAddCamera();
        return true;
    }();
    (void)started;
    if (size > (1u << 16))
        return 0;
    const dsSTRING text(reinterpret_cast<const char*>(size ? data : nullptr), int(size));
    const psSECTION root = psLOADER::Get()->ParseText(text, "end_effect", "", "ee.ps");

    BRAND* endEffects = new BRAND("end_effects", true);
    tvxfuzz::Check(eeRegisterClasses(endEffects));
    {
        eeSET set;
        set.Read(root);
        for (int i = 0; i < root.Count(); ++i) {
            const eeBASE* object = set.Find(root.GetKeyName(i));
            if (!object)
                continue;
            tvxfuzz::Check(object->scorchMarks &&
                           object->scorchMarks->GetDefaultRule() < object->scorchMarks->GetRuleCount());
        }
    }
    delete endEffects;

    scrSCORCH_MARKS* registry = scrCreateRegistry();
    for (int i = 0; i < root.Count(); ++i) {
        const psSECTION section = psSECTION::FromData(root.GetValueAt(i));
        if (!section.IsNull())
            registry->DeriveDesc(root.GetKeyName(i).GetStr(), "scr_base", section);
    }
    for (int i = 0; i < root.Count(); ++i)
        if (registry->FindDesc(root.GetKeyName(i).GetStr()))
            CheckType(*registry, root.GetKeyName(i).GetStr());
    scrDeleteRegistry();
    return 0;
}
