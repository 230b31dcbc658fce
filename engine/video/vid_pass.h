// The render passes as the video driver sees them.
//
// vidPASS is the interface every render pass implements; the pass library
// builds the 35 pass singletons (0-34, pass 34 the fallback pass) and puts
// them into the pass table, which the video driver and the material code
// read through vidGetPass. The video library does not link the pass
// library: the pass library installs its registration (vidSetPassRegistrar)
// at start-up, and vidDRIVER::StartDriver runs it once (vidRegisterAllPasses).
// Until a registrar is installed every slot of the table stays empty.
//
// Also the driver's services to the passes: the define table of a pass
// (vidPASS_DEFINES, filled by vidRegisterPassDefine), the four-float
// comparison vidNearlyEqual4 and the draw-state record's reset
// (vidResetDrawState). The shader platform record of the running device,
// vidPASS_PLATFORM, is in vid_platform.h.
//
// The table is filled on the main thread at start-up and only read after.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/video/vid_platform.h"

class m3dOBJECT;
class psSECTION;
class txmTEXTURE;
class vidREND_DRIVER;
class vidORD;
struct vidMTL_STATE;
struct vidRENDER_ENTRY;

// Render passes are numbered 0-34; 35 stands for no pass.
inline constexpr int32_t vidPASS_COUNT = 35;
inline constexpr int32_t vidPASS_NONE = 35;
inline constexpr int32_t vidPASS_FALLBACK = 34;
// Defines a pass can have, one bit each in a shader variant mask.
inline constexpr int32_t vidPASS_MAX_DEFINES = 192;

// Bits of a define's kind flags.
enum : uint32_t {
    vidDEFINE_VERTEX = 0x1,
    vidDEFINE_PIXEL = 0x2,
};

// A pass's define table: 192 entries {name or null, kind flags} and the
// masks of the defines that apply to the vertex and to the pixel shader
// (192 bits as six 32-bit words, bit j selecting define j).
struct vidPASS_DEFINES {
    struct ENTRY {
        const char* name = nullptr;
        uint32_t flags = 0;
    };
    ENTRY entries[vidPASS_MAX_DEFINES];
    uint32_t vertexMask[6] = {};
    uint32_t pixelMask[6] = {};
};

// Stores {name, flags} at `index` and sets the index's bit in the vertex
// mask (flags bit 0) and the pixel mask (flags bit 1). An index outside
// 0-191 changes nothing and answers false.
bool vidRegisterPassDefine(vidPASS_DEFINES& table, int32_t index, const char* name, uint32_t flags);

// True when each of the four components differs by less than `tolerance`.
bool vidNearlyEqual4(const float* a, const float* b, float tolerance);

// A pass's draw-state record as vidResetDrawState leaves it: the first two
// flag bytes 1, the third 0, four words 0, then one flag 1, two flags 0 and
// the rest zero.
struct vidPASS_DRAW_STATE {
    uint8_t flags[3] = {};
    uint32_t words[4] = {};
    uint8_t flags2[3] = {};
    uint32_t rest[8] = {};
};
void vidResetDrawState(vidPASS_DRAW_STATE& state);

// Pass flags: a pass's classification of a part (ClassifyOrder). A part is
// drawn in up to two colour passes, one pass of each of the kinds 0x2 and
// 0x4 and one extra pass; 0x10, 0x20 and 0x40 say how the colour passes
// draw (the render driver marks the object from them).
enum : uint8_t {
    vidPASS_FLAG_COLOUR = 0x1,
    vidPASS_FLAG_KIND_1 = 0x2,
    vidPASS_FLAG_KIND_2 = 0x4,
    vidPASS_FLAG_EXTRA = 0x8,
    vidPASS_FLAG_10 = 0x10,
    vidPASS_FLAG_20 = 0x20,
    vidPASS_FLAG_40 = 0x40,
};

// One part of a scene object as a pass sees it while the render driver
// builds the part's render entries.
struct vidPASS_PART {
    const m3dOBJECT* object = nullptr;
    int32_t part = 0;
    const void* drawRecord = nullptr;   // the part's material draw record
    const void* passData = nullptr;     // the pass's material data item
    int32_t view = 0;                   // 0 or 1
    bool viewFlagged = false;           // the object's view flag for that view
};

