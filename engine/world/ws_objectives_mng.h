// The objectives manager: the mission objectives of the level being played.
//
// One instance, created with the other singletons before start-up and
// reached through wsGetObjectivesMng.
//
// The least the shell needs: the object and its global. The shared-world
// gameplay builds the objectives in place.
#pragma once

class wsOBJECTIVES_MNG {
public:
    wsOBJECTIVES_MNG() = default;
    wsOBJECTIVES_MNG(const wsOBJECTIVES_MNG&) = delete;
    wsOBJECTIVES_MNG& operator=(const wsOBJECTIVES_MNG&) = delete;
    virtual ~wsOBJECTIVES_MNG() = default;
};

wsOBJECTIVES_MNG* wsGetObjectivesMng();
void wsSetObjectivesMng(wsOBJECTIVES_MNG* manager);
