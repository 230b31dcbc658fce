// The unit's avoidance commands (aiUNIT, ai_unit.h): the script answers to
// "NoticeGrenade" and "NoticeBonfire" push the avoidance behaviours of
// ai_bhv_avoid.h; a timed bomb is not avoided.
#include <cstdio>

#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_avoid.h"
#include "engine/aibhv/ai_bhv_sns.h"

namespace {

// The command's text for the guard.
void AvoidCommandText(char* out, size_t size, const char* command, const char* reactions, float delay)
{
    std::snprintf(out, size, "%s('%s', %f)", command, reactions ? reactions : "", static_cast<double>(delay));
}

}   // namespace

bool aiUNIT::AvoidGrenade(const char* reactions, float delayToStart)
{
    char text[192];
    AvoidCommandText(text, sizeof text, "AvoidGrenade", reactions, delayToStart);
    if (IsBlocked(text, aiNEED_IDLE_STACK))
        return false;
    const aiDANGER_LIST* dangers = aiGetDangerList();
    aiPERCEPTION* perception = bhvPerceptionOf(*this);
    const aiGRENADE_DANGER* entry =
        dangers && perception ? dangers->FindGrenade(perception->GetDanger().objectId) : nullptr;
    if (!entry)
        return false;
    bhvAV_GRENADE_PARAMS params;
    params.grenade = entry->object;
    params.launchPoint = entry->launchPoint;
    params.throwerPoint = entry->throwerPoint;
    params.delay = delayToStart;
    bhvParseAvoidReactions(reactions, params.reactions);
    perception->MarkDangerHandled();
    if (m_subsystems.best)
        m_subsystems.best->PushByParams(params, true, bhvAVOID_GRENADE_NAME);
    return true;
}

bool aiUNIT::AvoidBonfire(const char* reactions, float delayToStart)
{
    char text[192];
    AvoidCommandText(text, sizeof text, "AvoidBonfire", reactions, delayToStart);
    if (IsBlocked(text, aiNEED_IDLE_STACK))
        return false;
    const aiDANGER_LIST* dangers = aiGetDangerList();
    const aiPERCEPTION* perception = bhvPerceptionOf(*this);
    const aiDANGER_RECORD* danger = perception ? &perception->GetDanger() : nullptr;
    if (!dangers || !danger || !dangers->FindFire(danger->objectId))
        return false;
    bhvAV_BONFIRE_PARAMS params;
    params.dangerId = danger->objectId;
    params.reactions.fallDown = false;
    bhvParseAvoidReactions(reactions, params.reactions);
    if (danger->resetMark) {
        // A unit the fire has hurt does not sit it out.
        params.reactions.rollAway = true;
        params.reactions.wait = false;
    } else if (params.reactions.wait) {
        bhvSNS_PARAMS wait;
        wait.endCondition = &bhvSnsDangerOver;
        if (m_subsystems.best && m_subsystems.best->PushByParams(wait, true, bhvAVOID_FIRE_WAIT_NAME)) {
            if (auto* stack = dynamic_cast<bhvSTACK*>(m_subsystems.best.Get()))
                stack->SetDangerState(bhvDANGER_TAKEN);
            return true;
        }
        params.reactions.wait = false;
    }
    if (m_subsystems.best)
        m_subsystems.best->PushByParams(params, true, bhvAVOID_BONFIRE_NAME);
    return true;
}

bool aiUNIT::AvoidTimedBomb(const char* reactions, float delayToStart)
{
    (void)reactions;
    (void)delayToStart;
    return true;
}
