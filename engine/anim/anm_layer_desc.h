// Animation layer descriptions: the small settings objects from which an
// animated instance's runtime layers are made. A description is chosen by
// a kind name, filled once from the "Props" section of a layer element or
// from its binary form, and then shared read-only through dsSHARED_PTR
// (never copied).
//
// Kinds and their settings (each class reads, writes and sets up what its
// base does first, then its own):
//   base (BaseLayer, and the null kind for any unknown name): nothing;
//   ROOTS: the root-object lists and the affected-object filter;
//   ANIMS (ROOTS +): AnimList;
//   MAIN (ANIMS +): MaxTreeDepth;
//   AUX (ANIMS +): MaxTreeDepth, Weight, BlendTime (-1: keep the layer's own);
//   AUX_EXCL (AUX +): listObjExlAdditive;
//   POSE (ROOTS +): no settings of its own.
//
// Binary form (4-byte integers and floats in the file's byte order; a
// string is a 4-byte length and its characters, a list a 4-byte count and
// its strings): the kind name, then the fields in chain order, the root
// lists as RootObjectNameList, RootObjectNameExclList,
// RootObjectNameInclList, affExcl, affIncl.
#pragma once

#include <cstdint>

#include "engine/anim/anm_seq_props.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class animLAYER_RUNTIME;
class fioFILE;
class objBODY_PART;
class objINSTANCE;
class psSECTION;

// The kinds in the order the factory tests their names; NONE is the null
// kind of an unknown name.
enum class animLAYER_KIND : uint8_t {
    MAIN_MULTI_STITCH,
    MAIN_MULTI_STITCH_NO_TRAN,
    AUX_MULTI_STITCH,
    AUX_WCS_MULTI_STITCH,
    AUX_WCS_ADDITIVE_MULTI_STITCH,
    AUX_HIER_NOISE_MULTI_STITCH,
    AUX_ADDITIVE_NOISE_MULTI_STITCH,
    AUX_NOISE_MULTI_STITCH,
    BASE_LAYER,
    POSE_CONTROLLER,
    NONE,
};

// The kind name as the files spell it; "" for NONE.
const char* animLayerKindName(animLAYER_KIND kind);
// The kind of an exact (case-sensitive) name; NONE for any other text.
animLAYER_KIND animLayerKindFromName(const char* name);

class animLAYER_DESC {
public:
    explicit animLAYER_DESC(animLAYER_KIND kind);
    virtual ~animLAYER_DESC();
    animLAYER_DESC(const animLAYER_DESC&) = delete;
    animLAYER_DESC& operator=(const animLAYER_DESC&) = delete;

    // Appends the settings of the "Props" section (reading never clears).
    virtual void ReadSection(const psSECTION& props);
    virtual void WriteFile(fioFILE& file) const;
    // False (the file's read error set) when a length or count runs past
    // the bytes left or the file ends early.
    virtual bool ReadFile(fioFILE& file);
    // A new runtime layer for the instance, set up to run as layer
    // layerIndex; forcedOnly keeps its nodes to objects marked for forced
    // animation. The base class makes the empty layer, not set up; the
    // others their kind's class (animCreateLayerRuntime).
    virtual objBODY_PART* CreateLayer(objINSTANCE* instance, int32_t layerIndex, bool forcedOnly) const;

    animLAYER_KIND Kind() const { return m_kind; }
    // The kind name interned; the null id for the null kind.
    dsSTRID KindId() const { return m_kindId; }

private:
    animLAYER_KIND m_kind;
    dsSTRID m_kindId;
};

// A set of names kept once each, sorted by bytes.
struct animNAME_SET {
    dsVECTOR<dsSTRING> names;

    // Adds the name unless it is there.
    void Add(const dsSTRING& name);
    bool Contains(const char* name) const;
};

class animLAYER_DESC_ROOTS : public animLAYER_DESC {
public:
    using animLAYER_DESC::animLAYER_DESC;
    void ReadSection(const psSECTION& props) override;
    void WriteFile(fioFILE& file) const override;
    bool ReadFile(fioFILE& file) override;
    // The kind's runtime layer, set up.
    objBODY_PART* CreateLayer(objINSTANCE* instance, int32_t layerIndex, bool forcedOnly) const override;
    // Records the instance (and, but for the pose layer, its animation
    // set) and builds the node set.
    virtual void SetupLayer(animLAYER_RUNTIME& layer, objINSTANCE* instance, int32_t layerIndex, bool forcedOnly) const;

