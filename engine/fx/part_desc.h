// The particle emitter description DParticles: the shared, read-only
// description of one emitter type, loaded from one sub-section of a
// particle effect's "emitters" (it is named after that section), and bound
// to the emitter records that play it.
//
// Every key is read with the description's current value as its default,
// so a description copied from its parent's and read again changes only
// what its section sets. A triple (partVALUE) is {value, spread, curve}
// read from a sub-section of the key's name ("value", "disp", "spline" as
// time-value pairs); a colour triple (partCOLOR_VALUE) reads its value and
// spread as colours and its curve in groups of five (time, then the fourth,
// first, second and third components). A curve key that holds no numbers
// keeps the curve it had.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/fx/part_shader_block.h"
#include "engine/fx/sfx_degradation.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/video/txm_texture.h"

class m3dOBJECT;
class partEMITTER;
class psSECTION;
class sfxPART_DESC;

// {value, spread, curve}: without a curve the value is value plus a random
// number in [-disp, +disp); with one, the curve at the time its user gives.
struct partVALUE {
    float value = 0.0f;
    float disp = 0.0f;
    std::unique_ptr<m3dSPL_LINEAR1D> spline;

    partVALUE() = default;
    partVALUE(float v, float d) : value(v), disp(d) {}
    partVALUE(const partVALUE& other) { Assign(other); }
    partVALUE& operator=(const partVALUE& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    // Value, spread and a copy of the curve; a copied curve of one key
    // becomes that key's value.
    void Assign(const partVALUE& other);
    // Value, spread and every key value of the curve times factor.
    void Scale(float factor);
    bool IsZero() const { return value == 0.0f && disp == 0.0f && !spline; }
    std::unique_ptr<m3dSPL_LINEAR1D> CloneCurve() const;
};

struct partCOLOR_VALUE {
    float value[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    float disp[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::unique_ptr<m3dSPL_COLOR> spline;

    partCOLOR_VALUE() = default;
    partCOLOR_VALUE(const partCOLOR_VALUE& other) { Assign(other); }
    partCOLOR_VALUE& operator=(const partCOLOR_VALUE& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    void Assign(const partCOLOR_VALUE& other);
};

// Bits of DParticles::flags.
enum : uint32_t {
    partDESC_FRAME_ANIMATION = 1u << 0,   // derived: |speedFrame| >= 1e-6
    partDESC_ANIM_TEX_FRAME_CYCLE = 1u << 1,
    partDESC_AREA_EMISSION = 1u << 2,
    partDESC_UNIT_AREA_EMISSION = 1u << 3,
    partDESC_EMIT_BY_NORMAL = 1u << 4,
    partDESC_USE_CS = 1u << 5,
    partDESC_USE_SCALE_CS = 1u << 6,
    partDESC_NO_PHYS_ON_START = 1u << 7,
    partDESC_INTERPOLATE_POS = 1u << 8,
    partDESC_INTERPOLATE_SPEED = 1u << 9,
    partDESC_CALC_SPEED = 1u << 10,
    partDESC_UPDATE_POS = 1u << 11,
    partDESC_UPDATE_DIR = 1u << 12,
    partDESC_ANIM_TEX_ALIGN_SPEED = 1u << 13,
    partDESC_STARTABLE = 1u << 15,
    partDESC_USE_INST_VISIBILITY = 1u << 16,
    partDESC_DETERM_INTENSITY = 1u << 17,
    partDESC_USE_DISTORTION = 1u << 18,
    partDESC_NO_ORIENT_TO_CAM = 1u << 19,
    partDESC_NO_COLORIZE = 1u << 20,
    partDESC_VISIBLE = 1u << 21,
    partDESC_USE_SOURCE_SIZE = 1u << 22,
    partDESC_USE_OBJ_CENTER = 1u << 23,
    partDESC_ALPHA_KILL = 1u << 24,
    partDESC_SHOW_BBOX = 1u << 25,
    partDESC_USE_SIZE_SCALE = 1u << 26,
    partDESC_USE_PVS = 1u << 27,
    partDESC_ADAPTIVE_INTENSITY = 1u << 28,
    partDESC_USE_DYNAMIC_LIGHT = 1u << 29,
    partDESC_UPDATE_PART_DIR = 1u << 30,
    partDESC_RATIO_DEPEND_ON_VELOCITY = 1u << 31,
};

// Emitter shapes ("type") and axes ("dir").
enum : int32_t { partSHAPE_NONE = 0, partSHAPE_DIRECTIONAL = 1, partSHAPE_SURFACE = 2, partSHAPE_POINT = 3 };
enum : int16_t {
    partDIR_X_PLUS = 0,
    partDIR_X_MINUS,
    partDIR_Y_PLUS,
    partDIR_Y_MINUS,
    partDIR_Z_PLUS,
    partDIR_Z_MINUS
};

// Render kinds of an emitter table slot.
enum : uint8_t { partRENDER_COMMON = 0, partRENDER_DISTORTION = 1, partRENDER_ALPHA_KILL = 2 };

// Sizes and frame counts are held to these.
inline constexpr int16_t partMAX_FRAMES = 255;
inline constexpr float partMAX_RATIO_XY = 64.0f;

class DParticles : public dsREF_COUNT {
public:
    // Every default of the key table.
    DParticles();
    DParticles(const DParticles& other) = default;
    // Every field, curves cloned (the owner and the last bound record too).
    DParticles& operator=(const DParticles& other) = default;
    ~DParticles() override;

    // Names the description after the section, reads its keys (each with
    // the current value as default), applies the derived values and
    // appends its attached emitters. A null section reads nothing.
    void Load(const psSECTION& section);
    // The description's part of a record: its description, name,
    // attachment (the "nameParent" node when startable), rate, colour
    // scale, the slot's render pass id and kind, its dynamic light record
    // (made with "useDynamic", else dropped), drag, gravity, emission
    // direction, filter index, collision planes and scale. Nothing when
    // either is null.
    void Bind(partEMITTER* record, m3dOBJECT* object);
    // Attaches the records named by "AttachedEmitter" to the last record
    // bound: collision and death children, flight children (every record
    // of a listed name, in the records' order), and the first constraint
    // name's first match as the linked emitter. The links made (0 without a
    // bound record).
    int32_t LinkAttachedEmitters(const std::vector<partEMITTER*>& records);
    // The derived values (frame counts, ratio, life spread, largest size),
    // then the shader block.
    void Finish();
    // The shader block (part_shader_block.h) from the current values.
    void BuildShaderTables() { partBuildShaderBlock(*this, shaderTables); }
    // Gets the particle texture named by "nameTex" and the palette named by
    // "namePalette" from the texture manager (made when missing), holding a
    // use of each; nothing while a texture is held or "nameTex" is empty.
    // A "nameTex" that is a texture alias (part_aliases.h) names the
    // alias's atlas: the rectangle becomes the alias's, and while the
    // rectangle is still the whole texture an alias with a reduceMax other
    // than 1 divides the frame grid by reduceX and reduceY and the frame
    // count, frame speed and frame offset by reduceMax (then the shader
    // block is built again). A texture the manager cannot give stays empty
    // (the emitter is not drawn).
    void AcquireResources();
    // Gives both uses back and empties the references.
    void ReleaseResources();
    // A texture of either name was loaded again: both are got anew.
    void OnTextureReloaded(txmTEXTURE* texture);

    // "emitter_phys" as "parentDesc" marks a physics emitter.
    bool IsPhysicsEmitter() const { return isEmitterPhys; }

    // Readers of one triple; a missing sub-section changes nothing.
    static void ReadValue(partVALUE& value, const psSECTION& section, const char* key);
    static void ReadColorValue(partCOLOR_VALUE& value, const psSECTION& section, const char* key);
    // "directional" 1, "surface" 2, "point" 3 (any case); other text 0;
    // empty: `current`.
    static int32_t ParseEmitterType(const dsSTRING& text, int32_t current);

    uint32_t flags = partDESC_ANIM_TEX_FRAME_CYCLE | partDESC_STARTABLE | partDESC_VISIBLE | partDESC_UPDATE_PART_DIR;
    uint32_t flags2 = 0;   // bit 0: isCycledIntensity
    uint8_t flags3 = 0;    // bit 0: isRandomParticleFlip
    dsSTRID nameParent;
    dsSTRID name;
    float scale = 1.0f;
    int32_t blendType = 2;
    partVALUE intensity;
    partVALUE timeLife;
    partVALUE size;
    float maxSize = 0.0f;   // derived: the largest size a particle can have
    float ratioXY = 1.0f;
    float depth = 0.8f;
    partVALUE alpha{255.0f, 0.0f};
    partVALUE bloom;
    partVALUE alphaClip;
    partVALUE speedNorm;
    partVALUE speedTang;
    partVALUE speedInherit;
    partVALUE areaEmission;
    float angleEmission = 0.0f;
    m3dV gravity{0.0f, 0.0f, 0.0f};
    float gravityMagnitude = 0.0f;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> gravityMagnitudeSpline;
    m3dV scaleCS{1.0f, 1.0f, 1.0f};
    float friction = 0.0f;
    txmTEXTURE_REF texture;
    dsSTRING nameTex;
    // The part of the texture the frames lie in: u, v, width, height.
    float texRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    partSHADER_BLOCK shaderTables;
    partVALUE angleRot;
    partVALUE speedRot;
    float frictionRot = 0.0f;
    float noiseFreq = -0.5f;
    float initialOffset = 0.0f;
    float zOffset = 0.0f;
    int16_t nFrameX = 0;
    int16_t nFrameY = 0;
    int16_t nFrameMax = 0;
    int16_t dir = partDIR_Z_PLUS;
    float speedFrame = 0.0f;
    partVALUE frameOffset;
    partCOLOR_VALUE color;
    partVALUE colorIntensity{1.0f, 0.0f};
    float referenceLuminance = 0.6f;
    sfxDEGRADATION degNear;
    sfxDEGRADATION degFar;
    int32_t type = partSHAPE_NONE;
    int32_t maxParticles = 0;
    int32_t maxTotalNoStart = 0;
    float probability = 1.01f;
    float maxTimeLifePart = 0.0f;
    dsSTRING cdtScorchName;
    dsSTRING namePalette;
    txmTEXTURE_REF paletteTexture;
    m3dV lightPos{0.0f, 0.0f, 0.0f};
    partCOLOR_VALUE lightColor;
    partVALUE lightRadius;
    bool lightIsCycled = false;
    float emitDelay = 0.0f;
    partVALUE numPartsToEmit;
    // "physics" / "CDT".
    float cdtRadius = 0.0f;
    float cdtResilience = 0.0f;
    float cdtFriction = 0.0f;
    float cdtFrequency = 1.0f;
    int32_t maxNCdt = -1;
    bool isEmitterPhys = false;
    bool useFindFloor = false;
    bool useFindCeil = false;
    float radTest = 0.7f;
    float distTest = 20.0f;
    bool placeOnFloor = false;
    bool placeOnCeil = false;
    bool killOnCDT = false;
    std::vector<dsSTRING> planes;
    // "AttachedEmitter".
    std::vector<dsSTRING> genOnFlyNames;
    std::vector<dsSTRING> genOnCDTNames;
    std::vector<int32_t> genOnCDTParts;
    std::vector<dsSTRING> genOnDieNames;
    std::vector<int32_t> genOnDieParts;
    std::vector<dsSTRING> constraintNames;
    int32_t filterInd = -1;
    // The record bound last (LinkAttachedEmitters attaches to it).
    partEMITTER* lastBound = nullptr;
    // The particle effect description that loaded this one.
    const sfxPART_DESC* owner = nullptr;

private:
    void ReadCollision(const psSECTION& physics);
    void ReadAttached(const psSECTION& section);
    // The bind's collision planes: the nodes named by "plane1"-"plane3"
    // (first descendant of that name prefix: its position and Y axis), then
    // the floor and the ceiling searches (part_surface.h) while a plane is
    // free, each added as a plane ("useFindFloor", "useFindCeil") or moving
    // the emitter onto it ("placeOnFloor", "placeOnCeil"); the collision
    // flag with any plane (and the kill flag with "killOnCDT"), always for
    // a physics emitter.
    void SetupCollision(partEMITTER* record, m3dOBJECT* object) const;
};
