/*
 * Turns hits into area pumps of the gravity system through three end-effect classes. The zg and hg
 * effects go through PumpFor, which checks that the source is controlled here and has a weapon
 * behind it, fills a request with FillPumpParams and hands it to Pump. The shockwave effect builds
 * its own request and calls Pump directly. The zg effect also spawns several copies of an entity,
 * by rules read in DeclareFields. A cursor filter that refuses what the player holds is registered
 * together with the effects.
 */
#include "game/gravlink/dro_ee_gravity_pump.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/pjl_base.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/col/cdt_result.h"
#include "engine/ds/ds_event.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_section.h"
#include "game/gravity/dro_gravity_mng.h"
#include "game/gravity/dro_gravity_pump.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravlink/prop_grap_mng.h"
#include "game/gravlink/wpn_gravlink.h"

namespace {

// What a hit's source stands for: the weapon that fired it and the
// character behind it.
struct GRP_SOURCE {
    entENTITY* weapon = nullptr;
    entENTITY* shooter = nullptr;
};

// A projectile names its sender and shooter itself. Another source is taken as the weapon, and the
// holder from its weapon property as the shooter. Since the weapon stands in for a missing
// shooter, the shooter is null only when the weapon is null too.
GRP_SOURCE GrpResolveSource(entENTITY* source)
{
    GRP_SOURCE out;
    if (!source)
        return out;
    if (const auto* projectile = dynamic_cast<const pjlBASE*>(source)) {
        out.weapon = projectile->GetSender();
        out.shooter = projectile->GetShooter();
    } else {
        out.weapon = source;
        if (const auto* weapon = dynamic_cast<const wpnWEAPON*>(propFindWeapon(source->GetContainer())))
            out.shooter = dynamic_cast<entENTITY*>(weapon->GetHolder());
    }
    // A weapon that nobody holds (a mounted gun) fires by itself.
    if (!out.shooter)
        out.shooter = out.weapon;
    return out;
}

// The gravity-link weapon property of an entity, or null.
wpnGRAVLINK* GrpFindGravlink(entENTITY* entity)
{
    return entity ? dynamic_cast<wpnGRAVLINK*>(propFindWeapon(entity->GetContainer())) : nullptr;
}

propGRAP_MNG* GrpFindEquipment(iaIACTOR* actor) { return actor ? propFindGrapMng(actor->GetContainer()) : nullptr; }

// Adds to the categories the request already accepts and removes none; ids that are not valid are
// left out.
void GrpAddCategories(droPUMP_REQUEST& request, const std::vector<dsSTRID>& categories)
{
    for (const dsSTRID& category : categories)
        if (category.IsValid())
            request.acceptedCategories.insert(category.GetStr());
}

// The entity that owns the hit instance; null without one.
entENTITY* GrpHitEntity(const cdtRESULT& hit)
{
    const objINSTANCE* instance = hit.GetInstance();
    return instance ? instance->GetEntity() : nullptr;
}

// The fallback gives error messages a name when the description has no entry to take one from.
const char* GrpDescName(const dscDESC& desc, const char* fallback)
{
    return desc.GetEntry() ? desc.GetEntry()->name.CStr() : fallback;
}

}   // namespace

// Tells whether this machine acts for the source. A projectile has to be owned here, and it still
// goes through the identity test below, so ownership alone does not settle it.
bool eeGrpIsSourceLocal(entENTITY* source)
{
    if (!source)
        return false;
    if (const auto* projectile = dynamic_cast<const pjlBASE*>(source))
        if (!projectile->IsOwnedHere())
            return false;
    // An entity without a syncable identity, or outside a session, is
    // controlled here.
    const propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(source);
    if (!identity || !identity->IsActive())
        return true;
    // A floating host, where there is one, decides alone: an entity hosted here whose floating
    // host is elsewhere is not local.
    return identity->HasFloatingHost() ? identity->IsFloatingHostHere() : identity->IsHostedHere();
}

// --- eeGRP_BASE -------------------------------------------------------------------------------

