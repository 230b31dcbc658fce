// The animation class-tree loader: a fixed walk over a class-tree
// document (a parameter script) that reports everything it finds to a
// builder (animPROJECT_BUILDER), in a fixed order. The walk stores
// nothing; the base builder does nothing, so any receiver can reuse it.
//
// The document: root "Properties" ("ParentProject", "nameDictSkel") and
// "Classes", one child section per class: "disableStreaming", "Sequences"
// (the sequence tree, see below; without it nothing else of the class is
// read), "Holdings" (per holding "Templates", its animation files),
// "AnimLayers"."LayerList" (layer settings), "ProcAnim" (per entry
// "Properties" with "PanMinAngle", "PanMaxAngle", "TiltMinAngle",
// "TiltMaxAngle", "HeightBase" (-1), and "Pivots": per bone "PanEnabled",
// "TiltEnabled" and "Pan" / "Tilt" with "Weight" and "Angle") and
// "animTranGraph".
//
// The sequence tree: each node is a section whose "_TYPE_" is "FOLDER"
// (every child section is a node) or "SEQUENCE" (its name is a sequence
// name, each child section a holding's parameters for it: bool, int,
// float and string keys, strings reported twice); anything else, or a
// node without a name, is left out with its subtree. The walk starts at
// "Sequences", which must itself be a "FOLDER".
//
// A class: sequences registered (pass 1), holdings and their files,
// layers, procedural entries and their pivots, the sequences' parameters
// (pass 2), then the graph (prescanned, then loaded).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"

class psSECTION;

class animPROJECT_BUILDER {
public:
    virtual ~animPROJECT_BUILDER() = default;

    virtual void PrescanGraph(const psSECTION&) {}
    virtual void SetSkeletonDictionary(const char*) {}
    // False skips the class.
    virtual bool BeginClass(const char*, bool /*streamed*/) { return true; }
    virtual int32_t BeginHolding(const char*) { return -1; }
    virtual int32_t AddHoldingFile(const char*) { return -1; }
    virtual int32_t RegisterSequence(const char*) { return -1; }
    virtual int32_t BeginSequenceHolding(const char*) { return -1; }
    virtual void SetParentProject(const char*) {}
    virtual void SetBoolParam(const char*, bool) {}
    virtual void SetIntParam(const char*, int32_t) {}
    virtual void SetFloatParam(const char*, float) {}
    virtual void SetStringParamLate(const char*, const char*) {}
    virtual void SetStringParam(const char*, const char*) {}
    virtual void AddLayer(const psSECTION&) {}
    virtual int32_t AddProcAnim(const char*, float /*panMin*/, float /*panMax*/, float /*tiltMin*/, float /*tiltMax*/,
                                float /*heightBase*/)
    {
        return -1;
    }
    // axis: 1 pan, 0 tilt.
    virtual void AddPivot(const char* /*bone*/, int32_t /*axis*/, float /*weight*/, float /*angle*/) {}
    virtual void LoadGraph(const psSECTION&) {}

    // The walk's state, written by the walk from the operations' answers
    // (-1 after one that failed).
    int32_t holdingIndex = -1;
    dsSTRING sequenceName;
    int32_t sequenceIndex = -1;
    dsSTRING holdingSectionName;
    int32_t sequenceHoldingIndex = -1;
    int32_t procAnimIndex = -1;
};

// Walks one document (the root section; an empty one does nothing).
void animLoadClassTree(animPROJECT_BUILDER& builder, const psSECTION& root);
// Walks one class section.
void animLoadClass(animPROJECT_BUILDER& builder, const psSECTION& cls);
