/*
 * Turns a particle description read from a psSECTION into a DParticles object and applies it to
 * emitters. Load lays the keys it finds over the present values, then Finish derives the dependent
 * ones and ReadAttached collects the names of child emitters. Bind copies settings into one
 * emitter record and remembers it; LinkAttachedEmitters attaches children to that record, so it
 * must follow the Bind it belongs to. AcquireResources fetches the textures and resolves an alias,
 * which can change the frame grid and the shader tables, so it needs a description that is already
 * loaded.
 */
#include "engine/fx/part_desc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ds/ds_data.h"
#include "engine/fx/part_aliases.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/part_surface.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/fx/sfx_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"

namespace {

constexpr float kDescLifeGap = 0.01f;
constexpr float kDescTiny = 1e-6f;
constexpr const char* kDescPhysicsEmitter = "emitter_phys";
constexpr int kDescPlaneKeys = 3;
// The flag particle textures are asked for with (added to the texture's
// flag word).
constexpr uint32_t kDescTextureFlags = 0x4000000;

// The blend names of the renderer, in index order.
constexpr const char* kDescBlendNames[] = {"decal",       "dis_clr",   "blend",    "add",    "add_no_a",
                                           "mult",        "mul2x",     "mulalpha", "muladd", "addsmth",
                                           "blend_const", "blend_add", "black",    "invalid"};
constexpr int32_t kDescBlendDefault = 2;

// The position in this list is the value stored in dir, and Bind uses it as the index of its axis
// table, so both orders must stay the same: "y-" is 3 in each.
constexpr const char* kDescDirNames[] = {"x+", "x-", "y+", "y-", "z+", "z-"};

// A frame count from a reduced one: truncated, held to 1..partMAX_FRAMES
// (a hostile factor may make it anything).
int16_t DescFrameCount(float count)
{
    // The negated test makes a NaN give 1 as well. Otherwise 5 frames over a factor of 2 give 2.5,
    // which becomes 2. The limit comes before the cast, because converting a float beyond the
    // range of int16_t is undefined.
    if (!(count >= 1.0f))
        return 1;
    return int16_t(std::min(std::trunc(count), float(partMAX_FRAMES)));
}

// The numbers of an array value; false when it holds fewer than `group`
// numbers or any element is no number (the caller keeps what it had).
bool DescReadNumbers(const psARRAY& array, int group, std::vector<float>& out)
{
    if (array.IsNull() || array.Count() < group)
        return false;
    out.clear();
    for (int i = 0; i < array.Count(); ++i) {
        float value = 0.0f;
        // A failure here leaves out partly filled, so callers use it only after true. Numbers that
        // do not complete a group are still returned and the callers drop them: 7 numbers read as
        // pairs give 3 keys.
        if (!array.Get(i).GetFloat(value, 0))
            return false;
        out.push_back(value);
    }
    return true;
}

void DescSetFlag(const psSECTION& section, const char* key, uint32_t& word, uint32_t bit)
{
    int value = 0;
    // There are three outcomes: the bit is set, cleared or, when the key gives no value, left as
    // it was. The last one lets Load run over defaults without resetting them.
    if (section.GetBool(key, value))
        word = value ? (word | bit) : (word & ~bit);
}

void DescReadBool(const psSECTION& section, const char* key, bool& field)
{
    int value = 0;
    if (section.GetBool(key, value))
        field = value != 0;
}

void DescReadVector(const psSECTION& section, const char* key, m3dV& field)
{
    field = section.GetVectorDef(key, field);
}

void DescReadString(const psSECTION& section, const char* key, dsSTRING& field)
{
    field = section.GetStringDef(key, field);
}

void DescReadShort(const psSECTION& section, const char* key, int16_t& field)
{
    field = int16_t(section.GetIntDef(key, field));
}

// The colour of a value read as the engine reads colours; a key that holds
// none leaves the four floats as they are.
void DescReadColor(const psSECTION& section, const char* key, float out[4])
{
    const m3dCOLOR color = section.GetVector4Def(key, m3dCOLOR{out[0], out[1], out[2], out[3]});
    out[0] = color.r;
    out[1] = color.g;
    out[2] = color.b;
    out[3] = color.a;
}

int16_t DescParseDir(const dsSTRING& text, int16_t current)
{
    // The match is exact, case included; an empty or unknown text keeps the current direction.
    for (int16_t i = 0; i < int16_t(sizeof kDescDirNames / sizeof kDescDirNames[0]); ++i)
        if (std::strcmp(text.CStr(), kDescDirNames[i]) == 0)
            return i;
    return current;
}

int32_t DescParseBlend(const dsSTRING& text, int32_t current)
{
    if (text.IsEmpty())
        return current;
    // An unknown name does not keep the current type as an empty one does: it falls back to index
    // 2, "blend".
    for (int32_t i = 0; i < int32_t(sizeof kDescBlendNames / sizeof kDescBlendNames[0]); ++i)
        if (dsStrCompareNoCase(text.CStr(), kDescBlendNames[i]) == 0)
            return i;
    return kDescBlendDefault;
}

template <class SPLINE>
std::unique_ptr<SPLINE> DescCloneSpline(const SPLINE* spline)
{
    // The copy belongs to the caller, so two values do not share one curve and scaling one leaves
    // the other alone. A null curve gives null.
    return spline ? std::unique_ptr<SPLINE>(static_cast<SPLINE*>(spline->Clone())) : nullptr;
}

}   // namespace

