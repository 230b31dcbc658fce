// "volume_checker": whether a named part of its entity's model is free, no
// other object of the world lying in that part's box.
//
// The description reads "volumeList" (the names of the volume objects of
// the owner's model) and "ignoreList" (kept; no test reads it yet) after
// the entity property keys, and binds "CheckVolume(volumeName : string =
// \"\") : bool" on the owner's script class: the owner's volume checker's
// CheckVolume (true when the owner has none, as for an unknown name).
//
// Init resolves each listed name, in order, to the first object of that
// name below the root of the owner's instance (names without one are
// skipped). CheckVolume(name): true for a name no resolved volume bears
// (the empty name too); else whether the world holds no instance but the
// owner's own in the volume's box (its local box through its world matrix
// when it belongs to an instance), asked of the collision world with query
// flags 0x110 and every group and collision type.
//
// Main thread only.
#pragma once

#include "engine/actor/prop_base.h"
#include "engine/actor/prop_natives_desc.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/ds_class_mask.h"

class m3dOBJECT;

class propVOLUME_CHECKER_DESC : public propNATIVES_DESC<propENT_DESC> {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;

    dsVECTOR<dsSTRING> volumeList;
    dsVECTOR<dsSTRING> ignoreList;

    static dsCLASS_MASK s_classMask;

protected:
    sslNATIVE_LIST& Natives() const override;
};

class propVOLUME_CHECKER : public propENT {
public:
    bool Init() override;
    virtual bool CheckVolume(const char* name);

    struct VOLUME {
        dsSTRING name;
        m3dOBJECT* object = nullptr;
    };
    const dsVECTOR<VOLUME>& GetVolumes() const { return m_volumes; }

private:
    dsVECTOR<VOLUME> m_volumes;
};

// Registers "volume_checker" under "prop_ent" (once); true, nothing done,
// without the property registry.
bool volumeCheckerRegister();
