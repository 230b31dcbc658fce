/*
 * Builds the shared flag numbers and names of the gravity code as function-local statics, each on
 * its first call, and keeps them until the program ends. droInitGravityGlobals calls the getters
 * once at start-up, so later calls only read a finished value.
 */
#include "game/gravity/dro_globals.h"

#include "engine/ds/ds_flags.h"
#include "game/gravity/dro_prop_gravity_mp.h"

int droPumpLowDisableFlag()
{
    // The lookup runs once, so a -1 from a full name list also stays for good.
    static const int flag = fsmNameIndex(dsSTRID(droPUMP_LOW_DISABLE_FLAG_NAME));
    return flag;
}

int droPumpHighDisableFlag()
{
    static const int flag = fsmNameIndex(dsSTRID(droPUMP_HIGH_DISABLE_FLAG_NAME));
    return flag;
}

dsSTRID droCheckAllowGravityChangeToLowId()
{
    static const dsSTRID id("CheckAllowGravityChangeToLow");
    return id;
}

dsSTRID droCheckAllowGravityChangeToHighId()
{
    static const dsSTRID id("CheckAllowGravityChangeToHigh");
    return id;
}

dsSTRID droLeftHandId()
{
    static const dsSTRID id("left_hand");
    return id;
}

void droInitGravityGlobals()
{
    droPumpLowDisableFlag();
    droPumpHighDisableFlag();
    droCheckAllowGravityChangeToLowId();
    droCheckAllowGravityChangeToHighId();
    droLeftHandId();
    droGravObjDataType(droGRAVOBJ_TYPE::DATA);
    droGravObjDataType(droGRAVOBJ_TYPE::AREA);
    droGravObjDataType(droGRAVOBJ_TYPE::HOLD);
    droGravObjDataType(droGRAVOBJ_TYPE::STATE);
    droPropGravityInterface();
}
