#include "engine/ai/ai_squad.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("aiSQUAD", "ties a group to its fronts and answers member-to-front distances for level scripts");
dsCLASS_MASK& aiSQUAD_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

void aiSQUAD_DESC::GetClassMask(dsCLASS_MASK& out) const { out = ClassMask(); }