// --- triples ----------------------------------------------------------------------------

void partVALUE::Assign(const partVALUE& other)
{
    value = other.value;
    disp = other.disp;
    spline = other.CloneCurve();
    // A curve with one key is a constant, so its key replaces value and the curve is dropped:
    // value 2 with a single key of 5 becomes value 5 without a curve. Only the copy is reduced in
    // this way; the source keeps its curve.
    if (spline && spline->GetKeyCount() == 1) {
        spline->GetKeyValue(0, &value);
        spline.reset();
    }
}

void partVALUE::Scale(float factor)
{
    // The curve is scaled along with the two numbers so that they stay in proportion: a factor of
    // 2 turns value 3, disp 0.5 and the keys 1 and 4 into 6, 1, 2 and 8.
    value *= factor;
    disp *= factor;
    for (int i = 0; spline && i < spline->GetKeyCount(); ++i) {
        float key = 0.0f;
        spline->GetKeyValue(i, &key);
        key *= factor;
        spline->SetKeyValue(i, &key);
    }
}

std::unique_ptr<m3dSPL_LINEAR1D> partVALUE::CloneCurve() const { return DescCloneSpline(spline.get()); }

void partCOLOR_VALUE::Assign(const partCOLOR_VALUE& other)
{
    std::memcpy(value, other.value, sizeof value);
    std::memcpy(disp, other.disp, sizeof disp);
    spline = DescCloneSpline(other.spline.get());
}

void DParticles::ReadValue(partVALUE& value, const psSECTION& section, const char* key)
{
    const psSECTION sub = section.IsNull() ? psSECTION() : section.GetSectionDef(key);
    if (sub.IsNull())
        return;
    value.value = sub.GetFloatDef("value", value.value);
    value.disp = sub.GetFloatDef("disp", value.disp);
    std::vector<float> numbers;
    // Each pair of numbers becomes one raw key, so four numbers give two keys. A missing or
    // malformed array leaves the earlier curve in place, although value and disp have been taken
    // by then.
    if (!DescReadNumbers(sub.GetArray("spline"), 2, numbers))
        return;
    auto spline = std::make_unique<m3dSPL_LINEAR1D>();
    const int keys = int(numbers.size()) / 2;
    spline->SetKeyCount(keys);
    for (int i = 0; i < keys; ++i) {
        const float key[2] = {numbers[size_t(2 * i)], numbers[size_t(2 * i + 1)]};
        spline->SetKeyRaw(i, key);
    }
    value.spline = std::move(spline);
}

void DParticles::ReadColorValue(partCOLOR_VALUE& value, const psSECTION& section, const char* key)
{
    const psSECTION sub = section.IsNull() ? psSECTION() : section.GetSectionDef(key);
    if (sub.IsNull())
        return;
    DescReadColor(sub, "value", value.value);
    DescReadColor(sub, "disp", value.disp);
    std::vector<float> numbers;
    if (!DescReadNumbers(sub.GetArray("spline"), 5, numbers))
        return;
    auto spline = std::make_unique<m3dSPL_COLOR>();
    const int keys = int(numbers.size()) / 5;
    spline->SetKeyCount(keys);
    for (int i = 0; i < keys; ++i) {
        // Example: the group 0.5, 1, 0.2, 0.3, 0.4 is stored as 0.5, 0.2, 0.3, 0.4, 1, so the
        // second number of the record moves to the end.
        const float* group = &numbers[size_t(5 * i)];
        // Time, then the first to third components and the fourth.
        const float stored[5] = {group[0], group[2], group[3], group[4], group[1]};
        spline->SetKeyRaw(i, stored);
    }
    value.spline = std::move(spline);
}

int32_t DParticles::ParseEmitterType(const dsSTRING& text, int32_t current)
{
    // A missing type and an unknown one differ: the first keeps the current shape, the second
    // gives partSHAPE_NONE.
    if (text.IsEmpty())
        return current;
    if (dsStrCompareNoCase(text.CStr(), "directional") == 0)
        return partSHAPE_DIRECTIONAL;
    if (dsStrCompareNoCase(text.CStr(), "surface") == 0)
        return partSHAPE_SURFACE;
    if (dsStrCompareNoCase(text.CStr(), "point") == 0)
        return partSHAPE_POINT;
    return partSHAPE_NONE;
}

