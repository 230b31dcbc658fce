// The render passes as the video driver sees them.
//
// A render pass is one shader family of the renderer (lit objects, terrain,
// water, particles, the full-screen steps, the UI, ...). Every pass kind is
// one immutable object derived from vidPASS, kept in the pass table at its
// index (vidPASS_INDEX, 0-34; 35 stands for no pass). A pass does not draw:
// for each draw the driver hands it a parameter record (the material values
// of that pass) and the object record (vidPASS_OBJ, vid_pass_obj.h), and
// the pass answers with the draw's shader key over its define table, its
// render state (vidRENDER_STATE, vid_driver_interface.h), the vertex streams
// its shader reads and, when the draw is issued, the shader constants and
// textures. It also creates, reads, writes, copies, compares, lists and
// destroys its parameter records, which the driver pools per pass
// (vid_draw_data.h).
//
// The pass kinds, the rules every pass applies to its key and the
// mechanics of parameter records are the pass library's (engine/pass). The
// video library does not link it: the pass library's RegisterAllPasses is
// installed at start-up (vidSetPassRegistrar) and vidDRIVER::StartDriver
// runs it (vidRegisterAllPasses). The registry's identity of each index
// (name, common cache, record size) is here, so that a name finds its index
// while its kind is not built yet; an empty slot counts as no pass.
//
// The table is filled on the main thread at start-up and only read after;
// the passes keep no state between calls, so any thread may call them.
#pragma once

#include <cstdint>

#include "engine/video/vid_platform.h"

class m3dOBJECT;
class objPROP_TEXT;
class psSECTION;
class vidDRIVER_INTERFACE;
class vidRESOURCE_COLLECTOR;
struct vidPASS_OBJ;
struct vidRENDER_STATE;
class vidSETTINGS;

// The pass table's indices, in construction order.
enum vidPASS_INDEX : int32_t {
    vidPASS_INDEX_BASE = 0,
    vidPASS_INDEX_DECAL = 1,
    vidPASS_INDEX_DISTORT_POSTPROC = 2,
    vidPASS_INDEX_DISTORT = 3,
    vidPASS_INDEX_DOF = 4,
    vidPASS_INDEX_EDGE_AA = 5,
    vidPASS_INDEX_FILL = 6,
    vidPASS_INDEX_FOG = 7,
    vidPASS_INDEX_FORCEFIELD = 8,
    vidPASS_INDEX_GLT = 9,
    vidPASS_INDEX_GLT_TESS = 10,
    vidPASS_INDEX_GRASS = 11,
    vidPASS_INDEX_HDR = 12,
    vidPASS_INDEX_HOLOGRAM = 13,
    vidPASS_INDEX_ITEM_BURNOUT = 14,
    vidPASS_INDEX_ITEM_HIGHLIGHT = 15,
    vidPASS_INDEX_LAVA_FLOW = 16,
    vidPASS_INDEX_LAVA = 17,
    vidPASS_INDEX_LIGHTBUFFER = 18,
    vidPASS_INDEX_MOTION_BLUR = 19,
    vidPASS_INDEX_PARTICLES = 20,
    vidPASS_INDEX_RADIAL_BLUR = 21,
    vidPASS_INDEX_RAIN = 22,
    vidPASS_INDEX_SCOPE_EFFECTS = 23,
    vidPASS_INDEX_SFX = 24,
    vidPASS_INDEX_SM_MASK = 25,
    vidPASS_INDEX_SPARKS = 26,
    vidPASS_INDEX_SSAO = 27,
    vidPASS_INDEX_STENCIL_FILL = 28,
    vidPASS_INDEX_TERRAIN = 29,
    vidPASS_INDEX_TRAIL = 30,
    vidPASS_INDEX_TREE = 31,
    vidPASS_INDEX_UI = 32,
    vidPASS_INDEX_WATER = 33,
    vidPASS_INDEX_ZFILL = 34,
};
inline constexpr int32_t vidPASS_COUNT = 35;
inline constexpr int32_t vidPASS_NONE = 35;

// What the registry fixes of an index: the name GetName returns, what
// UsesCommonCache returns and the record bytes GetParamsSize counts.
struct vidPASS_IDENTITY {
    const char* name;
    bool commonCache;
    uint32_t paramsSize;
};
// The identity of index 0-34; null for any other index.
const vidPASS_IDENTITY* vidGetPassIdentity(int32_t index);

// --- define tables ------------------------------------------------------------------------------

