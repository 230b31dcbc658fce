/*
 * Loads a decal description from a parsed configuration section and copies such descriptions,
 * including the curves they own. DeclareFields passes the current member values as defaults, so a
 * section overrides only the keys it contains and whatever was set or copied in earlier survives.
 * Curves go through ReadCurve when loading and CopyCurve when copying. The "default" key links one
 * description to another through the registry, and ListSources reports that same name to callers.
 */
#include "engine/fx/scr_base.h"

#include "engine/fx/scr_registry.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_mtl_layer.h"

namespace {

// The curves are held by unique_ptr, so copying needs a new object; a null curve stays null.
std::unique_ptr<m3dSPL_LINEAR1D> CopyCurve(const std::unique_ptr<m3dSPL_LINEAR1D>& curve)
{
    return curve ? std::make_unique<m3dSPL_LINEAR1D>(*curve) : nullptr;
}

}   // namespace

// Delegates to the assignment operator, so the member list is kept in one place.
scrBASE::scrBASE(const scrBASE& other) : dscDESC(other) { *this = other; }

// Members are copied by hand: a new field must be added here too, or both copying paths silently
// leave it out.
scrBASE& scrBASE::operator=(const scrBASE& other)
{
    if (this == &other)
        return *this;
    dscDESC::operator=(other);
    degradationStart = other.degradationStart;
    distanceLimit = other.distanceLimit;
    rotationValue = other.rotationValue;
    rotationDisp = other.rotationDisp;
    rotationValues = other.rotationValues;
    isApplyTransparentOnly = other.isApplyTransparentOnly;
    isFilterByMaterial = other.isFilterByMaterial;
    isFilterByDiscontinuity = other.isFilterByDiscontinuity;
    isFilterByNormal = other.isFilterByNormal;
    isApplyColorFromLM = other.isApplyColorFromLM;
    isKillGrass = other.isKillGrass;
    isApplyStaticOnly = other.isApplyStaticOnly;
    visibleAreaPart = other.visibleAreaPart;
    canBeOverlapped = other.canBeOverlapped;
    detailDensity = other.detailDensity;
    cloneOffset = other.cloneOffset;
    fadeCurve = CopyCurve(other.fadeCurve);
    animationCurve = CopyCurve(other.animationCurve);
    // Unlike the curves, this is not cloned; both objects refer to the same fallback description.
    fallback = other.fallback;
    nextLayer = other.nextLayer;
    isGlowing = other.isGlowing;
    materialId = other.materialId;
    sizeEntries = other.sizeEntries;
    classId = other.classId;
    textureNames = other.textureNames;
    blend = other.blend;
    radiusMin = other.radiusMin;
    radiusMax = other.radiusMax;
    radNoAround = other.radNoAround;
    parallaxOffset = other.parallaxOffset;
    return *this;
}

scrBASE::~scrBASE() = default;

// Reads a flat list of pairs, two floats per key. Integer division drops an odd trailing value, so
// 5 values give 2 keys, and fewer than 2 values give null.
std::unique_ptr<m3dSPL_LINEAR1D> scrBASE::ReadCurve(const psARRAY& values)
{
    const int keys = values.Count() / 2;
    if (keys <= 0)
        return nullptr;
    auto curve = std::make_unique<m3dSPL_LINEAR1D>();
    curve->SetKeyCount(keys);
    for (int i = 0; i < keys; ++i) {
        const float key[2] = {values.GetFloat(2 * i, 0.0f), values.GetFloat(2 * i + 1, 0.0f)};
        curve->SetKeyRaw(i, key);
    }
    return curve;
}

void scrBASE::ListSources(const psSECTION& section, dsVECTOR<dsSTRING>& names) const
{
    const dsSTRING name = section.GetStringDef("default", dsSTRING());
    if (!name.IsEmpty())
        names.Push(name);
}

