/*
 * Answers the victim selector's questions from the running game: poses come from entity instances,
 * candidates from the player list and either the session or the AI system, and team, flags, health
 * and gravity hold from the entity's properties. Lookups that can fail report it by false or null,
 * and the selector then drops that candidate. Nothing is cached between calls except a class name
 * id and the sight filter, which LineClear refills for each test.
 */
#include "game/cover/dro_game_victim_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/attack/prop_fireable.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/ds/ds_event.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/fsm/use_sensors.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/mp_sync_script.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_stand_in.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_input_conditions.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body.h"

namespace {

// The line-of-sight filter: query flags 2, group mask 0xFFFF9777, type
// mask 4, and neither the owner's nor the candidate's instance.
class VICTIM_SIGHT_FILTER final : public cdtFILTER {
public:
    VICTIM_SIGHT_FILTER() : cdtFILTER(2, 0xFFFF9777u, 4) {}
    bool AcceptInstance(objINSTANCE* instance) override
    {
        // The two instances are excluded on top of the base filter's own rules, which still apply
        // to everything else.
        return instance != owner && instance != candidate && cdtFILTER::AcceptInstance(instance);
    }
    // Plain pointers, set by LineClear just before each test; they mean nothing between tests.
    objINSTANCE* owner = nullptr;
    objINSTANCE* candidate = nullptr;
};

// The body of the gravity property the link holds (flag gravBODY_HELD),
// else its first; null without bodies.
const gravBODY* VictimHeldBody(const propGRAVITY& gravity)
{
    const gravBODY* first = nullptr;
    // A body with the held flag wins wherever it stands in the list; the first live one is only
    // remembered in case none has it.
    for (const propGRAVITY_BODY& entry : gravity.GetBodies()) {
        const gravBODY* body = entry.body.Get();
        if (!body)
            continue;
        if (body->GetFlags() & gravBODY_HELD)
            return body;
        if (!first)
            first = body;
    }
    return first;
}

}   // namespace

bool droGAME_VICTIM_WORLD::Frame(const entENTITY& entity, m3dV& position, m3dV& up, m3dV& forward)
{
    // The outputs stay untouched when there is no instance. The axes are the matrix rows as they
    // are, with any scale in them, so callers normalise what must be of unit length.
    objINSTANCE* instance = entity.GetInstance();
    if (!instance)
        return false;
    m3dMATR world;
    instance->GetMatrix(world);
    up = {world.m[1][0], world.m[1][1], world.m[1][2]};
    forward = {world.m[2][0], world.m[2][1], world.m[2][2]};
    position = {world.m[3][0], world.m[3][1], world.m[3][2]};
    return true;
}

m3dV droGAME_VICTIM_WORLD::LookDirection(const useUSER& user)
{
    m3dV look{0.0f, 0.0f, 0.0f};
    const plrCAMERA_BASE* camera = user.context ? plrFindUserCamera(*user.context) : nullptr;
    // A failed query may have written to look, so it is zeroed again; zero tells the selector to
    // use the body's forward.
    if (camera && !camera->GetLookDirection(look))
        look = {0.0f, 0.0f, 0.0f};
    return look;
}

bool droGAME_VICTIM_WORLD::HasFlag(const useUSER& user, const char* flag)
{
    return user.flags && user.flags->Test(fsmNAME_ID(flag).index);
}

bool droGAME_VICTIM_WORLD::IsMultiplayer() { return dsIsVarTrue("IsMP"); }

bool droGAME_VICTIM_WORLD::IsHost() { return dsIsVarTrue("IsHost"); }

TVX_STAND_IN("droGAME_VICTIM_WORLD", "the multiplayer option store does not exist yet: no option is present (the "
                                     "finishing move's health limit always holds for players)");
bool droGAME_VICTIM_WORLD::MpOption(const char* /*name*/, dsSTRING& /*value*/) { return false; }

