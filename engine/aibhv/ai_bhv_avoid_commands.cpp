/*
 * Turns the danger held by a unit's perception into a behaviour on its stack. Both functions first
 * look the danger's object id up in the AI system's list and return false, with nothing changed,
 * when it is not there. Then they parse the reaction words into a parameter object and push it.
 * True means that the danger was found, not that a push succeeded.
 */
#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_avoid.h"
#include "engine/aibhv/ai_bhv_sns.h"

bool bhvAvoidGrenade(aiUNIT& unit, const char* reactions, float delayToStart)
{
    const aiDANGER_LIST* dangers = aiGetDangerList();
    aiPERCEPTION* perception = bhvPerceptionOf(unit);
    base_stack* stack = unit.GetSubsystems().best.Get();
    const aiGRENADE_DANGER* entry =
        dangers && perception ? dangers->FindGrenade(perception->GetDanger().objectId) : nullptr;
    if (!entry)
        return false;
    bhvAV_GRENADE_PARAMS params;
    params.grenade = entry->object;
    params.launchPoint = entry->launchPoint;
    params.throwerPoint = entry->throwerPoint;
    params.delay = delayToStart;
    // Parsing only adds flags, so with a null text no roll is on and ChooseReaction falls down.
    bhvParseAvoidReactions(reactions, params.reactions);
    perception->MarkDangerHandled();
    if (stack)
        stack->PushByParams(params, true, bhvAVOID_GRENADE_NAME);
    return true;
}

bool bhvAvoidBonfire(aiUNIT& unit, const char* reactions, float delayToStart)
{
    (void)delayToStart;
    const aiDANGER_LIST* dangers = aiGetDangerList();
    const aiPERCEPTION* perception = bhvPerceptionOf(unit);
    base_stack* stack = unit.GetSubsystems().best.Get();
    const aiDANGER_RECORD* danger = perception ? &perception->GetDanger() : nullptr;
    if (!dangers || !danger || !dangers->FindFire(danger->objectId))
        return false;
    bhvAV_BONFIRE_PARAMS params;
    params.dangerId = danger->objectId;
    // Cleared before the text is read, because the default is on and parsing cannot turn it off;
    // "FallDown" in the text still sets it.
    params.reactions.fallDown = false;
    bhvParseAvoidReactions(reactions, params.reactions);
    // The mark overrides the text: "Wait" alone gives a wait without the mark and a roll with it.
    if (danger->resetMark) {
        // A unit the fire has hurt does not sit it out.
        params.reactions.rollAway = true;
        params.reactions.wait = false;
    } else if (params.reactions.wait) {
        bhvSNS_PARAMS wait;
        wait.endCondition = &bhvSnsDangerOver;
        if (stack && stack->PushByParams(wait, true, bhvAVOID_FIRE_WAIT_NAME)) {
            // aiAVOID_BONFIRE takes the danger up in its own ApplyParams; for the wait it is done
            // here, once the push has succeeded.
            if (auto* full = dynamic_cast<bhvSTACK*>(stack))
                full->SetDangerState(bhvDANGER_TAKEN);
            return true;
        }
        // A wait that could not be pushed falls through to the bonfire avoidance.
        params.reactions.wait = false;
    }
    if (stack)
        stack->PushByParams(params, true, bhvAVOID_BONFIRE_NAME);
    return true;
}