void scrBASE::DeclareFields(const psSECTION& section, const char* /*context*/)
{
    classId = section.GetStrIdDef("classID", classId);
    dsSTRING blendName(vidMtlBlendName(blend));
    // The blend changes only when the key is present; the current value is also handed to the name
    // lookup as its second argument.
    if (section.GetString("blend", blendName))
        blend = uint8_t(vidMtlBlendFromName(blendName.CStr(), blend));
    cloneOffset = section.GetFloatDef("cloneOffset", cloneOffset);
    radiusMin = section.GetFloatDef("radiusMin", radiusMin);
    radiusMax = section.GetFloatDef("radiusMax", radiusMax);
    isGlowing = uint8_t(section.GetBoolDef("isGlowing", isGlowing) != 0);
    const psARRAY color = section.GetArray("decalColor");
    // An array that is present but holds fewer than two values clears the existing curve, while a
    // missing one keeps it.
    if (!color.IsNull())
        animationCurve = ReadCurve(color);

    radNoAround = section.GetFloatDef("radNoAround", radNoAround);
    parallaxOffset = section.GetFloatDef("parallaxOffset", parallaxOffset);
    distanceLimit = section.GetFloatDef("distOff", distanceLimit);
    isApplyTransparentOnly = section.GetBoolDef("isApplyTransparentOnly", isApplyTransparentOnly);
    isFilterByMaterial = section.GetBoolDef("isFilterByMaterial", isFilterByMaterial);
    isFilterByDiscontinuity = section.GetBoolDef("isFilterByDiscontinuity", isFilterByDiscontinuity);
    isFilterByNormal = section.GetBoolDef("isFilterByNormal", isFilterByNormal);
    isApplyColorFromLM = section.GetBoolDef("isApplyColorFromLM", isApplyColorFromLM);
    isKillGrass = section.GetBoolDef("isKillGrass", isKillGrass);
    isApplyStaticOnly = section.GetBoolDef("isApplyStaticOnly", isApplyStaticOnly);
    visibleAreaPart = section.GetFloatDef("visibleAreaPart", visibleAreaPart);
    canBeOverlapped = section.GetBoolDef("canBeOverlapped", canBeOverlapped);
    detailDensity = section.GetFloatDef("detailDensity", detailDensity);
    materialId = section.GetStrIdDef("mtlName", materialId);
    section.GetString("next", nextLayer);

    // The fallback is replaced only if the registry exists, the name is found and its prototype is
    // a scrBASE. A description naming itself is rejected, so it never becomes its own fallback.
    const dsSTRING fallbackName = section.GetStringDef("default", dsSTRING());
    if (!fallbackName.IsEmpty())
        if (scrSCORCH_MARKS* registry = scrGetRegistry())
            if (BRAND_ENTRY* entry = registry->FindDesc(fallbackName.CStr()))
                if (auto* type = dynamic_cast<scrBASE*>(entry->prototype.Get()); type && type != this)
                    fallback = type;

    const psSECTION sizes = section.GetSectionDef("create_data");
    if (!sizes.IsNull()) {
        // A present section replaces the whole size list instead of adding to it.
        sizeEntries.clear();
        for (int i = 0; i < sizes.Count(); ++i) {
            const psSECTION entry = psSECTION::FromData(sizes.GetValueAt(i));
            if (entry.IsNull())
                continue;
            scrSIZE_ENTRY size;
            size.weight = entry.GetFloatDef("weight", size.weight);
            entry.GetFloatRange("radRange", size.min, size.max);
            sizeEntries.push_back(size);
        }
        // The small starting value prevents division by zero when the list's weights are all zero.
        // Weights 1 and 3 are divided by 4.0001, giving about 0.25 and 0.75, so the total falls
        // just short of 1.
        float sum = 0.0001f;
        for (const scrSIZE_ENTRY& size : sizeEntries)
            sum += size.weight;
        for (scrSIZE_ENTRY& size : sizeEntries)
            size.weight /= sum;
    }

    const psSECTION degradation = section.GetSectionDef("degParams");
    if (!degradation.IsNull()) {
        degradationStart = degradation.GetFloatDef("start", degradationStart);
        // Runs after "distOff" and writes the same field, so "end" wins: distOff 40 with end 60
        // leaves 60. Without "end", the 40 remains.
        distanceLimit = degradation.GetFloatDef("end", distanceLimit);
    }

    const psSECTION rotation = section.GetSectionDef("rotAngle");
    if (!rotation.IsNull()) {
        rotationValue = rotation.GetFloatDef("value", rotationValue);
        rotationDisp = rotation.GetFloatDef("disp", rotationDisp);
        const psARRAY values = rotation.GetArray("values");
        if (!values.IsNull()) {
            rotationValues.clear();
            for (int i = 0; i < values.Count(); ++i)
                rotationValues.push_back(values.GetFloat(i, 0.0f));
        }
    }

    const psARRAY textures = section.GetArray("texture");
    if (!textures.IsNull()) {
        textureNames.clear();
        // An entry that yields no string is stored as the empty default, which keeps list indexes
        // aligned with the array.
        for (int i = 0; i < textures.Count(); ++i)
            textureNames.push_back(textures.GetString(i, dsSTRING()));
    }

    const psSECTION scale = section.GetSectionDef("scale");
    // A missing "scale" section produces a default psARRAY, relied on to test as null so that the
    // current fade curve is kept.
    const psARRAY fade = scale.IsNull() ? psARRAY() : scale.GetArray("spline");
    if (!fade.IsNull())
        fadeCurve = ReadCurve(fade);
}
