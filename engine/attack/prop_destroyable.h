// "prop_destroyable": a property container (registered under "prop_base",
// with a container's description and its "properties" list) that ties its
// health to its explosive: each Update, after its properties' own, the
// explosive property of its tree (propFindExplosive) explodes, without an
// instigator, once the health property of its tree (propFindFireable) is
// dead and the explosive has not exploded yet. Barrels and gas tanks shot
// to nothing go off once; a revived health whose explosive went off stays
// quiet. Without either property it only forwards.
//
// Main thread only.
#pragma once

#include "engine/actor/prop_container.h"
#include "engine/os/ds_class_mask.h"

class propDESTROYABLE_DESC : public propCONTAINER_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;

    static dsCLASS_MASK s_classMask;
};

class propDESTROYABLE : public propCONTAINER {
public:
    void Update() override;
};

// Registers "prop_destroyable" (once); true, nothing done, without the
// property registry, and true also when the registry hands back no entry
// (the class is then left without a factory).
bool destroyableRegister();
