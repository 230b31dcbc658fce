// Material layers: a geometry part's material is an ordered list of layers.
//
// A layer has a kind ("base", "lm" or "base_layer"; 3 is unset), up to four
// counted texture references, six small slot indices that tie its textures
// to the object's per-vertex sets, and three kind-specific value words:
//   base        value0 the "mtlNameGlobal" checksum, value1 the "mtlName"
//               checksum, value2 mtlGlobalType
//   lm          value0 the "mtlName" checksum; value1 byte 0 blend (low 4
//               bits) and alphaSource (high 4 bits), byte 1 colorComp (low 2
//               bits)
//   base_layer  value0 maxIntensity (float bits); value1 byte 0 source
// Names are kept only as CRC-32 checksums (zlib's, initial value 0), written
// "%08X" and read "%08x".
//
// The text form lives in a parameter-script section ("material"): see
// FromSection and ToSection. A list (vidMTL_LAYERS) keeps its array at
// exactly its count and orders lists for sorting and merging materials.
//
// Holding a texture adds one to its interlocked count; dropping one takes
// one off, except once the texture manager is gone (engine shut-down).
// Layers take no locks of their own.
#pragma once

#include <cstdint>

#include "engine/video/vid_mtl_key.h"

class psSECTION;
class txmTEXTURE;

enum : uint32_t {
    vidMTL_BASE = 0,
    vidMTL_LM = 1,
    vidMTL_BASE_LAYER = 2,
    vidMTL_UNSET = 3,
};

// Blend modes of "lm" layers.
enum vidMTL_BLEND : uint32_t {
    vidMTL_BLEND_DECAL = 0,
    vidMTL_BLEND_DIS_CLR = 1,
    vidMTL_BLEND_BLEND = 2,
    vidMTL_BLEND_ADD = 3,
    vidMTL_BLEND_ADD_NO_A = 4,
    vidMTL_BLEND_MULT = 5,
    vidMTL_BLEND_MUL2X = 6,
    vidMTL_BLEND_MULALPHA = 7,
    vidMTL_BLEND_MULADD = 8,
    vidMTL_BLEND_ADDSMTH = 9,
    vidMTL_BLEND_BLEND_CONST = 10,
    vidMTL_BLEND_BLEND_ADD = 11,
    vidMTL_BLEND_BLACK = 12,
    vidMTL_BLEND_INVALID = 13,
    vidMTL_BLEND_COUNT = 14,
};

// The mode whose name equals text ignoring case; def otherwise (and for null).
uint32_t vidMtlBlendFromName(const char* text, uint32_t def);
// The name of a mode 0..13; "" otherwise.
const char* vidMtlBlendName(uint32_t value);
bool vidMtlBlendIsNotDecalOrMulAlpha(uint32_t mode);
bool vidMtlBlendIsInSetA(uint32_t mode);
bool vidMtlBlendIsInSetB(uint32_t mode);

// Alpha sources of "lm" layers (GetAlphaSource), in the order of their names.
enum : uint32_t {
    vidMTL_ALPHA_NONE = 0,
    vidMTL_ALPHA_CONST = 1,
    vidMTL_ALPHA_VERT = 2,
    vidMTL_ALPHA_BASE = 3,
    vidMTL_ALPHA_LAYER = 4,
    vidMTL_ALPHA_VERT_LAYER = 5,
    vidMTL_ALPHA_OTHER_TEX = 6,
    vidMTL_ALPHA_OTHER_VERT_TEX = 7,
};

struct vidMTL_LAYER {
    unsigned kind : 2;
    signed setA0 : 4;
    signed setA1 : 4;
    signed setB0 : 3;
    signed setB1 : 3;
    signed setC0 : 4;
    signed setC1 : 4;
    txmTEXTURE* texture[4];
    uint32_t value0;
    uint32_t value1;
    int32_t value2;

    // An unset layer: no textures, slots -1, value words 0.
    vidMTL_LAYER();
    vidMTL_LAYER(const vidMTL_LAYER& other);
    vidMTL_LAYER& operator=(const vidMTL_LAYER& other);
    ~vidMTL_LAYER();

    // Sets the kind and slots A (B and C become -1), holds the two textures
    // (a null texture forces its slot to -1; textures 2 and 3 stay) and
    // applies the kind defaults of the value words.
    void Init(uint32_t layerKind, txmTEXTURE* texture0, int32_t set0, txmTEXTURE* texture1, int32_t set1);
    // Value words 0, then the kind's defaults: "lm" blend "blend", alpha
    // source "layer", component "a"; "base_layer" source "tex", maxIntensity 1.
    void ResetValues();
    // Holds texture in slot i (0..3), dropping the one it replaces.
    void SetTexture(int32_t i, txmTEXTURE* t);

    // Reads the text form; false (the layer unset) when "name" is missing or
    // names no kind.
    bool FromSection(const psSECTION& section);
    // Clears the section and writes the text form: "name" always (an unset
    // layer as "none"), other keys only where they differ from the kind's
    // defaults ("base" always writes "mtlGlobalType"). True.
    bool ToSection(psSECTION& section) const;

