// objSCENE: the loaded level's templates, instances and static scene.
//
// The least the memory statistics need: the lists (in load order), their
// iteration and lookups by name, and the static scene's object list and
// root. The scene holds pointers; what it lists belongs to the level
// loader. The collision subsystem completes the scene in place.
// Main thread only.
#pragma once

#include "engine/ds/ds_vector.h"

class m3dOBJECT;
class objINSTANCE;
class objTEMPLATE;

class objSCENE {
public:
    objSCENE() = default;
    objSCENE(const objSCENE&) = delete;
    objSCENE& operator=(const objSCENE&) = delete;

    // The template after tpl (the first for null); null at the end or for a
    // template not in the scene.
    objTEMPLATE* NextTemplate(const objTEMPLATE* tpl) const;
    objINSTANCE* NextInstance(const objINSTANCE* instance) const;
    // The template of that name (exact); null for an empty or unknown name.
    objTEMPLATE* FindTemplate(const char* name) const;
    // The instance of that name, compared without regard to case.
    objINSTANCE* FindInstance(const char* name) const;

    dsVECTOR<objTEMPLATE*> templates;
    dsVECTOR<objINSTANCE*> instances;
    dsVECTOR<m3dOBJECT*> staticObjects;
    m3dOBJECT* staticRoot = nullptr;
};

// The scene of the loaded level; null when there is none.
objSCENE* objGetScene();
void objSetScene(objSCENE* scene);
