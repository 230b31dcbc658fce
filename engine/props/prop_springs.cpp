#include "engine/props/prop_springs.h"

#include "engine/actor/prop_find.h"
#include "engine/os/os_stand_in.h"

dsCLASS_MASK propSPRINGS_DESC::s_classMask;

const dsCLASS_MASK& propSPRINGS_DESC::GetClassMask() const { return s_classMask; }

TVX_STAND_IN("propSPRINGS::Push", "the springs property: its springs on the model's nodes, which take a hit's "
                                  "push and swing; not registered yet, so no entity has springs");
bool propSPRINGS::Push(m3dOBJECT*, const m3dV&, const m3dV&) { return false; }

propSPRINGS* propFindSprings(propBASE* root)
{
    if (!root || propSPRINGS_DESC::s_classMask.IsEmpty())
        return nullptr;
    return dynamic_cast<propSPRINGS*>(propFindByMask(root, propSPRINGS_DESC::s_classMask));
}