// What a pass draws: one render entry of one part, with the item the
// caller hands through (null for the object's own records).
struct vidPASS_DRAW {
    vidREND_DRIVER* driver = nullptr;
    m3dOBJECT* object = nullptr;
    const vidORD* ord = nullptr;
    int32_t part = 0;
    const vidRENDER_ENTRY* entry = nullptr;
    const void* item = nullptr;
};

// The interface of a render pass. What a pass does with a part, a view and
// its material data belongs to the pass library; the driver reaches only
// this.
class vidPASS {
public:
    vidPASS() = default;
    vidPASS(const vidPASS&) = delete;
    vidPASS& operator=(const vidPASS&) = delete;
    virtual ~vidPASS() = default;

    // The pass's name text.
    virtual const char* GetName() const = 0;
    // The stem of the pass's shader source files and their entry functions.
    virtual const char* GetShaderName() const = 0;
    // True when the pass's prebuilt archive name starts with "common_".
    virtual bool IsCommonCache() const = 0;
    // Writes a classification byte for a render order's draw record and the
    // pass's material data (the material setup tests bit 7).
    virtual void ClassifyOrder(uint8_t* classification, const void* drawRecord, const void* materialData) = 0;
    // Material data blocks of this pass: a new block (null when it cannot
    // be allocated), filled from a pass entry section and the property
    // text's overrides, copied and freed.
    virtual void* NewMaterialData() = 0;
    virtual void ReadMaterialData(void* block, const psSECTION& entry, const dsSTRING& overrides,
                                  const char* baseName) = 0;
    virtual void CopyMaterialData(void* destination, const void* source) = 0;
    virtual void FreeMaterialData(void* block) = 0;
    // Whether a pooled block and a given one are equal, so that the pool's
    // block serves for both (vid_draw_data.h). The base shares none.
    virtual bool CompareMaterialData(const void* listed, const void* given)
    {
        (void)listed, (void)given;
        return false;
    }
    // The bytes one material data block of this pass takes, counted in the
    // pass-data total. The base counts none.
    virtual uint32_t GetMaterialDataSize() const { return 0; }
    // Appends the textures a material data block of this pass draws with
    // (the texture usage lists count them). The base names none.
    virtual void AppendTextures(const void* materialData, dsVECTOR<txmTEXTURE*>& textures) const
    {
        (void)materialData, (void)textures;
    }

    // Whether the pass draws the part in the view; a refusal leaves the
    // part's entry empty. The base accepts every part.
    virtual bool AcceptPart(const vidPASS_PART& part)
    {
        (void)part;
        return true;
    }
    // The render state and the shader variant mask (six words, bit j
    // selecting define j) the pass draws the part with. The base leaves
    // both as given.
    virtual void ComputePartState(const vidPASS_PART& part, vidMTL_STATE& state, uint32_t mask[6])
    {
        (void)part, (void)state, (void)mask;
    }
    // Draws one render entry; state block and shaders are already set. The
    // base draws nothing.
    virtual void DrawEntry(const vidPASS_DRAW& draw) { (void)draw; }

    vidPASS_DEFINES& GetDefines() { return m_defines; }
    const vidPASS_DEFINES& GetDefines() const { return m_defines; }

private:
    vidPASS_DEFINES m_defines;
};

// The pass in slot `index` (0-34); null for an empty slot or an index
// outside the table (35, "no pass", among them).
vidPASS* vidGetPass(int32_t index);
// Puts a pass into a slot (the registrar's work); false for an index
// outside 0-34. Null empties the slot. The table does not own the passes.
bool vidSetPass(int32_t index, vidPASS* pass);

// The registration of all 35 passes, installed by the pass library (null:
// none).
using vidPASS_REGISTRAR = void (*)();
void vidSetPassRegistrar(vidPASS_REGISTRAR registrar);
// Runs the installed registration once; later calls do nothing until
// vidClearPasses. True when a registrar ran or had run.
bool vidRegisterAllPasses();
// Empties every slot and allows the registration to run again.
void vidClearPasses();
