/*
 * Maps each gravEVENT to a handler-map id and sorts a gravity vector into the zero, normal or high
 * event. Ids are built from a table of group and name pairs and cached in one static array, which
 * the header's gravEventKey also reads through gravGetEventId.
 */
#include "game/gravity/grav_events.h"

#include <string>

#include "game/gravity/grav_body.h"

namespace {

struct NAME {
    const char* group;   // null: no group
    const char* name;
};

// Rows match gravEVENT by position alone, so a new event needs its row at the same place in both
// lists.
const NAME kNames[gravEV_COUNT] = {
    {"fsm", "init"},
    {"gravity", "normal"},
    {"gravity", "high"},
    {"gravity", "zero"},
    {"gravity", "gravlink_pump"},
    {"gravity", "pre_push"},
    {"phys", "apply_speed"},
    {"phys", "apply_ang_speed"},
    {"phys", "apply_accel"},
    {"phys", "set_speed"},
    {"ragdoll", "start"},
    {nullptr, "orient_up"},
    {"bfsm", "enable_cdt"},
    {"bfsm", "switch_cdt_to_phys"},
    {"gvl", "body_applied"},
    {"gvl", "body_applied_hig"},
    {"gravity_pump", "pump_perform"},
    {"gravity_pump", "get_const_gravity"},
    {"gravity_pump", "is_pumpable_low"},
    {"gravity_pump", "is_pumpable_high"},
};

// A high gravity is longer than this many world strengths.
constexpr float kHighGravity = 1.2f;

}   // namespace

dsSTRID gravGetEventId(gravEVENT event)
{
    static dsSTRID ids[gravEV_COUNT];
    if (event < 0 || event >= gravEV_COUNT)
        return dsSTRID();
    // The null id marks a slot that is not built yet.
    if (ids[event] == dsSTRID()) {
        const NAME& n = kNames[event];
        const std::string text = n.group ? std::string(n.group) + "__" + n.name : std::string(n.name);
        ids[event] = dsSTRID(text.c_str());
    }
    return ids[event];
}

gravEVENT gravClassifyGravity(const m3dV& gravity, float world)
{
    // Only length counts, not direction: with a world strength of 10, length 11 is normal and 13
    // is high.
    const float length = gravity.Length();
    if (length < gravZERO_EPSILON)
        return gravEV_GRAVITY_ZERO;
    return length > kHighGravity * world ? gravEV_GRAVITY_HIGH : gravEV_GRAVITY_NORMAL;
}
