// Object animation tracks (objTRACK) and a template's animation
// (objTEMPLATE_ANIM: its named sequences and one track per object, in
// object order).
//
// A track gives its object's position, rotation, scale and visibility,
// each a constant or a spline over frame time. On file a track is a chunk
// list closed by the end marker:
//   762 constant position (3 floats)     flags 0x1, 0x2
//   746 position spline (spline record)  0x2
//   763 constant rotation (4 floats)     0x1, 0x4
//   747 rotation spline                  0x4
//   764 constant scale (3 floats)        0x1, 0x8
//   748 scale spline                     0x8
//   778 constant visibility (1 float)    0x20
//   749 visibility spline                0x20
// A template's tracks are chunk 744: a 4-byte count, then per track a chunk
// 745 holding a 4-byte word (0) and the track's chunks; the track's end
// marker follows the 745 chunk. objInstallTrackChunks installs that reader
// and its writer for the template loader and saver (obj_load.h).
//
// The compression passes over a template's tracks (constant folding,
// resampling to whole frames, packing by the script section "spl_opt") are
// objTEMPLATE members, in obj_track_compress.cpp.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"

class fioFILE;
class m3dSPL;
struct m3dMATR;
struct m3dXFORM;
struct fioCHUNK;
class objSCENE;
class objTEMPLATE;

// Chunk ids of a track's list and of the template's track table.
enum : uint16_t {
    objCHUNK_TRACK = 745,
    objCHUNK_TRACK_POS_SPLINE = 746,
    objCHUNK_TRACK_ROT_SPLINE = 747,
    objCHUNK_TRACK_SCALE_SPLINE = 748,
    objCHUNK_TRACK_VIS_SPLINE = 749,
    objCHUNK_TRACK_POS = 762,
    objCHUNK_TRACK_ROT = 763,
    objCHUNK_TRACK_SCALE = 764,
    objCHUNK_TRACK_VIS = 778,
};

// Track flag bits.
inline constexpr uint8_t objTRACK_CONSTANT = 0x1;   // a constant position, rotation or scale was stored
inline constexpr uint8_t objTRACK_POS = 0x2;
inline constexpr uint8_t objTRACK_ROT = 0x4;
inline constexpr uint8_t objTRACK_SCALE = 0x8;
inline constexpr uint8_t objTRACK_VIS = 0x20;

struct objTRACK {
    // Each member from its initialiser below, with no fill of the whole
    // first (a bank makes its tracks by the hundred, each then read into).
    objTRACK() {}
    // Copies own clones of the other's splines.
    objTRACK(const objTRACK& other);
    objTRACK& operator=(const objTRACK& other);
    ~objTRACK();

    // Back to no channels: splines deleted, constants at rest (position 0,
    // identity rotation, scale 1, visibility 1), flags 0.
    void Clear();

    // Reads one track's chunk list at the file's position (the track is
    // cleared first): 1 at the end marker, 0 on failure with the read error
    // set. A spline that cannot be read, a spline whose values do not fit
    // its channel (3 position, 4 rotation, 3 scale, 1 visibility floats) and
    // a chunk of another id (stepped over first) fail the track.
    int Read(fioFILE& file);
    // Writes the track's chunks, without the end marker (the track table
    // adds it): every constant (762, 763, 764, 778) whatever the flags say,
    // each followed by its spline chunk when there is one. Read back, the
    // track therefore has every channel.
    void Write(fioFILE& file) const;

    // Sampling at frame time t (m3d_anim_sample.cpp): each channel is its
    // constant without a spline, else the spline at t (its nearest-key
    // evaluation when `alternative`). A rotation comes out with its w
    // negated, the form the node matrices take. A visibility spline snaps
    // between keys that are off and on: between an off key and an on key
    // the value is 1, between on and off 0; it is clamped to [0, 1].
    void SamplePosition(float t, bool alternative, m3dV& out) const;
    void SampleScale(float t, bool alternative, m3dV& out) const;
    void SampleRotation(float t, bool alternative, m3dQUAT& out) const;
    float SampleVisibility(float t) const;
    // Samples each channel the flags name into out and sets its flag (the
    // visibility goes into the weight); out starts as a new sample.
    void Sample(bool alternative, float t, m3dXFORM& out) const;
    // The rotation's matrix with its axis rows scaled by the scale and the
    // position as translation (constants for channels the flags lack).
    void SampleMatrix(float t, bool alternative, m3dMATR& out) const;
    // 64 + the data bytes of each spline.
    int32_t GetByteSize() const;

    m3dV pos{0.0f, 0.0f, 0.0f};
    m3dSPL* posSpline = nullptr;   // owned; 3 values per key
    m3dQUAT rot{1.0f, 0.0f, 0.0f, 0.0f};
    m3dSPL* rotSpline = nullptr;   // owned; 4 values per key {w, x, y, z}
    m3dV scale{1.0f, 1.0f, 1.0f};
    m3dSPL* scaleSpline = nullptr;   // owned; 3 values per key
    float visibility = 1.0f;
    m3dSPL* visSpline = nullptr;   // owned; 1 value per key
    uint8_t flags = 0;             // objTRACK_...
};

