// The unit's avoidance commands: the guard here, the avoidance itself the
// behaviour families' hooks (ai_behav_hooks.h).
#include <cstdio>

#include "engine/ai/ai_behav_hooks.h"
#include "engine/ai/ai_unit.h"

namespace {

// The command's text for the guard.
void AvoidCommandText(char* out, size_t size, const char* command, const char* reactions, float delay)
{
    // A null pointer must not reach %s, so missing reactions print as an empty text. With no
    // reactions and a delay of 0.5 the guard is given AvoidGrenade('', 0.500000).
    std::snprintf(out, size, "%s('%s', %f)", command, reactions ? reactions : "", static_cast<double>(delay));
}

}   // namespace

bool aiUNIT::AvoidGrenade(const char* reactions, float delayToStart)
{
    char text[192];
    AvoidCommandText(text, sizeof text, "AvoidGrenade", reactions, delayToStart);
    const auto avoid = bhvGetFamilyHooks().avoidGrenade;
    // The guard is asked before the hook, so a blocked unit never starts the avoidance. With no
    // hook registered the pointer is null and the command answers false.
    return !IsBlocked(text, aiNEED_IDLE_STACK) && avoid && avoid(*this, reactions, delayToStart);
}

bool aiUNIT::AvoidBonfire(const char* reactions, float delayToStart)
{
    char text[192];
    AvoidCommandText(text, sizeof text, "AvoidBonfire", reactions, delayToStart);
    const auto avoid = bhvGetFamilyHooks().avoidBonfire;
    return !IsBlocked(text, aiNEED_IDLE_STACK) && avoid && avoid(*this, reactions, delayToStart);
}

bool aiUNIT::AvoidTimedBomb(const char* reactions, float delayToStart)
{
    (void)reactions;
    (void)delayToStart;
    return true;
}
