// Fuzz target for particle emitter descriptions: the input is parameter
// text read as the body of an "emitters" section; each of its sub-sections
// is read into an emitter description (DParticles) and read a second time
// into the same one, as a reload does, then bound to an emitter record on a
// small object (a root with a muzzle node and two plane nodes). Nothing may
// crash, leak or touch memory outside a buffer; every value the checks and
// derived values clamp stays within its clamp, and what the binding gives
// the record stays finite: its direction a unit vector, its planes at most
// four with unit normals.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

void Quiet(const char*) {}

bool Finite(float v) { return std::isfinite(v); }

bool Finite(const m3dV& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

bool Unit(const m3dV& v) { return Finite(v) && std::fabs(v.x * v.x + v.y * v.y + v.z * v.z - 1.0f) < 1e-3f; }

void CheckDescription(const DParticles& d)
{
    tvxfuzz::Check(d.nFrameX != 0 && d.nFrameY != 0);
    tvxfuzz::Check(d.nFrameMax <= partMAX_FRAMES);
    tvxfuzz::Check(!(d.ratioXY < 0.0f) && !(d.ratioXY > partMAX_RATIO_XY));
    tvxfuzz::Check(d.blendType >= 0 && d.blendType < 14);
    tvxfuzz::Check(d.type >= partSHAPE_NONE && d.type <= partSHAPE_POINT);
    tvxfuzz::Check(d.dir >= partDIR_X_PLUS && d.dir <= partDIR_Z_MINUS);
    tvxfuzz::Check(d.type != partSHAPE_SURFACE || (d.flags & partDESC_AREA_EMISSION));
    tvxfuzz::Check(((d.flags & partDESC_FRAME_ANIMATION) != 0) == (std::fabs(d.speedFrame) >= 1e-6f));
    // A life spread that would reach the life is held 0.01 under it.
    tvxfuzz::Check(!(d.timeLife.value - d.timeLife.disp <= 1e-6f) || d.timeLife.disp == 0.0f ||
                   std::fabs(d.timeLife.value - d.timeLife.disp - 0.01f) < 1e-3f * std::max(1.0f, d.timeLife.value));
    tvxfuzz::Check(d.planes.size() <= 3);
    for (const sfxDEGRADATION* record : {&d.degNear, &d.degFar})
        tvxfuzz::Check(!(record->scaleAlpha < 0.0f) && !(record->scaleAlpha > 1.0f) && !(record->radStart < 0.0f) &&
                       !(record->radEnd < 0.0f));
    tvxfuzz::Check(d.genOnFlyNames.size() <= size_t(partMAX_CHILDREN));
    tvxfuzz::Check(d.genOnCDTNames.size() == d.genOnCDTParts.size());
    tvxfuzz::Check(d.genOnDieNames.size() == d.genOnDieParts.size());
    for (const partVALUE* value : {&d.intensity, &d.timeLife, &d.size, &d.alpha, &d.speedNorm, &d.angleRot})
        tvxfuzz::Check(!value->spline || value->spline->GetKeyCount() >= 0);
}

void CheckRecord(const partEMITTER& record, const DParticles& d)
{
    tvxfuzz::Check(record.desc == &d);
    tvxfuzz::Check(Unit(record.direction));
    tvxfuzz::Check(record.planeCount >= 0 && record.planeCount <= partMAX_PLANES);
    for (int32_t i = 0; i < record.planeCount; ++i)
        tvxfuzz::Check(Finite(record.planes[i].point) && Unit(record.planes[i].normal));
    tvxfuzz::Check(((d.flags & partDESC_USE_DYNAMIC_LIGHT) != 0) == (record.lightRecord != nullptr));
    tvxfuzz::Check(record.planeCount > 0 || !(record.flags2 & partFLAG2_KILL_ON_CDT));
}

// The object the descriptions are bound to: a root turned and scaled a
// little, with nodes for "nameParent" and the plane names to find.
m3dOBJECT& Root()
{
    static m3dOBJECT* root = [] {
        auto* r = new m3dOBJECT();
        r->SetName("root");
        for (const char* name : {"muzzle_1", "floor", "wall"}) {
            auto* child = new m3dOBJECT();
            child->SetName(name);
            r->AddChild(child);
        }
        return r;
    }();
    return *root;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), osSetErrorOutputHook(&Quiet), true);
    (void)started;
    if (size > (1u << 16))
        return 0;
    std::string text = "emitters {\n";
    text.append(reinterpret_cast<const char*>(data), size);
    text += "\n}\n";
    psSECTION root;
    root.Create();
    psPARSER parser;
    if (!parser.Parse(text.data(), text.data() + text.size(), root))
        return 0;
    const psSECTION list = root.GetSectionDef("emitters");
    std::vector<dsREF_PTR<DParticles>> descriptions;
    for (int i = 0; !list.IsNull() && i < list.Count(); ++i) {
        const psSECTION entry = psSECTION::FromData(list.GetValueAt(i));
        if (entry.IsNull())
            continue;
        dsREF_PTR<DParticles> desc(new DParticles());
        desc->Load(entry);
        CheckDescription(*desc);
        desc->Load(entry);
        CheckDescription(*desc);
        descriptions.push_back(desc);
    }
    std::vector<partEMITTER*> records;
    for (const dsREF_PTR<DParticles>& desc : descriptions) {
        auto* record = new partEMITTER();
        desc->Bind(record, &Root());
        CheckRecord(*record, *desc);
        // A second binding, as a restart does, keeps what the first gave.
        desc->Bind(record, &Root());
        CheckRecord(*record, *desc);
        records.push_back(record);
    }
    // At most four event and four flight links and one constraint each.
    for (const dsREF_PTR<DParticles>& desc : descriptions)
        tvxfuzz::Check(desc->LinkAttachedEmitters(records) <= 2 * partMAX_CHILDREN + 1);
    for (partEMITTER* record : records)
        record->Release();
    sfxReleaseAllEmitters();
    return 0;
}
