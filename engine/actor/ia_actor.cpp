#include "engine/actor/ia_actor.h"

iaIACTOR::iaIACTOR() : iaOBJECT(0) { m_stateBits.actor = this; }

dsCLASS_MASK& iaGetActorClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

dsCLASS_MASK& iaGetEntityClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}
