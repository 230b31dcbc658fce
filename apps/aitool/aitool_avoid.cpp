/*
 * Stages one danger 2 m from a headless unit, gives the unit one avoidance command and prints how
 * it reacts and how long the behaviour runs. The arguments are checked before any engine state is
 * touched; then the scene, the AI system and the danger are set up, each needed by the step after
 * it. The parsed draw travels through a file-level variable to the grenade behaviour that the
 * installed factory makes. Both the reaction and the end of the run are read from the top entry of
 * the unit's behaviour stack.
 */
#include "apps/aitool/aitool_avoid.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_avoid.h"
#include "engine/aibhv/ai_bhv_avoid_bonfire.h"
#include "engine/aibhv/ai_bhv_avoid_grenade.h"
#include "engine/aibhv/ai_bhv_sns.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The draw the tool's grenade avoidance answers.
float gAvoidToolDraw = 0.0f;

// Replaces the draw with a fixed value, so the same command line leads to the same choice of
// reaction.
class TOOL_GRENADE : public aiAVOID_GRENADE {
public:
    using aiAVOID_GRENADE::aiAVOID_GRENADE;
    float Draw() override { return gAvoidToolDraw; }
};

bhvBASE* AvoidToolFactory(int32_t kind, aiUNIT* unit)
{
    // Kinds other than the grenade one get null here, so only that behaviour is replaced by the
    // tool's subclass.
    return kind == bhvAV_GRENADE_KIND ? new TOOL_GRENADE(unit) : nullptr;
}

// The whole text as a number in [0, 1].
bool AvoidToolDraw(const char* text, float& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtof(text, &end);
    // Text such as "0.5x" fails because parsing stops at the x, and empty text because nothing is
    // consumed. NaN fails both range comparisons. The output is written even when the answer is
    // false.
    return end != text && *end == '\0' && errno == 0 && out >= 0.0f && out <= 1.0f;
}

// The reaction the unit's stack shows after the command.
const char* AvoidToolReaction(const bhvSTACK& stack)
{
    // An empty stack gives null, which every cast below turns into null again, so the answer is
    // then "none".
    const bhvBASE* top = stack.EntryCount() > 0 ? stack.Entry(stack.EntryCount() - 1) : nullptr;
    if (const auto* grenade = dynamic_cast<const aiAVOID_GRENADE*>(top)) {
        // A grenade behaviour without a reaction gets an empty name and so reports "fall down",
        // like any name not matched below.
        const char* name = grenade->Reaction() ? grenade->Reaction()->Name() : "";
        return std::strcmp(name, "RollAway") == 0          ? "roll away"
               : std::strcmp(name, "RollAwayAndWait") == 0 ? "roll away and wait"
                                                           : "fall down";
    }
    if (const auto* bonfire = dynamic_cast<const aiAVOID_BONFIRE*>(top))
        return bonfire->EscapePending() ? "roll away" : "none";
    if (dynamic_cast<const bhvSNS*>(top))
        return "wait";
    return "none";
}

// Whether the behaviour the command pushed still runs.
bool AvoidToolRunning(const bhvSTACK& stack)
{
    // An emptied stack and a closed top entry both count as ended; the count is tested first so
    // that the index is never -1.
    return stack.EntryCount() > 0 && stack.Entry(stack.EntryCount() - 1)->IsOpen();
}

}   // namespace

int aitoolAvoid(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage)
{
    const bool grenade = argc >= 4 && std::strcmp(argv[2], "grenade") == 0;
    const bool bonfire = argc >= 4 && std::strcmp(argv[2], "bonfire") == 0;
    float draw = 0.0f;
    // The number is parsed only when a fifth argument exists; otherwise the draw stays 0.
    if ((!grenade && !bonfire) || argc > 5 || (argc == 5 && !AvoidToolDraw(argv[4], draw))) {
        std::fputs(usage, err);
        return 2;
    }
    if (!iaRegisterActorClasses() || !entInitEntities() || !aiRegisterUnitClasses()) {
        std::fputs("aitool: avoid: the actor classes do not register\n", err);
        return 1;
    }
    gAvoidToolDraw = draw;
    sslGetSystem()->Init();
    psLoaderCreate();
    bhvSetGameFactory(&AvoidToolFactory);
    // Declared outside the inner block, so the scene outlives the AI system and the unit.
    objSCENE scene;
    objSetScene(&scene);
    int result = 0;
    {
        aiSYSTEM system;
        aiSetSystem(&system);
        // The danger: an entity whose instance stands 2 m from the unit.
        auto* danger = dynamic_cast<entENTITY*>(iaCreateActorByClass("entity"));
        objINSTANCE* instance = scene.CreateInstance(scene.AllocTemplate(), nullptr);
        if (danger && instance) {
            instance->SetPosition({2.0f, 0.0f, 0.0f});
            danger->SetInstance(instance);
        }
        // Reached with the instance already placed and attached, so the danger has its position
        // when it starts.
        if (!danger || !instance || !iaMANAGER::Get().StartObject(danger, 0)) {
            std::fputs("aitool: avoid: no danger object\n", err);
            result = 1;
        } else {
            aiUNIT unit;
            unit.SetBody(new aiBODY(&unit));
            auto* perception = new aiPERCEPTION(&unit);
            unit.GetSubsystems().perc.Reset(perception);
            auto* stack = new bhvSTACK(&unit);
            unit.GetSubsystems().best.Reset(stack);
            unit.GetState().flags |= aiFLAG2_GRENADE_AVOIDANCE;
            bool done = false;
            if (grenade) {
                // The danger goes into the system's list and into the unit's own perception before
                // the command is given.
                system.dangers.AddGrenade(nullptr, danger, {}, {});
                perception->NoticeGrenade(danger);
                done = unit.AvoidGrenade(argv[3], 0.0f);
            } else {
                system.dangers.AddFire(danger, false);
                perception->NoticeBonfire(danger);
                done = unit.AvoidBonfire(argv[3], 0.0f);
            }
            // A refused command is a normal result: it prints "refused", runs no frames and leaves
            // the exit code at 0.
            std::fprintf(out, "%s\n", done ? AvoidToolReaction(*stack) : "refused");
            constexpr float kStep = 0.05f;
            constexpr int kFrames = 400;
            constexpr int kFireOut = 20;   // the fire goes out after 1 s
            int frame = 0;
            // The frame limit ends a behaviour that never closes: 400 frames of 0.05 s make 20 s.
            while (done && AvoidToolRunning(*stack) && frame < kFrames) {
                stack->FrameStep(kStep);
                ++frame;
                // Tested again after the step, since that step may have ended the behaviour; the
                // fire then stays and no line is printed. Frame 20 gives 20 * 0.05 = 1.00 s.
                if (bonfire && frame == kFireOut && AvoidToolRunning(*stack)) {
                    system.dangers.RemoveFire(danger);
                    perception->DangerGone(danger);   // the unit is in no target registry
                    std::fprintf(out, "fire out after %.2f s\n", static_cast<double>(float(frame) * kStep));
                }
            }
            if (done)
                std::fprintf(out, "%s after %.2f s\n", AvoidToolRunning(*stack) ? "not done" : "done",
                             static_cast<double>(float(frame) * kStep));
            // The danger list and the subsystems are emptied while the unit and the system they
            // were used with still exist.
            system.dangers.Clear();
            unit.GetSubsystems().Clear();
        }
        aiSetSystem(nullptr);
    }
    iaMANAGER::Get().RemoveAll();
    objSetScene(nullptr);
    bhvSetGameFactory(nullptr);
    psLoaderDestroy();
    return result;
}