// Defines a pass can have, one bit each in a shader key: 0-95 the pass's
// own, 96-175 the common block, 176-191 never registered.
inline constexpr int32_t vidPASS_MAX_DEFINES = 192;
inline constexpr int32_t vidPASS_COMMON_FIRST = 96;
inline constexpr int32_t vidPASS_COMMON_END = 176;
// Words of a 192-bit key or mask.
inline constexpr int32_t vidPASS_KEY_WORDS = 6;

// Bits of a define's stages.
enum : int32_t {
    vidDEFINE_VERTEX = 0x1,
    vidDEFINE_PIXEL = 0x2,
};

// One entry of a define table: a static name (null: empty) and its stages.
struct vidPASS_DEFINE {
    const char* name = nullptr;
    int32_t stages = 0;
};

// A pass's define table and the masks of the defines that apply to the
// vertex and to the pixel shader (bit n of word w is define 32w + n).
struct vidPASS_DEFINES {
    vidPASS_DEFINE entries[vidPASS_MAX_DEFINES];
    uint32_t vertexMask[vidPASS_KEY_WORDS] = {};
    uint32_t pixelMask[vidPASS_KEY_WORDS] = {};
};

// Stores {name, stages} at `index` and sets the index's bit in the vertex
// mask (stages bit 0) and the pixel mask (stages bit 1). An index outside
// 0-191 changes nothing and answers false.
bool vidRegisterPassDefine(vidPASS_DEFINES& table, int32_t index, const char* name, int32_t stages);

// --- records exchanged with the driver ------------------------------------------------------------

// A draw's shader key: bit i on means define i of the pass is on. The key
// is pass-relative; bits of empty entries are removed by the stage masks.
struct vidSHADER_KEY {
    uint32_t words[vidPASS_KEY_WORDS] = {};

    void Set(int32_t bit) { words[bit >> 5] |= 1u << (bit & 31); }
    bool Test(int32_t bit) const { return (words[bit >> 5] >> (bit & 31)) & 1u; }
    bool operator==(const vidSHADER_KEY& other) const;
};

// The vertex elements a vertex shader reads: bit 0-31 in the first word,
// 32-63 in the second (the assignment is the common block's, engine/pass).
struct vidSTREAM_MASK {
    uint32_t words[2] = {};

    void Set(int32_t bit) { words[bit >> 5] |= 1u << (bit & 31); }
    bool Test(int32_t bit) const { return (words[bit >> 5] >> (bit & 31)) & 1u; }
};

// The shader features of the current video settings.
using vidSHADER_FEATURES = uint8_t;
enum : uint8_t {
    vidFEATURE_PARALLAX = 0x1,        // "VIDEO_ParallaxMappingQual" is not 0
    vidFEATURE_DEBUG_SHADERS = 0x2,   // "VIDEO_DebugShaders"
};
vidSHADER_FEATURES vidShaderFeaturesOf(const vidSETTINGS& settings);

// The render block a draw is issued in.
enum : uint8_t {
    vidBLOCK_MAIN = 0,
    vidBLOCK_DEPTH = 1,
    vidBLOCK_SHADOW_MAP = 2,
    vidBLOCK_DUDV = 3,   // distortion offsets
};
struct vidRENDER_BLOCK {
    uint8_t block = vidBLOCK_MAIN;
    int32_t lod = 0;       // above 0 a pass may pick cheaper variants
    float value = 0.0f;    // a per-draw value of a draw item; 0 in the driver's own draws
    uint8_t variant = 0;   // the object's variant mark for this draw (0 or 1)
};

// Render flags (GetRenderFlags): where the pass draws and what it asks of
// the object.
enum : uint8_t {
    vidRENDER_FLAG_MAIN = 0x1,
    vidRENDER_FLAG_DEPTH = 0x2,
    vidRENDER_FLAG_SHADOW_MAP = 0x4,
    vidRENDER_FLAG_DUDV = 0x8,
    vidRENDER_FLAG_ALPHA_KILLED = 0x10,   // the object's first mark
    vidRENDER_FLAG_TRANSLUCENT = 0x20,    // 0x20 and 0x40: the object's second mark
    vidRENDER_FLAG_TRANSLUCENT_2 = 0x40,
    vidRENDER_FLAG_LIGHT_DATA = 0x80,   // the object needs its light data
};
// Extra flags (GetExtraFlags): bit 0 leaves the pass out of the draw.
inline constexpr uint8_t vidEXTRA_FLAG_SKIP = 0x1;

// --- the interface ------------------------------------------------------------------------------

