/*
 * Tallies shots and hits per weapon type and turns them into events, through one actor held by a
 * weak reference. spsRegister starts that actor, and its Init subscribes free handlers to the
 * actor's own map, so a Post under a key comes back as OnShot or OnHit; script hits enter the same
 * way through NativeOnHit. OnShot creates the counter that OnHit only looks up, so a type's shot
 * must be posted before its hits count. Either method may call Report, which sends the tally and
 * restarts it.
 */
#include "engine/attack/sps_stat.h"

#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_game_info.h"
#include "engine/attack/dmg_damage_ref.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_native.h"
#include "engine/ds/ds_param_list.h"
#include "engine/mpgame/mpg_teams.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

constexpr int32_t kStatPriority = 70;
constexpr char kRocketLauncher[] = "ROCKETLAUNCHER";

// Weak: the actor manager may destroy the actor first (RemoveAll).
dsWEAK_REF<iaIACTOR> gStat;

// The event of that name, registered on first use.
void Fire(const char* name, const dsPARAM_LIST_VIEW* params)
{
    // A negative index means there is no event to fire, so the call is dropped silently.
    const int32_t index = dsEVENT_MGR::RegisterEventByText(name);
    if (index >= 0)
        dsEVENT_MGR::FireEvent(index, params);
}

// The game info of an entity: its own when it is one, else the first of
// its property tree.
const propGAME_INFO_IFACE* GameInfoOf(entENTITY* entity)
{
    if (const auto* own = dynamic_cast<const propGAME_INFO_IFACE*>(entity))
        return own;
    return propGetGameInfo(entity);
}

// The map passes untyped pointers, so the context must be the spsSTAT given to Subscribe and the
// data exactly the type its key stands for: a dsSTRID here, an spsHIT_REC for a hit. Nothing
// checks this at run time.
void OnShotHandler(void* context, void* data)
{
    static_cast<spsSTAT*>(context)->OnShot(*static_cast<const dsSTRID*>(data));
}
void OnHitHandler(void* context, void* data)
{
    static_cast<spsSTAT*>(context)->OnHit(*static_cast<const spsHIT_REC*>(data));
}
void OnMissHandler(void*, void*) {}

// "OnHitSSL(dmg : dmgDAMAGE, wounded : object)".
void NativeOnHit(void*, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    // Fewer than two arguments: nothing.
    if (count < 2 || !arguments)
        return;
    const dmgDAMAGE* damage = dmgDamageOf(arguments[0]);
    const sslOBJ_REF wounded = arguments[1].ToSslRef();
    // The native pointer is untyped, so it is first taken as iaIACTOR and only then cast
    // dynamically; an actor that is no entity gives null and the hit is dropped below.
    void* native = wounded ? wounded.GetNative() : nullptr;
    auto* actor = native ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(native)) : nullptr;
    spsSTAT* stat = spsGetStat();
    if (!damage || !actor || !stat)
        return;
    // killed and shotId keep their defaults, false and 0, so this hit can raise a count or a team
    // flag but never reaches the kill events.
    spsHIT_REC record;
    record.gunType = damage->params.typeGun;
    record.word = damage->extra;
    record.shooter.Set(damage->params.shooter.Get());
    record.wounded.Set(actor);
    stat->Post(spsHitKey(), &record);
}

}   // namespace

dsSTRID spsShootKey()
{
    static const dsSTRID key("sps_shoot");
    return key;
}
dsSTRID spsHitKey()
{
    static const dsSTRID key("sps_hit");
    return key;
}
dsSTRID spsMissKey()
{
    static const dsSTRID key("sps_miss");
    return key;
}

// --- the description ------------------------------------------------------------------------

void spsSTAT_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    iactor::DeclareFields(section, context);
    // A null section leaves the present thresholds alone; any other replaces the whole list, even
    // when it has no sub-sections.
    if (!section.IsNull()) {
        m_thresholds.clear();
        for (int i = 0; i < section.Count(); ++i) {
            psSECTION type;
            if (!psDataToSection(section.GetValueAt(i), type) || type.IsNull())
                continue;
            // A sub-section without numShots is stored as 0, not as the default of 10. With 0 the
            // first shot already passes the threshold, so each shot is reported by itself.
            m_thresholds.push_back({section.GetKeyName(i), type.GetIntDef("numShots", 0)});
        }
    }
    if (!BeginOwnBinding(m_bound))
        return;
    const sslCLASS_REF cls = GetClass();
    int index = -1;
    if (!cls.IsNull())
        cls.AddCbFunc("OnHitSSL(dmg : dmgDAMAGE, wounded : object)", &NativeOnHit, context, &index);
}

int32_t spsSTAT_DESC::GetThreshold(dsSTRID type) const
{
    // The first match wins, so an entry added later for a type already listed has no effect.
    for (const THRESHOLD& t : m_thresholds)
        if (t.type == type)
            return t.numShots;
    return spsDEFAULT_THRESHOLD;
}

// --- the actor ------------------------------------------------------------------------------

bool spsSTAT::Init(intptr_t data)
{
    if (!iaIACTOR::Init(data))
        return false;
    // Dropping this actor's earlier subscriptions first keeps a repeated Init from subscribing
    // twice, which would count each shot double.
    m_handlers.UnsubscribeContext(this);
    m_handlers.Subscribe(spsShootKey().GetStr(), &OnShotHandler, this);
    m_handlers.Subscribe(spsHitKey().GetStr(), &OnHitHandler, this);
    m_handlers.Subscribe(spsMissKey().GetStr(), &OnMissHandler, this);
    return true;
}

