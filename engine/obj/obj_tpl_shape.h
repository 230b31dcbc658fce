// cdtTPL_SHAPE: one exact collision shape of a template: the physics
// layer's collision body built over one object of the template's tree, its
// description and that source object.
//
// A template's shapes (objTEMPLATE::shapes) are built by
// objTEMPLATE::BuildCollisionShapes from the objects the eligibility rules
// accept (obj_template_shapes.cpp), reusing the shape cache records the
// template file carried (chunk 782, cdtMESH) when they still fit their
// objects, and released when the physics world goes. The templates whose
// shapes are to exist while a physics world exists form the registered set
// (objTEMPLATE::RegisterCollisionShapes, cdtBuildAllTemplateShapes,
// cdtReleaseAllTemplateShapes).
//
// Main thread only: built and released during level loading and physics
// world creation and teardown.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

class cdtFILTER;
class m3dOBJECT;
class objINSTANCE;
class objTEMPLATE;
class physCOLLISION_BODY;

// The description of a shape's source.
struct cdtSHAPE_DESC {
    static constexpr int32_t KIND_OBJECT_MESH = 4;
    int32_t kind = 5;
    dsVECTOR<int16_t> nodeIndices;   // one: the source object's nodeIndex
    int32_t faceCount = 0;
    int32_t vertexCount = 0;
    physCOLLISION_BODY* body = nullptr;   // back pointer, not owned
};

struct cdtTPL_SHAPE {
    cdtTPL_SHAPE() = default;
    ~cdtTPL_SHAPE() { Release(); }
    cdtTPL_SHAPE(const cdtTPL_SHAPE&) = delete;
    cdtTPL_SHAPE& operator=(const cdtTPL_SHAPE&) = delete;

    // Takes the body out of any world, deletes it and the description.
    void Release();
    // The node of instance (null: the source object itself) the shape stands
    // for, its nodeIndex being the description's first, and accepted by the
    // filter's object test when a filter is given; the body is bound to that
    // object's positions and faces. Null when there is none, the filter
    // refuses it or the body cannot take its geometry.
    m3dOBJECT* ResolveObject(objINSTANCE* instance, cdtFILTER* filter) const;
    int16_t GetNodeIndex() const { return desc && !desc->nodeIndices.IsEmpty() ? desc->nodeIndices[0] : -1; }

    physCOLLISION_BODY* body = nullptr;   // owned
    cdtSHAPE_DESC* desc = nullptr;        // owned
    m3dOBJECT* source = nullptr;          // the template's object
    bool fromCache = false;               // the body's tree came from the shape cache
};

// Builds the shapes of every registered template (with the recheck);
// called when the physics world is created.
void cdtBuildAllTemplateShapes();
// Releases the shapes of every registered template, which stay registered;
// called when the physics world is torn down (the kit says so meanwhile).
void cdtReleaseAllTemplateShapes();
// Whether the template is in the registered set.
bool cdtIsTemplateRegistered(const objTEMPLATE* tpl);