// The 18 operations of a pass, in slot order. A record is the pass's own
// parameter record, handed through as an untyped pointer; "object" is the
// draw's object record. No operation writes to the pass.
class vidPASS {
public:
    vidPASS(const vidPASS&) = delete;
    vidPASS& operator=(const vidPASS&) = delete;
    // Frees nothing: the passes are static objects.
    virtual ~vidPASS() = default;

    // The key, the render state and the streams of a draw. The driver
    // clears the key and the streams and sets the state to its defaults
    // first; the pass calls its own GetStreamMask, applies the common rules
    // (engine/pass) and its own. renderFlags is what GetRenderFlags gave.
    virtual void BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const = 0;
    // Loads the draw's constants and binds its textures; called right
    // before a draw is issued, after its state and shaders are applied.
    // The driver's own draws pass a null instance.
    virtual void SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                              const vidRENDER_BLOCK& block, const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                              const void* record) const = 0;
    // The object library's draw loop, for each draw item.
    virtual void SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance, const vidSHADER_KEY& key,
                                      const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                                      vidSHADER_FEATURES features, const void* record) const = 0;
    // The draw loop, when the record, the shader or the block changes.
    virtual void SetMaterialConstants(vidDRIVER_INTERFACE& driver, const vidSHADER_KEY& key, uint8_t blockKind,
                                      vidSHADER_FEATURES features, const void* record) const = 0;
    // The registry's name, which also names the pass's shader sources and
    // cache files.
    virtual const char* GetName() const = 0;
    // True: the pass's variants belong in the common shader cache.
    virtual bool UsesCommonCache() const = 0;
    virtual void GetRenderFlags(uint8_t& flags, const vidPASS_OBJ& object, const void* record) const = 0;
    virtual void GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                               const vidPASS_PLATFORM& platform, const void* record) const = 0;
    virtual void GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK& block, const vidPASS_OBJ& object,
                               vidSHADER_FEATURES features, const vidPASS_PLATFORM& platform,
                               const void* record) const = 0;
    // A new record with the pass's defaults, owned by the caller (null
    // when it cannot be made).
    virtual void* CreateParams() const = 0;
    // The record bytes the driver counts (the registry's number).
    virtual uint32_t GetParamsSize() const = 0;
    // Fills the record from the section, with the property text's
    // overrides (null: none) and the material's base-texture name; false
    // when a required key is missing (what was read stays read).
    virtual bool ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                            const char* baseName) const = 0;
    virtual bool WriteParams(psSECTION& section, const void* record) const = 0;
    // Makes the destination equal to the source, texture references
    // included; a record copied onto itself is unchanged.
    virtual void CopyParams(void* destination, const void* source) const = 0;
    // Non-zero when the two records draw alike (a record always equals
    // itself).
    virtual int32_t CompareParams(const void* a, const void* b) const = 0;
    // Appends each texture the record holds to the collector.
    virtual void CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const = 0;
    // Releases the record's textures and frees it; null is ignored.
    virtual void DestroyParams(void* record) const = 0;

    const vidPASS_DEFINES& GetDefines() const { return m_defines; }

protected:
    vidPASS() = default;
    // The constructors of the kinds register their defines here, once.
    vidPASS_DEFINES& Defines() { return m_defines; }

private:
    vidPASS_DEFINES m_defines;
};

// True when each of the four components differs by less than `tolerance`
// (strictly).
bool vidNearlyEqual4(const float* a, const float* b, float tolerance);
// The tolerance of colour comparisons.
inline constexpr float vidCOLOUR_TOLERANCE = 0.000001f;

// --- the pass table -----------------------------------------------------------------------------

// The pass in slot `index` (0-34); null for an empty slot or an index
// outside the table (35, "no pass", among them).
vidPASS* vidGetPass(int32_t index);
// Puts a pass into a slot (the registrar's work); false for an index
// outside 0-34. Null empties the slot. The table does not own the passes.
bool vidSetPass(int32_t index, vidPASS* pass);
// The name of slot `index`: the installed pass's GetName, or the
// registry's name of an empty slot; null outside 0-34.
const char* vidPassName(int32_t index);

// The registration of all 35 passes, installed by the pass library (null:
// none).
using vidPASS_REGISTRAR = void (*)();
void vidSetPassRegistrar(vidPASS_REGISTRAR registrar);
// Runs the installed registration (every call: it builds its passes once
// and stores them each time); false when none is installed.
bool vidRegisterAllPasses();
// Empties every slot.
void vidClearPasses();