    // Kind-specific fields.
    uint32_t GetBlend() const { return value1 & 0xF; }
    uint32_t GetAlphaSource() const { return (value1 >> 4) & 0xF; }
    uint32_t GetColorComp() const { return (value1 >> 8) & 0x3; }
    void SetBlend(uint32_t v) { value1 = (value1 & ~0xFu) | (v & 0xF); }
    void SetAlphaSource(uint32_t v) { value1 = (value1 & ~0xF0u) | ((v & 0xF) << 4); }
    void SetColorComp(uint32_t v) { value1 = (value1 & ~0x300u) | ((v & 0x3) << 8); }
    // An "lm" layer weighted by a vertex mask (alpha source "vert"): a base
    // layer of a blended material. Its mask is the byte lane GetColorComp of
    // its first 4-byte set (setB0, or setB1 when setB0 is -1); lane n is bits
    // 24 - 8n to 31 - 8n, so lane 0 is the top byte.
    bool IsVertexMasked() const { return kind == vidMTL_LM && GetAlphaSource() == vidMTL_ALPHA_VERT; }
    uint32_t GetSource() const { return value1 & 0xFF; }
    void SetSource(uint32_t v) { value1 = (value1 & ~0xFFu) | (v & 0xFF); }
    float GetMaxIntensity() const;
    void SetMaxIntensity(float v);
    // The "mtlName" checksum (value1 of "base", value0 of "lm").
    uint32_t GetNameCrc() const;
    void SetNameCrc(uint32_t crc);

private:
    void DropTextures();
};

// Kind of a minus kind of b.
int vidMtlLayerKindOrder(const vidMTL_LAYER& a, const vidMTL_LAYER& b);

class vidMTL_LAYERS {
public:
    vidMTL_LAYERS() = default;
    vidMTL_LAYERS(const vidMTL_LAYERS& other) { Assign(other); }
    vidMTL_LAYERS& operator=(const vidMTL_LAYERS& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    ~vidMTL_LAYERS() { Clear(); }

    int32_t Count() const { return m_count; }
    vidMTL_LAYER& operator[](int32_t i) { return m_items[i]; }
    const vidMTL_LAYER& operator[](int32_t i) const { return m_items[i]; }

    void Assign(const vidMTL_LAYERS& other);
    // Destroys every layer and frees the array.
    void Clear();

    vidMTL_LAYER* FindByKind(uint32_t kind);
    // From start forwards, or with fromEnd from count - 1 - start backwards;
    // -1 when none.
    int32_t FindIndexByKind(uint32_t kind, int32_t start, bool fromEnd) const;

    void Add(const vidMTL_LAYER& layer);
    void AddNew(uint32_t kind, txmTEXTURE* texture0, int32_t set0, txmTEXTURE* texture1, int32_t set1);
    void InsertAt(int32_t index, const vidMTL_LAYER& layer);
    void SetAt(int32_t index, const vidMTL_LAYER& layer) { m_items[index] = layer; }
    void SetNewAt(int32_t index, uint32_t kind, txmTEXTURE* texture0, int32_t set0, txmTEXTURE* texture1, int32_t set1)
    {
        m_items[index].Init(kind, texture0, set0, texture1, set1);
    }
    void RemoveRange(int32_t index, int32_t n);
    void RemoveAt(int32_t index) { RemoveRange(index, 1); }
    void RemoveKind(uint32_t kind);
    void Swap(int32_t i, int32_t j);
    // Carries the layer at from to to, shifting the layers between by one.
    void Move(int32_t from, int32_t to);
    // Exchange sort: swaps j and i - 1 when compare(layer j, layer i - 1) is -1.
    void Sort(int (*compare)(const vidMTL_LAYER&, const vidMTL_LAYER&));
    // Three-way order: by count first, then layer by layer.
    int Compare(const vidMTL_LAYERS& other) const;

    bool IsSetAUsed(int32_t v) const;
    bool IsSetBUsed(int32_t v) const;
    bool IsSetCUsed(int32_t v) const;
    bool IsSetASharedTwice(int32_t v) const;
    bool IsSetBSharedTwice(int32_t v) const;
    // The smallest of 0..4 (0..2 for B), other than excluded, that no layer
    // uses; -1 when all are used.
    int32_t FindFreeSetA(int32_t excluded) const;
    int32_t FindFreeSetB(int32_t excluded) const;
    void ReplaceSetA(int32_t v, int32_t w);
    void ReplaceSetB(int32_t v, int32_t w);
    void ReplaceSetC(int32_t v, int32_t w);

private:
    // Reallocates to exactly n layers; the layers themselves are moved bytewise.
    void SetCapacity(int32_t n);

    vidMTL_LAYER* m_items = nullptr;
    int32_t m_count = 0;
};

// A list summarised by kind for shader selection.
struct vidMTL_LAYER_REFS {
    const vidMTL_LAYER* base = nullptr;
    const vidMTL_LAYER* baseLayer = nullptr;
    const vidMTL_LAYER* lm[3] = {};
    int32_t lmCount = 0;

    void Collect(const vidMTL_LAYERS* list);
};