// --- the description --------------------------------------------------------------------

DParticles::DParticles()
{
    degFar.radStart = 20.0f;
    degFar.radEnd = 40.0f;
    degFar.scaleIntensity = 0.3f;
    // Without a "light1" colour the emitter carries no light of its own.
    for (float& channel : lightColor.value)
        channel = 0.0f;
}

DParticles::~DParticles() { ReleaseResources(); }

void DParticles::Load(const psSECTION& section)
{
    if (section.IsNull())
        return;
    name = dsSTRID(section.GetName());
    nameParent = section.GetStrIdDef("nameParent", nameParent);
    scale = section.GetFloatDef("scale", scale);

    const psSECTION emission = section.GetSectionDef("emission");
    if (!emission.IsNull()) {
        maxParticles = emission.GetIntDef("maxParticles", maxParticles);
        angleEmission = emission.GetFloatDef("angleEmission", angleEmission);
        noiseFreq = emission.GetFloatDef("noiseFreq", noiseFreq);
        DescSetFlag(emission, "isDetermIntensity", flags, partDESC_DETERM_INTENSITY);
        DescSetFlag(emission, "isNoPhysOnStart", flags, partDESC_NO_PHYS_ON_START);
        DescSetFlag(emission, "isInterpolatePos", flags, partDESC_INTERPOLATE_POS);
        DescSetFlag(emission, "isInterpolateSpeed", flags, partDESC_INTERPOLATE_SPEED);
        DescSetFlag(emission, "isCycledIntensity", flags2, 1u);
        DescSetFlag(emission, "isCalcSpeed", flags, partDESC_CALC_SPEED);
        initialOffset = emission.GetFloatDef("initialOffset", initialOffset);
        // flags3 is kept as a single byte while DescSetFlag takes a 32-bit word by reference,
        // hence the detour through a copy.
        uint32_t flip = flags3;
        DescSetFlag(emission, "isRandomParticleFlip", flip, 1u);
        flags3 = uint8_t(flip);
        zOffset = emission.GetFloatDef("zOffset", zOffset);
        ReadValue(speedNorm, emission, "speedNorm");
        ReadValue(speedTang, emission, "speedTang");
        ReadValue(intensity, emission, "intensity");
        ReadValue(numPartsToEmit, emission, "numPartsToEmit");
        emitDelay = emission.GetFloatDef("emitDelay", emitDelay);
    }

    const psSECTION colorParams = section.GetSectionDef("colorParams");
    if (!colorParams.IsNull()) {
        blendType = DescParseBlend(colorParams.GetStringDef("blendType", dsSTRING()), blendType);
        DescSetFlag(colorParams, "isNoColorize", flags, partDESC_NO_COLORIZE);
        DescSetFlag(colorParams, "isUseDistortion", flags, partDESC_USE_DISTORTION);
        DescSetFlag(colorParams, "isAlphaKill", flags, partDESC_ALPHA_KILL);
        ReadColorValue(color, colorParams, "color");
        ReadValue(colorIntensity, colorParams, "colorIntensity");
        // Unlike the flags set through DescSetFlag, this one is cleared when colorParams lacks the
        // key, because the default passed is 0.
        flags = colorParams.GetBoolDef("adaptiveIntensity", 0) ? (flags | partDESC_ADAPTIVE_INTENSITY)
                                                               : (flags & ~partDESC_ADAPTIVE_INTENSITY);
        referenceLuminance = colorParams.GetFloatDef("referenceLuminance", referenceLuminance);
        ReadValue(alpha, colorParams, "alpha");
        ReadValue(bloom, colorParams, "bloom");
        ReadValue(alphaClip, colorParams, "alphaClip");
    }

    const psSECTION area = section.GetSectionDef("areaEmission");
    if (!area.IsNull()) {
        DescSetFlag(area, "isAreaEmission", flags, partDESC_AREA_EMISSION);
        DescSetFlag(area, "isUnitAreaEmission", flags, partDESC_UNIT_AREA_EMISSION);
        ReadValue(areaEmission, area, "areaEmission");
    }

    const psSECTION useScaleCS = section.GetSectionDef("useScaleCS");
    if (!useScaleCS.IsNull()) {
        DescSetFlag(useScaleCS, "isUseScaleCS", flags, partDESC_USE_SCALE_CS);
        DescReadVector(useScaleCS, "scaleCS", scaleCS);
    }

    const psSECTION textureSection = section.GetSectionDef("texture");
    if (!textureSection.IsNull()) {
        DescReadString(textureSection, "nameTex", nameTex);
        const psSECTION animation = textureSection.GetSectionDef("animation");
        if (!animation.IsNull()) {
            DescSetFlag(animation, "isAnimTexFrameCycle", flags, partDESC_ANIM_TEX_FRAME_CYCLE);
            DescReadShort(animation, "nFrameX", nFrameX);
            DescReadShort(animation, "nFrameY", nFrameY);
            DescReadShort(animation, "nFrameMax", nFrameMax);
            speedFrame = animation.GetFloatDef("speedFrame", speedFrame);
            ReadValue(frameOffset, animation, "frameOffset");
        }
        DescReadString(textureSection, "namePalette", namePalette);
    }

    const psSECTION particleParams = section.GetSectionDef("particleParams");
    if (!particleParams.IsNull()) {
        ReadValue(timeLife, particleParams, "time_life");
        // maxTimeLifePart is a fallback, read only when time_life leaves a zero life. It is copied
        // into timeLife, so Finish works from the same field in both cases.
        if (timeLife.IsZero()) {
            maxTimeLifePart = particleParams.GetFloatDef("maxTimeLifePart", maxTimeLifePart);
            timeLife.value = maxTimeLifePart;
        }
        ReadValue(size, particleParams, "size");
        DescSetFlag(particleParams, "isUseSizeScale", flags, partDESC_USE_SIZE_SCALE);
        ratioXY = particleParams.GetFloatDef("ratioXY", ratioXY);
        DescSetFlag(particleParams, "isRatioDependOnVelocity", flags, partDESC_RATIO_DEPEND_ON_VELOCITY);
        depth = particleParams.GetFloatDef("depth", depth);
        frictionRot = particleParams.GetFloatDef("frictionRot", frictionRot);
        ReadValue(speedInherit, particleParams, "speedInherit");
        ReadValue(angleRot, particleParams, "angleRot");
        ReadValue(speedRot, particleParams, "speedRot");
        DescSetFlag(particleParams, "isAnimTexAlignSpeed", flags, partDESC_ANIM_TEX_ALIGN_SPEED);
        DescSetFlag(particleParams, "isNoOrientToCam", flags, partDESC_NO_ORIENT_TO_CAM);
        DescSetFlag(particleParams, "isUseSourceSize", flags, partDESC_USE_SOURCE_SIZE);
        DescSetFlag(particleParams, "isUpdatePartDir", flags, partDESC_UPDATE_PART_DIR);
    }

    const psSECTION optimization = section.GetSectionDef("optimization");
    if (!optimization.IsNull()) {
        optimization.GetInt("maxTotalNoStart", maxTotalNoStart);
        probability = optimization.GetFloatDef("probability", probability);
        DescSetFlag(optimization, "isUseInstVisibility", flags, partDESC_USE_INST_VISIBILITY);
        filterInd = optimization.GetIntDef("filterInd", filterInd);
        sfxReadDegradation(optimization, "degNear", degNear);
        sfxReadDegradation(optimization, "degFar", degFar);
    }

    const psSECTION light = section.GetSectionDef("light");
    if (!light.IsNull()) {
        DescSetFlag(light, "useDynamic", flags, partDESC_USE_DYNAMIC_LIGHT);
        const psSECTION light1 = light.GetSectionDef("light1");
        if (!light1.IsNull()) {
            light1.GetVector("pos", lightPos);
            ReadColorValue(lightColor, light1, "color");
            ReadValue(lightRadius, light1, "radius");
            DescReadBool(light1, "isCycled", lightIsCycled);
        }
    }

    const psSECTION physics = section.GetSectionDef("physics");
    if (!physics.IsNull()) {
        DescReadVector(physics, "gravity", gravity);
        gravityMagnitude = physics.GetFloatDef("gravityMagnitude", gravityMagnitude);
        std::vector<float> numbers;
        if (DescReadNumbers(physics.GetArray("gravityMagnitudeSpline"), 2, numbers)) {
            auto* spline = new dsREF_OBJECT<m3dSPL_LINEAR1D>();
            const int keys = int(numbers.size()) / 2;
            spline->SetKeyCount(keys);
            for (int i = 0; i < keys; ++i) {
                const float key[2] = {numbers[size_t(2 * i)], numbers[size_t(2 * i + 1)]};
                spline->SetKeyRaw(i, key);
            }
            gravityMagnitudeSpline = spline;
        }
        friction = physics.GetFloatDef("friction", friction);
        ReadCollision(physics);
    }

    const dsSTRING parentDesc = section.GetStringDef("parentDesc", dsSTRING());
    // An absent parentDesc keeps the earlier setting, while a text other than "emitter_phys" turns
    // it off. SetupCollision reads the result to mark an emitter as colliding even without planes.
    if (!parentDesc.IsEmpty())
        isEmitterPhys = std::strcmp(parentDesc.CStr(), kDescPhysicsEmitter) == 0;
    DescSetFlag(section, "isVisible", flags, partDESC_VISIBLE);
    DescSetFlag(section, "isShowBBox", flags, partDESC_SHOW_BBOX);
    dir = DescParseDir(section.GetStringDef("dir", dsSTRING()), dir);
    type = ParseEmitterType(section.GetStringDef("type", dsSTRING()), type);
    DescSetFlag(section, "isStartable", flags, partDESC_STARTABLE);
    DescSetFlag(section, "isEmitByNormal", flags, partDESC_EMIT_BY_NORMAL);
    DescSetFlag(section, "isUseCS", flags, partDESC_USE_CS);
    DescSetFlag(section, "isUpdatePos", flags, partDESC_UPDATE_POS);
    DescSetFlag(section, "isUpdateDir", flags, partDESC_UPDATE_DIR);
    DescSetFlag(section, "isUseObjCenter", flags, partDESC_USE_OBJ_CENTER);
    DescSetFlag(section, "isUsePVS", flags, partDESC_USE_PVS);
    DescReadString(section, "cdtScorchName", cdtScorchName);

    // Finish uses the type, frame, size and life values read above, so it must come after all of
    // them. The attached names play no part in it and can follow.
    Finish();
    ReadAttached(section);
}

