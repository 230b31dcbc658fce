// vidDIP: the draw item, one material of one scene object seen by one
// render view in one rendering role, and the builder that makes a part's
// items on the job threads.
//
// The "push_inst" job calls vidBuildPartDips for every visible part; it
// turns each material of the part and each view that sees it into items and
// appends them to the calling thread's draw-item lists (vid_dip_list.h):
//   list 0  main role (view flag 1), entries without 0x20 or 0x40
//   list 1  main role, entries with 0x20
//   list 2  main role, entries with 0x40
//   list 3  view flag 2, the draw description's third entry
//   list 4  view flag 4, the fourth entry
//   list 5  view flag 8, the second entry list
// Per material and role it also records which of the part's vertex streams
// feed the role's vertex declaration (vidSTREAM_LAYOUT), shared by the items
// through their layout index.
//
// What the builder reads of the part's render data (its geometry header,
// its materials with their draw descriptions, its streams) is the least of
// what the video driver keeps per object: vidGEOM_HEADER, vidDIP_MATERIAL
// and vidSTREAM_SET below.
//
// Runs on every job thread at once; each call writes only the calling
// thread's lists and side arrays.
#pragma once

#include <cstdint>

#include "engine/video/vid_draw_desc.h"

class m3dOBJECT;
class objINSTANCE;
struct rendVIEW_LIST;

// The geometry header of a part's render data.
struct vidGEOM_HEADER {
    uint32_t deform[2] = {};   // deformation words
    uint8_t mode = 0;          // 0, 1 or 2 (3 and up: no mode group bits)
    uint8_t level = 0;         // the per-draw level of the list 0..2 and 5 items
    uint8_t flags = 0;         // bit 0: the geometry parameters are present
    uint8_t byte = 0;          // the items' geometryByte
    uint16_t word = 0;         // the items' geometryWord
    uint16_t values[3] = {};   // copied into the items' draw source
    int32_t params0 = 0;       // the geometry parameters
    uint16_t params1 = 0;
    int32_t params2 = 0;
    uint16_t params3 = 0;
    const void* vertexData = nullptr;
    const m3dOBJECT* owner = nullptr;   // the object items draw instead of the part, when allowed
};

// One material of a part as the builder reads it.
struct vidDIP_MATERIAL {
    const vidMTL_DRAW_DESC* draw = nullptr;
    vidSHADER_INFO shader;
    uint32_t word = 0;   // the material record's values
    uint16_t shortValue = 0;
    uint32_t streamData = 0;   // the material's stream data
    // The vertex declaration of each role: the main role, view flag 2, 4, 8.
    int32_t vertexDecl[4] = {-1, -1, -1, -1};
};

// One vertex stream: its buffer and where the stream starts in it.
struct vidSTREAM {
    const uint8_t* buffer = nullptr;
    const uint8_t* start = nullptr;
};

// Stream kinds in slot-number order.
enum : uint8_t {
    vidSTREAM_KIND_0 = 0,
    vidSTREAM_KIND_1 = 1,
    vidSTREAM_KIND_2 = 2,
    vidSTREAM_KIND_3 = 3,
    vidSTREAM_KIND_15 = 15,
};

// The part's render data: its streams (by kind 0, 1, 2, 3, 15 in that
// order), materials, geometry header and per-view bytes.
struct vidSTREAM_SET {
    static constexpr int kStreams = 5;
    static constexpr int kViewBytes = 50;

    vidSTREAM streams[kStreams];
    const vidDIP_MATERIAL* materials = nullptr;
    int32_t materialCount = 0;
    const vidGEOM_HEADER* header = nullptr;
    uint8_t flagByte = 0;   // with no bit of 0xBF items draw the header's owner object
    uint8_t viewBytes[kViewBytes] = {};
};