void droGAME_VICTIM_WORLD::Candidates(const entENTITY& owner, bool client, std::vector<entENTITY*>& out)
{
    // Entries are appended without clearing the list, so the caller empties it first. Players come
    // first and therefore win over units when both would qualify.
    const gsPLAYER_LIST& players = gsGetPlayerList();
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        const gsPLAYER* player = players.GetPlayer(i);
        auto* entity = player ? dynamic_cast<entENTITY*>(player->entity) : nullptr;
        if (entity && entity != &owner)
            out.push_back(entity);
    }
    if (client) {
        // The network entities: those the session's creations made here.
        const mpSYNC_SCRIPT* session = mpENTITY_MAP::Get().GetSessionSyncScript();
        std::vector<entENTITY*> created;
        if (session)
            session->GetCreatedEntities(created);
        // A player's entity may also be among the created ones; the search keeps it from being
        // listed twice.
        for (entENTITY* entity : created)
            if (entity != &owner && std::find(out.begin(), out.end(), entity) == out.end())
                out.push_back(entity);
        return;
    }
    if (const aiSYSTEM* system = aiGetSystem())
        for (const aiUNIT_ENTRY* entry : system->GetUnitEntries())
            if (aiUNIT* unit = entry ? entry->GetUnit() : nullptr)
                out.push_back(unit);
}

bool droGAME_VICTIM_WORLD::IsOfClass(const entENTITY& entity, dsSTRID className)
{
    // Walks from the entity's own class up through its parents, comparing names as ids, so a class
    // derived from the wanted one matches too. Without a class description the answer is false.
    const iactor* desc = entity.GetClassDesc();
    for (const BRAND_ENTRY* entry = desc ? desc->GetEntry() : nullptr; entry; entry = entry->parent)
        if (dsSTRID(entry->name.CStr()) == className)
            return true;
    return false;
}

const STRID_FLAGS* droGAME_VICTIM_WORLD::UseFlags(const entENTITY& entity)
{
    usePROCESSOR* processor = useFindProcessor(const_cast<entENTITY*>(&entity));
    if (!processor)
        return nullptr;
    const STRID_FLAGS* flags = processor->GetUser().flags;
    return flags ? flags : &processor->GetReportedFlags();
}

bool droGAME_VICTIM_WORLD::Team(const entENTITY& entity, dsSTRID& team)
{
    const propGAME_INFO_IFACE* info = propGetGameInfo(&entity);
    if (!info)
        return false;
    team = info->GetTeam();
    return true;
}

int32_t droGAME_VICTIM_WORLD::Relation(dsSTRID a, dsSTRID b) { return gsTEAMS::Get().GetRelation(a, b); }

bool droGAME_VICTIM_WORLD::Fireable(const entENTITY& entity, bool& deadOrDying, float& health)
{
    // The health is passed on as GetHealthAbs gives it, and healthVictimMax is compared with it
    // directly, so both must be in the same unit.
    const auto* fireable = dynamic_cast<const propFIREABLE*>(propFindFireable(entity.GetContainer()));
    if (!fireable)
        return false;
    deadOrDying = fireable->IsDead();
    health = fireable->GetHealthAbs();
    return true;
}

bool droGAME_VICTIM_WORLD::IsAiLike(const entENTITY& entity)
{
    static const dsSTRID kBrainMp("dro_brain_mp");
    return aiIsBrain(&entity) || IsOfClass(entity, kBrainMp);
}

bool droGAME_VICTIM_WORLD::HeldBy(const entENTITY& candidate, const entENTITY& owner, uint8_t& mode)
{
    // On false, mode is left alone, so the caller sets it beforehand. Flags of 0x0181 give the
    // mode 0x81, whose bit 7 the selector accepts; 0x0101 gives 0x01, which it refuses even though
    // the link exists.
    const propGRAVITY* gravity = droFindGravityProperty(&candidate);
    if (!gravity || gravity->GetConnectedMaster() != &owner)
        return false;
    const gravBODY* body = VictimHeldBody(*gravity);
    mode = body ? static_cast<uint8_t>(body->GetFlags() & 0xFF) : 0;
    return true;
}

bool droGAME_VICTIM_WORLD::LineClear(const m3dV& a, const m3dV& b, const entENTITY& owner, const entENTITY& candidate)
{
    // One filter shared by all calls, so both instances must be set before each test or those of
    // the previous pair would be ignored instead.
    static VICTIM_SIGHT_FILTER filter;
    filter.owner = owner.GetInstance();
    filter.candidate = candidate.GetInstance();
    return cdtWORLD::IsSegmentClear(a, b, &filter);
}