void DParticles::ReadCollision(const psSECTION& physics)
{
    const psSECTION cdt = physics.GetSectionDef("CDT");
    if (cdt.IsNull())
        return;
    cdtRadius = cdt.GetFloatDef("radius", cdtRadius);
    cdtResilience = cdt.GetFloatDef("resilience", cdtResilience);
    cdtFriction = cdt.GetFloatDef("friction", cdtFriction);
    cdtFrequency = cdt.GetFloatDef("frequency", cdtFrequency);
    maxNCdt = cdt.GetIntDef("maxNCdt", maxNCdt);
    DescReadBool(cdt, "useFindFloor", useFindFloor);
    DescReadBool(cdt, "useFindCeil", useFindCeil);
    radTest = cdt.GetFloatDef("radTest", radTest);
    distTest = cdt.GetFloatDef("distTest", distTest);
    DescReadBool(cdt, "placeOnFloor", placeOnFloor);
    DescReadBool(cdt, "placeOnCeil", placeOnCeil);
    DescReadBool(cdt, "killOnCDT", killOnCDT);
    // Emptied only once a CDT section is found, so loading a section without one keeps the planes.
    // The keys plane1 to plane3 are tried, and an empty one leaves no gap: plane1 and plane3 alone
    // give two entries.
    planes.clear();
    for (int n = 1; n <= kDescPlaneKeys; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "plane%d", n);
        const dsSTRING plane = cdt.GetStringDef(key, dsSTRING());
        if (!plane.IsEmpty())
            planes.push_back(plane);
    }
}