// The stream-binding record of one material and role.
struct vidSTREAM_LAYOUT {
    struct SLOT {
        uint32_t offset = 0;   // of the stream in its buffer
        const uint8_t* buffer = nullptr;
    };
    uint8_t kinds[5] = {255, 255, 255, 255, 255};   // the kind bound in each slot, 255 free
    uint8_t spare[2] = {255, 255};
    SLOT slots[5];
    // 3 bits per kind 0, 1, 2, 15, 3 (in that order): its slot, 5 unbound.
    uint16_t slotOf = 0x5B6D;
    uint8_t missing[5] = {};   // kinds the declaration wants that the part lacks
    uint8_t missingCount = 0;

    // The slot of a kind (5 when unbound or not a stream kind).
    int SlotOf(uint8_t kind) const;
};

// What an item draws from.
struct vidDIP_SOURCE {
    const m3dOBJECT* part = nullptr;
    const objINSTANCE* instance = nullptr;
    uint32_t streamData = 0;
    uint32_t zero[2] = {};
    const void* vertexData = nullptr;
    uint16_t values[3] = {};
};

struct vidDIP {
    const void* object = nullptr;   // all bits set in a fresh item
    int32_t state1 = 0;
    int32_t state2 = 0;
    int32_t word = 0;
    const vidDRAW_QUEUE_ENTRY* shader = nullptr;
    uint16_t stateA = 0;
    uint16_t stateB = 0;
    uint8_t kind = 0;
    uint8_t entryIndex = 0;
    float sortValue = 0.0f;
    vidDIP_SOURCE drawSource;
    uint16_t layout = 0;
    uint16_t matrixIndex = 0xFFFF;
    int16_t paletteMatrices = -1;
    int16_t paletteExtra = -1;
    uint16_t geometryWord = 0;
    uint16_t group = 0;
    uint16_t flags = 0;
    int32_t params0 = 0;
    uint16_t params1 = 0;
    int32_t params2 = 0;
    uint16_t params3 = 0;
    uint32_t materialWord = 0;
    uint16_t materialShort = 0;
    uint8_t level = 0;
    uint8_t thread = 0;
    uint8_t viewByte = 0;
    uint8_t geometryByte = 0;
    uint8_t opacity = 0;
    // Read by the submission (obj_submit.h): the alpha reference sent in
    // alpha-test mode 1, and the occlusion query's target (the visibility
    // key) with two low flag bits.
    uint8_t alphaRef = 0;
    uint64_t queryWord = 0;

    // object all bits, stateA and stateB 0xFFFF, kind 255, the state words
    // and the shader 0.
    void Init();
    // Init, and the draw source's zero words and the material values cleared.
    void InitFull();
};

// The item's opacity byte: 255 without an instance, 0 at or below 1e-6,
// else 128 + opacity x 127 rounded (128..255).
uint8_t vidDipOpacity(const objINSTANCE* instance);
// The sort group: view index << 8, + 2 for deforming geometry, | 0x10 for
// mode 0 or 0x20 for modes 1 and 2, | 8 for entries with 0x10 else 4.
uint16_t vidDipGroupWord(const vidGEOM_HEADER* header, uint8_t viewIndex, uint8_t entryFlags);

// Appends a layout for the declaration to the thread's layouts (draw
// records); its index, 0xFFFF for a thread out of range or a full list.
uint16_t vidBuildStreamLayout(const vidSTREAM_SET& streams, int thread, int32_t declIndex);

// Appends the part's items for every view of the list whose bit is set in
// viewMask to the thread's lists. perView: the instance's per-eye values
// (null: 0). The palette starts are the part's bone entries (-1: none).
// Answers the high half of the view mask. A thread outside the lists'
// thread count builds nothing.
uint32_t vidBuildPartDips(const rendVIEW_LIST& views, const m3dOBJECT* part, const vidSTREAM_SET& streams,
                          uint64_t viewMask, const float* perView, int thread, int16_t paletteMatrices,
                          int16_t paletteExtra, bool mainRole);
