#include "engine/aibhv/ai_bhv_avoid.h"

#include <cstring>

#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_query_filter.h"
#include "engine/ai/ai_target.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_sns.h"
#include "engine/col/cdt_world.h"
#include "engine/ds/ds_strid.h"
#include "engine/obj/obj_instance.h"

namespace {

// The escape candidates' turns about the unit's up axis, after the first.
constexpr float kAvoidEscapeTurns[] = {45.0f, -45.0f, 90.0f, -90.0f};
// The query flags of the escape ray: back faces kept, the first hit ends it.
constexpr uint32_t kAvoidEscapeQuery = 3;

// Sets the flag of one item [begin, end) when it is a reaction word.
void AvoidSetWord(const char* begin, size_t length, bhvAVOID_REACTIONS& flags)
{
    const struct {
        const char* word;
        bool bhvAVOID_REACTIONS::*flag;
    } kWords[] = {
        {"FallDown", &bhvAVOID_REACTIONS::fallDown},
        {"RollAway", &bhvAVOID_REACTIONS::rollAway},
        {"RollAwayAndWait", &bhvAVOID_REACTIONS::rollAwayAndWait},
        {"Wait", &bhvAVOID_REACTIONS::wait},
    };
    for (const auto& entry : kWords)
        if (std::strlen(entry.word) == length && std::strncmp(entry.word, begin, length) == 0)
            flags.*entry.flag = true;
}

}   // namespace

void bhvParseAvoidReactions(const char* text, bhvAVOID_REACTIONS& flags)
{
    if (!text)
        return;
    const char* begin = text;
    for (;;) {
        const char* end = std::strchr(begin, ',');
        const size_t length = end ? size_t(end - begin) : std::strlen(begin);
        if (length > 0)
            AvoidSetWord(begin, length, flags);
        if (!end)
            return;
        begin = end + 1;
    }
}

bool bhvFindEscapePoint(const m3dV& danger, const m3dV& position, const m3dV& up, const bhvESCAPE_RAY& blocked,
                        m3dV& out)
{
    m3dV axis = up;
    if (!axis.Normalize())
        return false;
    m3dV away = position - danger;
    away = away - axis * m3dV::Dot(away, axis);
    if (!away.Normalize())
        return false;
    const m3dV from = position + up * 0.5f;
    const m3dV first = position + away * bhvESCAPE_DISTANCE;
    if (!blocked || !blocked(from, first)) {
        out = first;
        return true;
    }
    for (float turn : kAvoidEscapeTurns) {
        m3dV candidate;
        m3dRotateAroundAxis(position, axis, turn, first, candidate);
        if (!blocked(from, candidate)) {
            out = candidate;
            return true;
        }
    }
    return false;
}

bool bhvEscapeRayBlocked(const aiUNIT& unit, const m3dV& from, const m3dV& to)
{
    aiGENERAL_FILTER filter(kAvoidEscapeQuery, 0xFFFFFFFFu, uint32_t(cdtTYPE_MASK_ALL),
                            uint32_t(cdtTYPE_MASK_ALL >> 32), unit.GetInstance());
    return !cdtWORLD::IsSegmentClear(from, to, &filter);
}

void bhvRollTo(aiUNIT& unit, const m3dV& point)
{
    static const dsSTRID roll("move_floor__roll");
    if (aiBODY* body = unit.GetBody())
        body->SendEvent(roll, &point);
}

void bhvSendBodyEvent(aiUNIT& unit, const char* event)
{
    if (aiBODY* body = unit.GetBody())
        body->SendEvent(dsSTRID(event));
}

aiPERCEPTION* bhvPerceptionOf(const aiUNIT& unit)
{
    return dynamic_cast<aiPERCEPTION*>(unit.GetSubsystems().perc.Get());
}

bool bhvSnsDangerOver(bhvSNS& wait, const int32_t words[2])
{
    (void)words;
    const aiUNIT* unit = wait.GetOwner();
    const aiPERCEPTION* perception = unit ? bhvPerceptionOf(*unit) : nullptr;
    return !perception || perception->GetDanger().kind == aiDANGER_NONE;
}