void eeGRP_BASE::FillPumpParams(droPUMP_REQUEST& request, entENTITY* source, const cdtRESULT& hit)
{
    request.target.Set(GrpHitEntity(hit));
    const GRP_SOURCE from = GrpResolveSource(source);
    // With a gravity link the owner is its holder, and the friend setting comes from its
    // description. For other weapons the owner is the resolved shooter, and noTeamFilter keeps its
    // default.
    if (const wpnGRAVLINK* gravlink = GrpFindGravlink(from.weapon)) {
        request.owner.Set(gravlink->GetHolder());
        if (const wpnGRAVLINK_DESC* desc = gravlink->GetGravlinkDesc())
            request.noTeamFilter = desc->isPumpFriends;
    } else {
        request.owner.Set(from.shooter);
    }
    // A hit without a point leaves the position at the request's own default.
    if (const m3dV* point = hit.GetPoint())
        request.position = *point;
}

void eeGRP_BASE::PumpFor(entENTITY* source, const cdtRESULT& hit, float amount, const char* className)
{
    // The weapon is tested separately because a projectile may have no sender and still name a
    // shooter; such a hit makes no pump.
    if (!source || !eeGrpIsSourceLocal(source) || !GrpResolveSource(source).weapon)
        return;
    droPUMP_REQUEST request;
    FillPumpParams(request, source, hit);
    Pump(request, amount, className);
}

void eeGRP_BASE::Pump(const droPUMP_REQUEST& request, float amount, const char* className) const
{
    droGRAVITY* gravity = droGetGravity();
    if (!gravity)
        return;
    if (osDebugOutputOn())
        osDebugPrint(
            dsStrFormat("%s: pump %.0f within %.1f\n", className, double(amount), double(request.radius)).CStr());
    gravity->PumpArea(request, amount);
}

// --- eeGRP_ZG ---------------------------------------------------------------------------------

void eeGRP_ZG::DeclareFields(const psSECTION& section, const char* context)
{
    eeBASE::DeclareFields(section, context);
    // The single-entity form reads no list; the list form is the base's.
    dsSTRING single;
    if (section.GetString("nameClass", single))
        return;
    const psSECTION list = section.GetSectionDef("entities");
    // Without an entities section, the rules already held stay in force.
    if (list.IsNull())
        return;
    // The rules follow the entries they name: a new list, new rules.
    genRules.clear();
    const char* name = GrpDescName(*this, typeId.GetStr());
    for (int i = 0; i < list.Count(); ++i) {
        const psSECTION item = psSECTION::FromData(list.GetValueAt(i));
        if (item.IsNull())
            continue;
        GEN_BLOBS_RULE rule;
        item.GetString("nameClass", rule.nameClass);
        rule.genRadius = item.GetFloatDef("genRadius", 0.0f);
        rule.numBlobs = item.GetIntDef("numBlobs", 0);
        const char* entry = list.GetKeyName(i).GetStr();
        // NaN compares false with everything, so the test for a negative radius would let it pass;
        // isnan catches it. Only the rule is dropped here, since the base has already read the
        // entry itself.
        if (rule.genRadius < 0.0f || std::isnan(rule.genRadius) || rule.numBlobs < 0) {
            osErrorOutput("%s: entities.%s: \"genRadius\" %g and \"numBlobs\" %d must not be negative; the entry "
                          "is plain\n",
                          name, entry ? entry : "?", double(rule.genRadius), rule.numBlobs);
            continue;
        }
        // A zero in either value means a plain entry: numBlobs 5 with genRadius 0 makes no rule,
        // and SpawnEntity hands the entry to the base once.
        if (!(rule.genRadius > 0.0f) || rule.numBlobs <= 0)
            continue;
        if (rule.numBlobs > eeGRP_MAX_BLOBS) {
            osErrorOutput("%s: entities.%s: \"numBlobs\" %d above %d; %d are made\n", name, entry ? entry : "?",
                          rule.numBlobs, eeGRP_MAX_BLOBS, eeGRP_MAX_BLOBS);
            // Too high a count is cut down, not refused, so the entry still multiplies while one
            // hit stays within a fixed number of entities.
            rule.numBlobs = eeGRP_MAX_BLOBS;
        }
        genRules.push_back(rule);
    }
    genRules.shrink_to_fit();
}

entENTITY* eeGRP_ZG::Create(const cdtRESULT& hit, entENTITY* attacker, const void* source, const m3dV* userDir,
                            float scale, bool* appeared)
{
    // The base creates its entities before the pump goes out. In eeGRP_HG the order is the
    // reverse, and the pump is sent before that effect's entities are made.
    entENTITY* result = eeBASE::Create(hit, attacker, source, userDir, scale, appeared);
    PumpFor(attacker, hit, eeGRP_PUMP_LOW, "ee_grp_zg");
    return result;
}