void DParticles::ReadAttached(const psSECTION& section)
{
    struct LIST {
        const char* path;
        std::vector<dsSTRING>* names;
        std::vector<int32_t>* parts;
    };
    const LIST lists[] = {{"AttachedEmitter.GenOnCDT", &genOnCDTNames, &genOnCDTParts},
                          {"AttachedEmitter.GenOnFly", &genOnFlyNames, nullptr},
                          {"AttachedEmitter.GenOnDie", &genOnDieNames, &genOnDieParts},
                          {"AttachedEmitter.Constraint", &constraintNames, nullptr}};
    for (const LIST& list : lists) {
        const psSECTION sub = section.GetSectionDef(list.path);
        if (sub.IsNull())
            continue;
        auto readEntry = [&list](const psSECTION& entry) {
            const dsSTRING entryName = entry.GetStringDef("name", dsSTRING());
            if (entryName.IsEmpty())
                return;
            list.names->push_back(entryName);
            // Added in step with the names, so that entry j of both vectors belongs together; a
            // missing numParts is stored as 0 to keep them aligned.
            if (list.parts)
                list.parts->push_back(entry.GetIntDef("numParts", 0));
        };
        // The section can be an entry itself, hold entries as sub-sections, or both. With a name
        // of its own and two named sub-sections it adds three names; an entry without a name adds
        // neither a name nor a count.
        readEntry(sub);
        for (int i = 0; i < sub.Count(); ++i) {
            const psSECTION nested = psSECTION::FromData(sub.GetValueAt(i));
            if (!nested.IsNull())
                readEntry(nested);
        }
    }
    // Too many names drop a list entirely instead of cutting it short. Collision and death names
    // share one limit, so together they can exceed it though each list alone would fit, and then
    // both go, along with their counts.
    if (genOnFlyNames.size() > size_t(partMAX_CHILDREN))
        genOnFlyNames.clear();
    if (genOnCDTNames.size() + genOnDieNames.size() > size_t(partMAX_CHILDREN)) {
        genOnCDTNames.clear();
        genOnCDTParts.clear();
        genOnDieNames.clear();
        genOnDieParts.clear();
    }
}

