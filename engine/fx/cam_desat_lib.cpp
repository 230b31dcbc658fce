/*
 * Turns a record's sections into presets made of key curves, held in one list, and hands a chosen
 * preset to the post-processing store slot by slot. ReadTint and ReadScalar build the curves that
 * DesatLibRead attaches to each preset. CameraDesaturation searches the same list, so it finds
 * nothing until a read has filled it. The last name sent is kept here, beside the store, and is
 * reported only while the store says the effect runs.
 */
#include "engine/fx/cam_desat_lib.h"

#include "engine/m3d/m3d_vector.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr float kDesatColorScale = 1.0f / 255.0f;

dsVECTOR<gsrPP_DESATURATION_PARAMS>& DesatLibrary()
{
    static dsVECTOR<gsrPP_DESATURATION_PARAMS> library;
    return library;
}

dsSTRING& ActiveName()
{
    static dsSTRING name;
    return name;
}

bool IsDesatNumber(const dsDATA& value)
{
    const psVALUE_KIND kind = psValueKind(value);
    return kind == PS_KIND_INT || kind == PS_KIND_FLOAT;
}

template <class SPLINE>
dsREF_COUNT_PTR<SPLINE> NewDesatCurve()
{
    return dsREF_COUNT_PTR<SPLINE>(new dsREF_OBJECT<SPLINE>());
}

dsREF_COUNT_PTR<m3dSPL_COLOR> ReadTint(const psSECTION& tint)
{
    dsREF_COUNT_PTR<m3dSPL_COLOR> curve = NewDesatCurve<m3dSPL_COLOR>();
    const psARRAY spline = tint.GetArray("spline");
    if (!spline.IsNull()) {
        const float duration = tint.GetFloatDef("duration", 1.0f);
        // The integer division drops an incomplete last key: 11 numbers make 2 keys and the 11th
        // is never read.
        const int keys = spline.Count() / 5;
        curve->SetKeyCount(keys);
        for (int k = 0; k < keys; ++k) {
            const int at = k * 5;
            // The file puts alpha before the colour, m3dCOLOR takes it last. With a duration of 2,
            // the key [0.5 255 128 0 0] lands at time 1 with red about 0.5, green and blue 0 and
            // alpha 1.
            const m3dCOLOR color = {
                spline.GetFloat(at + 2, 0.0f) * kDesatColorScale, spline.GetFloat(at + 3, 0.0f) * kDesatColorScale,
                spline.GetFloat(at + 4, 0.0f) * kDesatColorScale, spline.GetFloat(at + 1, 0.0f) * kDesatColorScale};
            curve->SetKey(k, spline.GetFloat(at, 0.0f) * duration, color);
        }
        return curve;
    }
    float rgba[4] = {255.0f, 255.0f, 255.0f, 0.0f};
    const psARRAY constant = tint.GetArray("constant");
    // All four elements are checked before one is copied, so a single bad element keeps the whole
    // default instead of mixing it with the file's numbers.
    bool usable = constant.Count() == 4;
    for (int i = 0; usable && i < 4; ++i)
        usable = IsDesatNumber(constant.Get(i));
    for (int i = 0; usable && i < 4; ++i)
        rgba[i] = constant.GetFloat(i, 0.0f);
    curve->SetKeyCount(1);
    curve->SetKey(0, 0.0f,
                  m3dCOLOR{rgba[0] * kDesatColorScale, rgba[1] * kDesatColorScale, rgba[2] * kDesatColorScale,
                           rgba[3] * kDesatColorScale});
    return curve;
}

dsREF_COUNT_PTR<m3dSPL_LINEAR1D> ReadScalar(const psSECTION& section)
{
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> curve = NewDesatCurve<m3dSPL_LINEAR1D>();
    const psARRAY spline = section.GetArray("spline");
    if (!spline.IsNull()) {
        const int keys = spline.Count() / 2;
        curve->SetKeyCount(keys);
        // Unlike the tint's keys, these are stored as written: no duration stretches the times and
        // no scale is applied to the values.
        for (int k = 0; k < keys; ++k)
            curve->SetKey(k, spline.GetFloat(k * 2, 0.0f), spline.GetFloat(k * 2 + 1, 0.0f));
        return curve;
    }
    curve->SetKeyCount(1);
    curve->SetKey(0, 0.0f, section.GetFloatDef("constant", 1.0f));
    return curve;
}

}   // namespace

void DesatLibRead(const psSECTION& record)
{
    dsVECTOR<gsrPP_DESATURATION_PARAMS>& library = DesatLibrary();
    library.Clear();
    const psSECTION presets = record.GetSectionDef("effect_desat_lib");
    for (int i = 0; i < presets.Count(); ++i) {
        const psSECTION item = psSECTION::FromData(presets.GetValueAt(i));
        gsrPP_DESATURATION_PARAMS preset;
        preset.name = presets.GetKeyName(i);
        if (const psSECTION tint = item.GetSectionDef("tint"); !tint.IsNull())
            preset.tint = ReadTint(tint);
        if (const psSECTION intensity = item.GetSectionDef("tintIntensity"); !intensity.IsNull())
            preset.tintIntensity = ReadScalar(intensity);
        if (const psSECTION factor = item.GetSectionDef("factor"); !factor.IsNull())
            preset.factor = ReadScalar(factor);
        // Presets with equal names are all kept; the lookup in CameraDesaturation stops at the
        // first.
        library.Push(preset);
    }
}

void DesatLibLoad()
{
    if (psLOADER* loader = psLOADER::Get())
        DesatLibRead(loader->LoadPakRecord("effect_desat_lib", "", ""));
}

const dsVECTOR<gsrPP_DESATURATION_PARAMS>& DesatLibPresets() { return DesatLibrary(); }

void CameraDesaturation(const char* name, int32_t camIdx)
{
    if (!name || camIdx < -1 || camIdx >= gsrPOSTPROC::SLOT_COUNT)
        return;
    const dsSTRID id(name);
    for (const gsrPP_DESATURATION_PARAMS& preset : DesatLibrary()) {
        if (preset.name != id)
            continue;
        gsrPOSTPROC& store = gsrGetPostProc();
        for (int32_t slot = 0; slot < gsrPOSTPROC::SLOT_COUNT; ++slot)
            if (camIdx == -1 || camIdx == slot)
                store.SetEffect(slot, preset);
        // Recorded only after a match, and for a single slot too: with "a" sent to slot 0 and then
        // "b" to slot 1, the name is "b" while both run.
        ActiveName() = dsSTRING(name);
        return;
    }
}

void StopDesaturation(int32_t camIdx)
{
    gsrPOSTPROC& store = gsrGetPostProc();
    for (int32_t slot = 0; slot < gsrPOSTPROC::SLOT_COUNT; ++slot)
        if (camIdx == -1 || camIdx == slot)
            store.RequestStop(PP_DESATURATION, slot);
}

dsSTRING GetActiveDesaturationName()
{
    gsrPOSTPROC& store = gsrGetPostProc();
    // StopDesaturation leaves the stored name alone, so this test is what makes the answer empty;
    // one idle slot is enough.
    for (int32_t slot = 0; slot < gsrPOSTPROC::SLOT_COUNT; ++slot)
        if (!store.IsActive(PP_DESATURATION, slot))
            return dsSTRING();
    return ActiveName();
}