entENTITY* eeGRP_ZG::SpawnEntity(const eeENTITY_DESC& entry, const cdtRESULT& hit, entINST_PARAMS& params,
                                 entENTITY* attacker)
{
    const GEN_BLOBS_RULE* rule = nullptr;
    for (const GEN_BLOBS_RULE& candidate : genRules) {
        // Rules are found by class name and the first match wins, so two entries of the same class
        // share the radius and count of the first.
        if (candidate.nameClass == entry.nameClass) {
            rule = &candidate;
            break;
        }
    }
    if (!rule)
        return eeBASE::SpawnEntity(entry, hit, params, attacker);
    // The refusal concerns multiplied entries only; a plain one has already gone to the base,
    // whoever controls the attacker.
    if (!attacker || !eeGrpIsSourceLocal(attacker))
        return nullptr;
    entENTITY* last = nullptr;
    for (int32_t i = 0; i < rule->numBlobs; ++i) {
        entINST_PARAMS copy = params;
        const float angle = m3dGlobalRand().NextFloat() * 6.2831855f;
        // The distance follows the draw directly, with no square root, so evenly spread draws lie
        // denser near the centre than at the rim.
        const float distance = m3dGlobalRand().NextFloat() * rule->genRadius;
        // Only x and z move, and the height stays that of the hit. Angle 0 and distance 2 add 2 to
        // z and nothing to x.
        copy.matrix.m[3][0] += distance * std::sin(angle);
        copy.matrix.m[3][2] += distance * std::cos(angle);
        // Each copy is an entity of its own name.
        if (i > 0) {
            // The first copy keeps the given name, so three copies of "a" are called "a", "a_1"
            // and "a_2". Sixteen characters are enough for the underscore, any 32-bit number and
            // the terminator.
            char suffix[16];
            std::snprintf(suffix, sizeof(suffix), "_%d", int(i));
            copy.name = params.name + suffix;
        }
        last = eeBASE::SpawnEntity(entry, hit, copy, attacker);
    }
    // The caller gets the result of the last spawn, not of the first.
    return last;
}

void eeGRP_ZG::FillPumpParams(droPUMP_REQUEST& request, entENTITY* source, const cdtRESULT& hit)
{
    eeGRP_BASE::FillPumpParams(request, source, hit);
    // Stands for a shooter without the equipment property; otherwise the equipment's low radius
    // replaces it below.
    request.radius = eeGRP_DEFAULT_RADIUS;
    if (const propGRAP_MNG* equipment = GrpFindEquipment(GrpResolveSource(source).shooter)) {
        std::vector<dsSTRID> categories;
        equipment->GetPumpLowCategories(categories);
        GrpAddCategories(request, categories);
        request.radius = equipment->GetPumpRadiusLow();
    }
}

// --- eeGRP_HG ---------------------------------------------------------------------------------

entENTITY* eeGRP_HG::Create(const cdtRESULT& hit, entENTITY* attacker, const void* source, const m3dV* userDir,
                            float scale, bool* appeared)
{
    PumpFor(attacker, hit, eeGRP_PUMP_HIGH, "ee_grp_hg");
    return eeBASE::Create(hit, attacker, source, userDir, scale, appeared);
}

void eeGRP_HG::FillPumpParams(droPUMP_REQUEST& request, entENTITY* source, const cdtRESULT& hit)
{
    eeGRP_BASE::FillPumpParams(request, source, hit);
    request.radius = eeGRP_DEFAULT_RADIUS;
    // The equipment is looked up on the shooter and not on the weapon, because the categories and
    // the radius belong to the character's property. Without it the default radius stays and no
    // categories are added.
    if (const propGRAP_MNG* equipment = GrpFindEquipment(GrpResolveSource(source).shooter)) {
        std::vector<dsSTRID> categories;
        equipment->GetPumpHighCategories(categories);
        GrpAddCategories(request, categories);
        request.radius = equipment->GetPumpRadiusHigh();
    }
}

// --- eeGRP_SHOCKWAVE --------------------------------------------------------------------------