    dsVECTOR<dsSTRING> rootNames;   // RootObjectNameList, file order, duplicates kept
    animNAME_SET exclNames;         // RootObjectNameExclList
    animNAME_SET inclNames;         // RootObjectNameInclList
    animAffectLists affect;         // affIncl, affExcl
};

class animLAYER_DESC_ANIMS : public animLAYER_DESC_ROOTS {
public:
    using animLAYER_DESC_ROOTS::animLAYER_DESC_ROOTS;
    void ReadSection(const psSECTION& props) override;
    void WriteFile(fioFILE& file) const override;
    bool ReadFile(fioFILE& file) override;
    void SetupLayer(animLAYER_RUNTIME& layer, objINSTANCE* instance, int32_t layerIndex,
                    bool forcedOnly) const override;

    dsVECTOR<dsSTRING> animNames;   // AnimList: sequence names, file order
};

class animLAYER_DESC_MAIN : public animLAYER_DESC_ANIMS {
public:
    using animLAYER_DESC_ANIMS::animLAYER_DESC_ANIMS;
    void ReadSection(const psSECTION& props) override;
    void WriteFile(fioFILE& file) const override;
    bool ReadFile(fioFILE& file) override;
    void SetupLayer(animLAYER_RUNTIME& layer, objINSTANCE* instance, int32_t layerIndex,
                    bool forcedOnly) const override;

    int32_t maxTreeDepth = 0;
};

class animLAYER_DESC_AUX : public animLAYER_DESC_ANIMS {
public:
    using animLAYER_DESC_ANIMS::animLAYER_DESC_ANIMS;
    void ReadSection(const psSECTION& props) override;
    void WriteFile(fioFILE& file) const override;
    bool ReadFile(fioFILE& file) override;
    void SetupLayer(animLAYER_RUNTIME& layer, objINSTANCE* instance, int32_t layerIndex,
                    bool forcedOnly) const override;

    int32_t maxTreeDepth = 0;
    float weight = 0.0f;
    float blendTime = -1.0f;   // seconds; negative keeps the layer's own
};

class animLAYER_DESC_AUX_EXCL : public animLAYER_DESC_AUX {
public:
    using animLAYER_DESC_AUX::animLAYER_DESC_AUX;
    void ReadSection(const psSECTION& props) override;
    void WriteFile(fioFILE& file) const override;
    bool ReadFile(fioFILE& file) override;
    void SetupLayer(animLAYER_RUNTIME& layer, objINSTANCE* instance, int32_t layerIndex,
                    bool forcedOnly) const override;

    dsVECTOR<dsSTRING> additiveExclNames;   // listObjExlAdditive, file order
};

class animLAYER_DESC_POSE : public animLAYER_DESC_ROOTS {
public:
    using animLAYER_DESC_ROOTS::animLAYER_DESC_ROOTS;
    // The root step (the instance alone recorded) and a full fader weight.
    void SetupLayer(animLAYER_RUNTIME& layer, objINSTANCE* instance, int32_t layerIndex,
                    bool forcedOnly) const override;
};

using animLAYER_DESC_PTR = dsSHARED_PTR<animLAYER_DESC>;

struct animNAMED_LAYER_DESC {
    dsSTRID name;
    animLAYER_DESC_PTR desc;
};

// A class's or bank's layers in order, each name once.
using animLAYER_DESC_LIST = dsVECTOR<animNAMED_LAYER_DESC>;

// The runtime layer class of a kind, not set up (the caller owns it):
// animMAIN_LAYER, animMAIN_LAYER_NO_TRAN, animAUX_LAYER and its noise and
// model-space kinds, animPOSE_LAYER; null for BASE_LAYER and NONE.
animLAYER_RUNTIME* animCreateLayerRuntime(animLAYER_KIND kind);

// A new, empty description of the class the kind name selects; the base
// class with the null kind for any unknown name.
animLAYER_DESC* animCreateLayerDesc(dsSTRID kind);

// One layer element: "Type" and "Name" (an empty name takes the element
// section's own), the description created by the type and read from the
// sub-section "Props" (all defaults when missing).
animNAMED_LAYER_DESC animReadLayerDesc(const psSECTION& element);

// The kind name, then the description's fields.
void animWriteLayerDescFile(fioFILE& file, const animLAYER_DESC& desc);
// A description read back (owned by the caller); null when the file is bad.
animLAYER_DESC* animReadLayerDescFile(fioFILE& file);