int32_t spsSTAT::Threshold(dsSTRID type) const
{
    // A class description of another type is not an error; the default threshold applies.
    const auto* desc = dynamic_cast<const spsSTAT_DESC*>(GetClassDesc());
    return desc ? desc->GetThreshold(type) : spsDEFAULT_THRESHOLD;
}

const spsSTAT::COUNTER* spsSTAT::FindCounter(dsSTRID type) const
{
    // The map is keyed by the address of the text, not its characters. This works because equal
    // ids share one interned string; a pointer to any other copy of the text would not be found.
    const auto at = m_counters.find(type.GetStr());
    return at == m_counters.end() ? nullptr : &at->second;
}

void spsSTAT::Report(dsSTRID type, COUNTER& counter)
{
    dsVECTOR_PARAM_LIST params;
    params.AddStrId(dsSTRID("type"), type);
    params.AddInt(dsSTRID("numShots"), counter.shots);
    params.AddInt(dsSTRID("numHits"), counter.hits);
    Fire("ShootingStat", &params);
    // The entry is zeroed in place and stays in the map, so the caller's reference remains valid
    // and later hits of the type still find a counter.
    counter = COUNTER{};
}

void spsSTAT::OnShot(dsSTRID type)
{
    if (!type.IsValid() || type.IsEmpty())
        return;
    COUNTER& counter = m_counters[type.GetStr()];
    ++counter.shots;
    // With the threshold of 10, shots 1 to 10 only count and shot 11 reports numShots 11, unless a
    // hit after shot 10 has already reported and restarted the count.
    if (counter.shots > Threshold(type))
        Report(type, counter);
}

void spsSTAT::OnHit(const spsHIT_REC& record)
{
    // This comes before the type checks, so a hit without a gun type, or of a type never shot,
    // still flags the shooter.
    MarkShootTeam(record);
    if (!record.gunType.IsValid() || record.gunType.IsEmpty())
        return;
    const auto at = m_counters.find(record.gunType.GetStr());
    if (at == m_counters.end())
        return;
    COUNTER& counter = at->second;
    ++counter.hits;
    // Equality catches the hit that follows the threshold's last shot: with 10, a hit after shot
    // 10 reports numShots 10 with that hit included. Below 10 the hit is only added.
    if (counter.shots == Threshold(record.gunType))
        Report(record.gunType, counter);
    if (!record.killed)
        return;
    if (std::strcmp(record.gunType.GetStr(), kRocketLauncher) == 0) {
        // A kill without a shot id joins no run: kills of unknown shots
        // must not add up to one rocket's.
        if (record.shotId != 0 && record.shotId == m_lastRocketShot) {
            ++m_rocketRun;
        } else {
            m_lastRocketShot = record.shotId;
            m_rocketRun = 1;
        }
        if (m_rocketRun >= spsROCKET_RUN) {
            Fire("Rocketman", nullptr);
            // Clearing the id as well as the count makes a fourth kill by the same shot begin
            // again at 1.
            m_lastRocketShot = 0;
            m_rocketRun = 0;
        }
    }
    dsVECTOR_PARAM_LIST params;
    params.AddStrId(dsSTRID("type"), record.gunType);
    Fire("KillEnemy", &params);
}

void spsSTAT::MarkShootTeam(const spsHIT_REC& record)
{
    entENTITY* shooter = record.shooter.Get();
    // Only a local player's hits in competitive multiplayer go further; a shooter already
    // destroyed gives null here.
    if (!shooter || !sysIsLocalPlayer(shooter) || !dsIsVarTrue("IsMP") || dsIsVarTrue("IsCoop"))
        return;
    entENTITY* wounded = record.wounded.Get();
    if (!wounded)
        return;
    const propGAME_INFO_IFACE* shooterInfo = GameInfoOf(shooter);
    const propGAME_INFO_IFACE* woundedInfo = GameInfoOf(wounded);
    if (!shooterInfo || !woundedInfo)
        return;
    const bool enemy = gsTEAMS::Get().GetRelation(woundedInfo->GetTeam(), shooterInfo->GetTeam()) == gsTEAM_ENEMY;
    // The flag is only raised here, never lowered, so a shooter who hits both sides can carry both
    // flags.
    shooter->SetNamedFlag(dsSTRID(enemy ? "SHOOT_ENEMY" : "SHOOT_FRIEND"), true);
}

// --- the registration -----------------------------------------------------------------------

spsSTAT* spsGetStat() { return dynamic_cast<spsSTAT*>(gStat.Get()); }

bool spsRegister()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return true;
    // The class outlives the actor: after spsRelease a new spsRegister finds the description and
    // only starts a new actor.
    if (!brand->FindDesc(spsSTAT_CLASS)) {
        static dsCLASS_MASK mask;
        iaRegisterActorClass<spsSTAT_DESC, spsSTAT>(brand, spsSTAT_CLASS, mask);
    }
    if (gStat.Get())
        return true;
    spsSTAT* stat = iaStartActorOfClass<spsSTAT>(spsSTAT_CLASS, spsSTAT_CLASS, kStatPriority);
    gStat.Set(stat);
    return stat != nullptr;
}

void spsRelease()
{
    if (iaIACTOR* stat = gStat.Get())
        iaMANAGER::Get().RemoveObject(stat, nullptr);
    // Forgetting the actor here makes spsGetStat return null and lets the next spsRegister start
    // another.
    gStat.Set(nullptr);
}