void DParticles::Finish()
{
    // Zero counts are replaced before the multiplication, or the derived total would be 0. The
    // product is formed in 32 bits and limited before the cast: 300 by 300 is 90000, more than an
    // int16_t holds.
    if (nFrameX == 0)
        nFrameX = 1;
    if (nFrameY == 0)
        nFrameY = 1;
    if (nFrameMax == 0)
        nFrameMax = int16_t(std::min(int32_t(nFrameX) * int32_t(nFrameY), int32_t(partMAX_FRAMES)));
    if (nFrameMax > partMAX_FRAMES)
        nFrameMax = partMAX_FRAMES;
    // The flag follows speedFrame alone and is worked out anew on each load. A negative speed
    // animates too; only speeds closer to 0 than 1e-6 count as standing still.
    flags =
        std::fabs(speedFrame) >= kDescTiny ? (flags | partDESC_FRAME_ANIMATION) : (flags & ~partDESC_FRAME_ANIMATION);
    if (ratioXY >= partMAX_RATIO_XY)
        ratioXY = partMAX_RATIO_XY;
    else if (ratioXY <= 0.0f)
        ratioXY = 0.0f;
    // A surface emitter gets area emission whatever isAreaEmission said, which is why the type
    // must be parsed before this step.
    if (type == partSHAPE_SURFACE)
        flags |= partDESC_AREA_EMISSION;
    // Keeps value minus disp above zero where it can: value 2 with disp 2 would reach 0, so disp
    // becomes 1.99 and the shortest life 0.01. For a value below 0.01 the spread becomes 0.
    if (timeLife.value - timeLife.disp <= kDescTiny)
        timeLife.disp = std::max(timeLife.value - kDescLifeGap, 0.0f);
    // An upper bound for the size. The spread may be negative, hence fabs: 2 with -0.5 gives 2.5.
    // With a curve the bound is its largest key instead, at least 0, and neither value nor disp
    // takes part.
    maxSize = size.value + std::fabs(size.disp);
    if (size.spline) {
        maxSize = 0.0f;
        for (int i = 0; i < size.spline->GetKeyCount(); ++i) {
            float key = 0.0f;
            size.spline->GetKeyValue(i, &key);
            maxSize = std::max(maxSize, key);
        }
    }
    // Comes last so that the tables are built after the corrections above.
    BuildShaderTables();
}

// --- binding ----------------------------------------------------------------------------