// A transform key with optional channels. On file (framed by its owner):
// the flags byte, then 3 floats of position when 0x2 is set, 4 of rotation
// {w, x, y, z} when 0x4 is set, 3 of scale when 0x8 is set.
struct objTRANSFORM_KEY {
    uint32_t owner = 0;   // the owner's word; neither written nor read
    m3dV pos{0.0f, 0.0f, 0.0f};
    m3dV scale{1.0f, 1.0f, 1.0f};
    m3dQUAT rot{1.0f, 0.0f, 0.0f, 0.0f};
    uint8_t flags = 0;   // objTRACK_POS, objTRACK_ROT, objTRACK_SCALE

    void Write(fioFILE& file) const;
    // Sets the flags from the file and reads the channels they name; the
    // others keep their values. False when the bytes are not there.
    bool Read(fioFILE& file);
};

// A named frame of a sequence.
struct objANIM_MARKER {
    int32_t frame = 0;
    dsSTRING name;
};

// Marker slots a sequence offers.
inline constexpr int32_t objANIM_MARKER_SLOTS = 26;

struct objTEMPLATE_ANIM;

// One record of a template's material table (chunk 742, one chunk 765
// each): a named sequence of the animation with its frame interval, three
// further stored values, its 26 marker slots and a box. The file names the
// record a material, its markers texture slots {value, texture name}; the
// animation code reads it as a sequence: start and end frame, marker frame
// and name. A slot is used when its value is positive or its name is not
// empty.
struct objTEMPLATE_MATERIAL {
    dsSTRING name;
    // The five stored 32-bit values in record order: 767, 768 (the frames,
    // as floats), then 755, 756, 769.
    float startFrame = 0.0f;
    float endFrame = 0.0f;
    int32_t values[3] = {0, 0, 0};
    dsVECTOR<objANIM_MARKER> markers;          // slots 0 .. count - 1; later slots unused
    const objTEMPLATE_ANIM* table = nullptr;   // the owning table; not owned
    m3dBOX box{};

    // Marker i's frame and name; 0 and "" beyond the list.
    int32_t GetMarkerFrame(int32_t i) const;
    const char* GetMarkerName(int32_t i) const;
    // Sets marker i, growing the list to i + 1 markers, except that a frame
    // not above 0 with an empty name beyond the list (an unused slot)
    // changes nothing. Nothing for i outside 0..objANIM_MARKER_SLOTS - 1.
    void SetMarker(int32_t i, int32_t frame, const char* name);
    // The same sharing the name's block.
    void SetMarker(int32_t i, int32_t frame, const dsSTRING& name);
    // The same taking the name's block over.
    void SetMarker(int32_t i, int32_t frame, dsSTRING&& name);
    // Brings the derived data up to date after the record was read: the
    // marker list ends with its last used slot.
    void UpdateDerived();
    // Whether the box is inverted on some axis (minimum above maximum).
    bool HasInvertedBox() const;

private:
    objANIM_MARKER* MarkerSlot(int32_t i, int32_t frame, bool emptyName);
};
// The animation code's name of the record.
using objANIM_SEQUENCE = objTEMPLATE_MATERIAL;

// A template's animation: the material table (its sequences) and beside it
// the object-track table (one track per object of the template: track i
// animates the object of node index i). Chunk 742 holds the first, chunk
// 744 the second (engine/geom/obj_template_chunks.h).
struct objTEMPLATE_ANIM {
    dsVECTOR<objTEMPLATE_MATERIAL> sequences;
    dsVECTOR<objTRACK> tracks;
    // Optional map from node id to track index (empty: the id is the index).
    dsVECTOR<int16_t> remap;
    // The clip's root motion (m3dANIM_RANGE::GetRootChannel): its position
    // and rotation give the motion of the whole model. The template file
    // holds none; whoever builds a clip with root motion sets it.
    objTRACK rootMotion;
    // The root part: the channel of the object the root motion belongs
    // to (objTEMPLATE::SetRootPart); -1 until one is chosen.
    int32_t rootPart = -1;

    // The track of a node id: the id goes through the remap table when it
    // is not empty (ids outside it have none), and must then lie below the
    // track count; null otherwise.
    const objTRACK* GetChannel(int32_t nodeId) const
    {
        int32_t id = nodeId;
        if (!remap.IsEmpty()) {
            if (id < 0 || id >= remap.Count())
                return nullptr;
            id = remap[id];
        }
        return id >= 0 && id < tracks.Count() ? &tracks[id] : nullptr;
    }

    int32_t GetSequenceCount() const { return sequences.Count(); }
    int32_t GetTrackCount() const { return tracks.Count(); }
    // The size estimate of the table (the memory scan's): 72 + each
    // sequence's size (its name and markers) + 68 x the sequence count +
    // 2 x the remap table's length (obj_template_parts.cpp).
    int32_t MemEstimate() const;
};

// The reader of chunk 744 (the template's object-track table) after its
// header: a count (nothing more when it is 0 or less), then per track a
// chunk 745 {word, track}. The animation is made when the template has
// none; its track table is sized to the count and every track read afresh;
// track i then acts on object number i (objApplyTrackRecord). False on a
// missing 745, a track that fails, or a count the chunk cannot hold.
bool objReadTrackChunk(fioFILE& file, const fioCHUNK& chunk, objTEMPLATE* tpl, objSCENE* scene);
// Writes the template's animation as chunk 744 (objTEMPLATE::
// WriteObjectTracks). Nothing for a template without animation.
void objWriteTrackChunk(fioFILE& file, objTEMPLATE* tpl, objSCENE* scene);
// Installs objReadTrackChunk and objWriteTrackChunk as the template
// loader's reader and the template saver's writer of chunk 744 (the object
// library's start-up does it).
void objInstallTrackChunks();