void eeGRP_SHOCKWAVE::DeclareFields(const psSECTION& section, const char* context)
{
    eeBASE::DeclareFields(section, context);
    float value = radius;
    if (!section.GetFloat("radius", value))
        return;
    // NaN fails the first comparison, while infinity passes it and is stopped by isfinite. A value
    // such as -2 is reported, and the radius held before stays.
    if (value > 0.0f && std::isfinite(value))
        radius = value;
    else
        osErrorOutput("%s: \"radius\" %g is not above 0; %.1f is kept\n", GrpDescName(*this, typeId.GetStr()),
                      double(value), double(radius));
}

entENTITY* eeGRP_SHOCKWAVE::Create(const cdtRESULT& hit, entENTITY* attacker, const void* source, const m3dV* userDir,
                                   float scale, bool* appeared)
{
    // Outside multiplayer the first test is enough; within it, the pump is made only in co-op.
    if (attacker && (!dsIsVarTrue("IsMP") || dsIsVarTrue("IsCoop"))) {
        droPUMP_REQUEST request;
        request.target.Set(GrpHitEntity(hit));
        // Here the attacker itself must carry the gravity link. If it does not, the owner stays
        // unset, and the equipment lookup below, which starts from the owner, adds no categories.
        if (const wpnGRAVLINK* gravlink = GrpFindGravlink(attacker)) {
            request.owner.Set(gravlink->GetHolder());
            if (const wpnGRAVLINK_DESC* desc = gravlink->GetGravlinkDesc())
                request.noTeamFilter = desc->isPumpFriends;
        }
        if (const propGRAP_MNG* equipment = GrpFindEquipment(request.owner.Get())) {
            std::vector<dsSTRID> categories;
            equipment->GetPumpHighCategories(categories);
            GrpAddCategories(request, categories);
        }
        if (const m3dV* point = hit.GetPoint())
            request.position = *point;
        // The reach is the effect's own parameter; only the categories come from the equipment.
        request.radius = radius;
        Pump(request, eeGRP_PUMP_HIGH, "ee_grp_shockwave");
    }
    return eeBASE::Create(hit, attacker, source, userDir, scale, appeared);
}

// --- refine_cursor_dro ------------------------------------------------------------------------

bool droREFINE_CURSOR_FILTER::AcceptInstance(objINSTANCE* instance)
{
    if (!cdtCURSOR_FILTER::AcceptInstance(instance))
        return false;
    const propGRAVITY* gravity = droFindGravityProperty(instance->GetEntity());
    const iaIACTOR* holder = gravity ? gravity->GetConnectedMaster() : nullptr;
    const iaIACTOR* player = ignoredInstance ? ignoredInstance->GetEntity() : nullptr;
    // An object that nobody is connected to passes, and so does one connected to another actor.
    // Without an ignored instance the player is null, so a held object passes as well, because its
    // holder is not null.
    return !holder || holder != player;
}

namespace {

cdtFILTER* GrpCreateRefineCursorFilter() { return new droREFINE_CURSOR_FILTER(); }

}   // namespace

bool droRegisterGravityPumpEffects(BRAND* registry)
{
    // Done before the early returns, so the cursor filter is registered even when there is no
    // registry of end effects.
    cdtGetFilterRegistry().Register(droREFINE_CURSOR_FILTER_NAME, &GrpCreateRefineCursorFilter);
    if (!registry)
        registry = BRAND_LIST::Instance()->FindBrand("end_effects");
    if (!registry)
        return true;
    const eeCLASS_ENTRY classes[] = {
        {"ee_base", "ee_grp_zg", &BrandCreateDesc<eeGRP_ZG>, &BrandCopyDesc<eeGRP_ZG>},
        {"ee_base", "ee_grp_hg", &BrandCreateDesc<eeGRP_HG>, &BrandCopyDesc<eeGRP_HG>},
        {"ee_base", "ee_grp_shockwave", &BrandCreateDesc<eeGRP_SHOCKWAVE>, &BrandCopyDesc<eeGRP_SHOCKWAVE>},
    };
    // The three classes name ee_base as their parent, so the table is not tried without it. A
    // missing registry counts as success, a missing parent as failure.
    if (!registry->FindDesc("ee_base"))
        return false;
    return eeRegisterClassTable(*registry, classes, std::size(classes));
}