void DParticles::Bind(partEMITTER* record, m3dOBJECT* object)
{
    if (!record || !object)
        return;
    record->desc = this;
    // Binding another record replaces this one, so the children of a record have to be linked
    // before the next Bind.
    lastBound = record;
    const int slot = record->GetSlotIndex();
    sfxEMITTER_TABLE& table = sfxGetEmitterTable();
    if (slot >= 0 && owner)
        table.SetRenderPassId(slot, owner->renderPassId);

    m3dOBJECT* node = nullptr;
    // Only one search by name is tried: a startable description with a parent name looks for that
    // parent, the others for the instance's name. When the chosen search finds nothing the object
    // itself is used, so node is not null below.
    if ((flags & partDESC_STARTABLE) && !nameParent.IsEmpty())
        node = m3dOBJECT::FindByPrefix(object, nameParent.GetStr(), int32_t(std::strlen(nameParent.GetStr())));
    else if (object->instance && !object->instance->GetName().IsEmpty())
        node = m3dOBJECT::FindByPrefix(object, object->instance->GetName().CStr(),
                                       int32_t(object->instance->GetName().Length()));
    if (!node)
        node = object;
    record->name = name;
    record->attachment = node;
    record->localFrame = node;
    record->ComputeColorScale();
    record->rate = intensity.value;
    record->rateSpread = intensity.disp;
    // The record gets a curve of its own, so a change to it does not reach the description or
    // other records bound to it.
    record->rateCurve = intensity.CloneCurve();
    // Distortion is tested first and wins when both flags are set.
    if (slot >= 0)
        table.SetRenderKind(slot, (flags & partDESC_USE_DISTORTION) ? partRENDER_DISTORTION
                                  : (flags & partDESC_ALPHA_KILL)   ? partRENDER_ALPHA_KILL
                                                                    : partRENDER_COMMON);
    // The dynamic light: made for a description that asks for one, dropped
    // (out of both views' light sets first) for one that does not.
    if (flags & partDESC_USE_DYNAMIC_LIGHT) {
        if (!record->lightRecord)
            record->lightRecord = std::make_unique<partLIGHT_RECORD>();
    } else if (record->lightRecord) {
        partRemoveFromLightSets(record);
        record->lightRecord.reset();
    }
    record->gravityDir = gravity;
    record->drag = friction;
    if (type == partSHAPE_DIRECTIONAL) {
        static const m3dV kAxes[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        // A dir outside 0 to 5 falls back to z+, which keeps the table index in range.
        const int axisIndex = dir >= 0 && dir < 6 ? int(dir) : int(partDIR_Z_PLUS);
        m3dV axis = kAxes[axisIndex];
        if (!(flags & partDESC_USE_CS)) {
            node->GetWorldMatrix(nullptr, nullptr);
            const m3dMATR& world = node->GetWorld();
            // The directions come in pairs of plus and minus, so half the index is the matrix row
            // and an odd index flips the sign: 3, "y-", takes row 1 with -1. The result is the
            // node's axis in world space; with partDESC_USE_CS the plain unit axis is passed on
            // instead.
            const int row = axisIndex / 2;
            const float sign = (axisIndex % 2) ? -1.0f : 1.0f;
            axis = m3dV{world.m[row][0] * sign, world.m[row][1] * sign, world.m[row][2] * sign};
        }
        record->SetPlacement(nullptr, &axis, nullptr);
    }
    if (flags & partDESC_USE_SCALE_CS)
        record->SetEmitterMatrix(partIDENTITY);
    record->filterIndex = filterInd;
    // A draw block that the record already has is kept, and an invisible description does not take
    // it away.
    if ((flags & partDESC_VISIBLE) && !record->drawData)
        record->drawData = std::make_unique<partDRAW_DATA>();
    // Runs after the direction has been set, so a placement on a floor or ceiling is the last one
    // applied.
    SetupCollision(record, object);
    // Must follow the assignment of gravityDir, which would overwrite the result. Scale 2 turns a
    // gravity of (0, -9.8, 0) into (0, -19.6, 0) in the record, while the description keeps its
    // own. A scale within 1e-6 of 1 changes nothing.
    if (std::fabs(1.0f - scale) >= kDescTiny) {
        record->scale *= scale;
        record->gravityDir =
            m3dV{record->gravityDir.x * scale, record->gravityDir.y * scale, record->gravityDir.z * scale};
    }
}

void DParticles::SetupCollision(partEMITTER* record, m3dOBJECT* object) const
{
    int32_t count = 0;
    for (const dsSTRING& planeName : planes) {
        if (count >= partMAX_PLANES)
            break;
        m3dOBJECT* node = m3dOBJECT::FindByPrefix(object, planeName.CStr(), int32_t(planeName.Length()));
        // A node that is not found uses up no place: count rises only after SetPlane, which keeps
        // the planes at 0 to count - 1 without gaps.
        if (!node)
            continue;
        const m3dMATR& world = node->GetWorld();
        partPLANE plane;
        // Row 3 of the world matrix is the node's position and row 1 its y axis, so the plane
        // faces along the node's own up direction. A scaled node would give a longer or shorter
        // row, and partEMITTER::Collide measures distances along the normal, so it is normalized.
        plane.point = m3dV{world.m[3][0], world.m[3][1], world.m[3][2]};
        plane.normal = m3dV{world.m[1][0], world.m[1][1], world.m[1][2]};
        plane.normal.NormalizeOrUp();
        record->SetPlane(count, plane, count + 1);
        ++count;
    }
    // The floor, then the ceiling, while a plane is free: added as a plane
    // when asked to, else the emitter is moved onto it facing away from it.
    const auto surface = [&](bool usePlane, bool place, bool (*find)(m3dOBJECT&, float, float, partPLANE&),
                             const m3dV& facing) {
        if (!(usePlane || place) || count >= partMAX_PLANES)
            return;
        partPLANE plane;
        if (!find(*object, radTest, distTest, plane))
            return;
        if (usePlane) {
            record->SetPlane(count, plane, count + 1);
            ++count;
        } else {
            record->SetPlacement(&plane.point, &facing, nullptr);
        }
    };
    surface(useFindFloor, placeOnFloor, partFindFloor, m3dV{0.0f, 1.0f, 0.0f});
    surface(useFindCeil, placeOnCeil, partFindCeiling, m3dV{0.0f, -1.0f, 0.0f});
    // The kill flag is tied to having at least one plane. A physics emitter without planes gets
    // just the collision flag, from the test below.
    if (count > 0) {
        record->flags2 |= partFLAG2_COLLIDES;
        if (killOnCDT)
            record->flags2 |= partFLAG2_KILL_ON_CDT;
    }
    if (isEmitterPhys)
        record->flags2 |= partFLAG2_COLLIDES;
}

int32_t DParticles::LinkAttachedEmitters(const std::vector<partEMITTER*>& records)
{
    // Without an earlier Bind there is no record to attach to, so nothing is linked.
    if (!lastBound)
        return 0;
    int32_t links = 0;
    auto named = [](const partEMITTER* record, const dsSTRING& name) {
        // The comparison respects case, unlike the one for aliases, and a record without a name
        // matches nothing.
        return record && !record->name.IsEmpty() && std::strcmp(record->name.GetStr(), name.CStr()) == 0;
    };
    auto linkAll = [&](const std::vector<dsSTRING>& names, const std::vector<int32_t>* parts, partCHILD_KIND kind) {
        // Each name is tried against every record, so a name borne by three records can give three
        // links. Only attachments that AttachChild accepts are counted. The index test passes 0
        // parts for a list that has no counts.
        for (size_t j = 0; j < names.size(); ++j)
            for (partEMITTER* record : records)
                if (named(record, names[j]) &&
                    lastBound->AttachChild(record, kind, parts && j < parts->size() ? (*parts)[j] : 0))
                    ++links;
    };
    linkAll(genOnCDTNames, &genOnCDTParts, partCHILD_COLLISION);
    linkAll(genOnDieNames, &genOnDieParts, partCHILD_DEATH);
    linkAll(genOnFlyNames, nullptr, partCHILD_FLIGHT);
    if (constraintNames.empty())
        return links;
    // Only the first constraint name is used, and only the first record that bears it: the loop
    // ends there even when the attachment is refused.
    for (partEMITTER* record : records)
        if (named(record, constraintNames[0])) {
            if (lastBound->AttachChild(record, partCHILD_LINKED, 0))
                ++links;
            break;
        }
    return links;
}

void DParticles::AcquireResources()
{
    // While a texture is held this does nothing, so fetching again needs ReleaseResources first,
    // as in OnTextureReloaded.
    if (texture || nameTex.IsEmpty())
        return;
    txmMANAGER* manager = txmGetManager();
    if (!manager)
        return;
    dsSTRING textureName = nameTex;
    partTEX_ALIAS alias;
    if (partGetTextureAlias(nameTex.CStr(), alias) && !alias.texName.IsEmpty()) {
        // The frame data is reduced only while texRect still covers the whole texture. Once an
        // alias has set a smaller rectangle, a later acquisition must not divide the same numbers
        // again. reduceMax acts as the switch: when it is 1, reduceX and reduceY are not applied
        // either.
        const bool whole = texRect[0] == 0.0f && texRect[1] == 0.0f && texRect[2] == 1.0f && texRect[3] == 1.0f;
        if (whole && alias.reduceMax != 1.0f) {
            const float k = 1.0f / alias.reduceMax;
            // Example with reduceX 2, reduceY 2 and reduceMax 4: a grid of 8 by 8 with 64 frames
            // becomes 4 by 4 with 16, and a speedFrame of 32 becomes 8. The tables are rebuilt
            // afterwards because these inputs changed.
            nFrameX = DescFrameCount(float(nFrameX) / alias.reduceX);
            nFrameY = DescFrameCount(float(nFrameY) / alias.reduceY);
            nFrameMax = DescFrameCount(float(nFrameMax) * k);
            speedFrame *= k;
            frameOffset.value *= k;
            frameOffset.disp *= k;
            BuildShaderTables();
        }
        texRect[0] = alias.posU;
        texRect[1] = alias.posV;
        texRect[2] = alias.sizeU;
        texRect[3] = alias.sizeV;
        // Written straight into the slots, because the tables were last built before texRect took
        // the alias rectangle.
        shaderTables.slots[partBLOCK_RECT + 0] = alias.posU;
        shaderTables.slots[partBLOCK_RECT + 1] = alias.posV;
        shaderTables.slots[partBLOCK_RECT + 2] = alias.sizeU;
        shaderTables.slots[partBLOCK_RECT + 3] = alias.sizeV;
        // Only the request uses the atlas name. nameTex keeps the alias name, so a later
        // acquisition can look the alias up again.
        textureName = alias.texName;
    }
    // A missing texture leaves the reference empty: the emitter is not drawn.
    texture.Assign(manager->GetTexture(textureName.CStr(), kDescTextureFlags));
    paletteTexture.Assign(namePalette.IsEmpty() ? nullptr : manager->GetTexture(namePalette.CStr(), kDescTextureFlags));
    // The palette is read across its width and held at its edge downwards.
    if (paletteTexture)
        paletteTexture->SetAddressModes(0, 1);
}

void DParticles::ReleaseResources()
{
    texture.Release();
    paletteTexture.Release();
}

void DParticles::OnTextureReloaded(txmTEXTURE* reloaded)
{
    if (!reloaded)
        return;
    const char* reloadedName = reloaded->GetName().CStr();
    if (dsStrCompareNoCase(reloadedName, nameTex.CStr()) != 0 &&
        dsStrCompareNoCase(reloadedName, namePalette.CStr()) != 0)
        return;
    // The release has to come first, since AcquireResources returns at once while a texture is
    // held. Both textures are fetched again, whichever of the two names matched.
    ReleaseResources();
    AcquireResources();
}
