// The unit's movement, smart-object and turret operations that the unit
// table's movement functions call (ai_unit.h). The commands themselves
// walk the unit through its behaviour stack and navigation agent; until
// they are built here each refuses: false, an empty name, the not-found
// distance 2,000,000 or the path value -1, so no script hears of a move
// that did not happen.
#include "engine/ai/ai_unit.h"

#include "engine/os/os_stand_in.h"

namespace {

// The distance queries' answer for what they do not find.
constexpr float kMovesNotFound = 2000000.0f;
// The path queries' answer without a path.
constexpr float kMovesNoPath = -1.0f;

}   // namespace

TVX_STAND_IN("aiUNIT::MoveToPoint", "the unit's movement commands (MoveToPoint, MoveToHO, MoveToNavSys, their queries, "
                                    "the teleport behind the player, the forced speed, the smart-object and turret "
                                    "uses): each refuses, answering false, \"\", 2,000,000 or -1");
bool aiUNIT::MoveToPoint(const char* wpName, const char* bhvName, const char* type, bool doPushBHV)
{
    (void)wpName;
    (void)bhvName;
    (void)type;
    (void)doPushBHV;
    return false;
}

bool aiUNIT::MoveToHO(const char* hoName, const char* bhvName, const char* type, bool doPushBHV)
{
    (void)hoName;
    (void)bhvName;
    (void)type;
    (void)doPushBHV;
    return false;
}

bool aiUNIT::MoveToNavSys(const char* nsName, const char* bhvName, const char* type, bool doPushBHV)
{
    (void)nsName;
    (void)bhvName;
    (void)type;
    (void)doPushBHV;
    return false;
}

bool aiUNIT::HasHOInNavSys() { return false; }

void aiUNIT::ForgetStuck() {}

bool aiUNIT::IsObjectReachable(const char* objName)
{
    (void)objName;
    return false;
}

float aiUNIT::GetDistToObj(iaIACTOR* object)
{
    (void)object;
    return kMovesNotFound;
}

float aiUNIT::GetDistToWP(const char* wpName)
{
    (void)wpName;
    return kMovesNotFound;
}

dsSTRING aiUNIT::GetClosestPoint(const char* names, const char* separator)
{
    (void)names;
    (void)separator;
    return dsSTRING();
}

float aiUNIT::GetPathRemain() { return kMovesNoPath; }

float aiUNIT::GetDistPlayerToPathEnd() { return kMovesNoPath; }

bool aiUNIT::TryTeleportBehindPlr(float minDistFeature, float fovAngle, float distOffset, float maxDistOffset,
                                  const char* nsName)
{
    (void)minDistFeature;
    (void)fovAngle;
    (void)distOffset;
    (void)maxDistOffset;
    (void)nsName;
    return false;
}

bool aiUNIT::SetForceSpeed(const char* speedName)
{
    (void)speedName;
    return false;
}

void aiUNIT::EndForceSpeed() {}

bool aiUNIT::UseSmartObject(const char* smtObjName, const char* bhvName, const char* invite, bool doPushBHV,
                            const char* typeSpeed)
{
    (void)smtObjName;
    (void)bhvName;
    (void)invite;
    (void)doPushBHV;
    (void)typeSpeed;
    return false;
}

bool aiUNIT::UseSmartObjectInstant(const char* smtObjName, const char* bhvName, bool doPushBHV)
{
    (void)smtObjName;
    (void)bhvName;
    (void)doPushBHV;
    return false;
}

bool aiUNIT::UseTurret(const char* smtObjName, const char* bhvName, bool checkAngles, bool doPushBHV)
{
    (void)smtObjName;
    (void)bhvName;
    (void)checkAngles;
    (void)doPushBHV;
    return false;
}
