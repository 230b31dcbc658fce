#include "engine/attack/prop_rb_hkx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_box.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/phys/phys_cmd.h"
#include "engine/physactor/phys_cont.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

constexpr float kNoStrength = 1e-6f;
constexpr float kLeastImpulseSq = 1e-12f;
// The scale of the damage-strength tests that decide whether a hit counts.
constexpr float kStrengthTestScale = 10.0f;
// The physical container's rank of heavy objects ("heavyObj", "aiBoss").
constexpr int32_t kHeavyRank = 4;
// The hit ExplodePhys breaks an object with.
constexpr float kExplodeAmount = 2000000.0f;
constexpr float kExplodeImpulse = 50.0f;

bool TypeIs(const dmgDAMAGE& damage, const char* name)
{
    return damage.type && damage.type->GetName() == dsSTRING(name);
}

bool IsArea(const dmgDAMAGE& damage) { return damage.type && damage.type->IsArea(); }

// Inside the physics step the physics objects may be touched directly.
bool PhysicsIdle()
{
    const physSYSTEM* system = physGetSystem();
    return !system || !system->MayTouchDirectly();
}

bool HitsDropped()
{
    const physSYSTEM* system = physGetSystem();
    return system && system->AreHitsDropped();
}

// The piece's place: the centre of its mass in the world.
m3dV PiecePosition(const physBODY& piece)
{
    m3dV at;
    piece.GetCenterOfMassWorld(at);
    return at;
}

// The object a piece stands for: its strength is read for that object.
const m3dOBJECT* PieceObject(const physBODY& piece) { return piece.GetLink().GetNode(0); }

// A piece whose health ran out, once the physics system's post-step pass
// reaches it: its set's reaction to a hit on it (a flame gives no spin;
// the direction from the hit point to the piece) and its break at the hit
// point. Nothing once the set or the piece is gone, or the piece left the
// set.
class PIECE_BREAK final : public physBODY_CALLBACK {
public:
    PIECE_BREAK(const m3dV& hitPoint, physBODY_SET* set, bool area, bool flame)
        : m_hitPoint(hitPoint), m_set(set), m_area(area), m_flame(flame)
    {
    }
    void Run(physBODY& piece) override
    {
        physBODY_SET* set = m_set.Get();
        if (!set || set->IndexOf(&piece) < 0)
            return;
        m3dV direction = PiecePosition(piece) - m_hitPoint;
        const bool aimed = direction.Normalize();
        set->ApplyHit(&piece, m_area, m_flame, aimed ? &direction : nullptr);
        set->BreakPiece(&piece, m_hitPoint);
    }

private:
    m3dV m_hitPoint;
    dsWEAK_REF<physBODY_SET> m_set;
    bool m_area;
    bool m_flame;
};

// The break of a named object, from inside a physics step.
class EXPLODE final : public physCMD {
public:
    EXPLODE(propRB_HKX* property, const char* objectName) : m_property(property), m_objectName(objectName) {}
    void ApplyToSet(physBODY_SET*) override
    {
        if (propRB_HKX* property = m_property.Get())
            property->Explode(m_objectName);
    }

private:
    dsWEAK_REF<propRB_HKX> m_property;
    dsSTRING m_objectName;
};

// The squared distance from the point to the box.
float BoxDistanceSq(const m3dBOX& box, const m3dV& point)
{
    const float p[3] = {point.x, point.y, point.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    float squared = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float outside = p[i] < lo[i] ? lo[i] - p[i] : (p[i] > hi[i] ? p[i] - hi[i] : 0.0f);
        squared += outside * outside;
    }
    return squared;
}

// The break event's name, interned once.
dsSTRID PieceDestroyedEventName()
{
    static const dsSTRID name("PIECE_DESTROYED");
    return name;
}

}   // namespace

// The hit again, from inside a physics step; a hit that waited for its
// pieces is applied without waiting again.
class propRB_HKX::DEFERRED_HIT final : public physCMD {
public:
    DEFERRED_HIT(propRB_HKX* property, const dmgDAMAGE& damage, bool waited = false)
        : m_property(property), m_damage(damage), m_waited(waited)
    {
    }
    void ApplyToSet(physBODY_SET*) override
    {
        propRB_HKX* property = m_property.Get();
        if (!property)
            return;
        property->ApplyPieces(m_damage, m_waited);
    }

private:
    dsWEAK_REF<propRB_HKX> m_property;
    dmgDAMAGE m_damage;
    bool m_waited;
};

// A hit on a piece that takes hits later: delivered again from the body
// set's commands once the physics system's post-step pass reaches it.
class propRB_HKX::PIECE_HIT final : public physBODY_CALLBACK {
public:
    PIECE_HIT(propRB_HKX* property, const dmgDAMAGE& damage) : m_property(property), m_damage(damage) {}
    void Run(physBODY&) override
    {
        propRB_HKX* property = m_property.Get();
        const auto* entity = property ? dynamic_cast<const entENTITY*>(property->GetOwner()) : nullptr;
        if (physBODY_SET* set = entity && entity->GetInstance() ? physGetBodySet(entity->GetInstance()) : nullptr)
            physCMD::SubmitToSet(set, new DEFERRED_HIT(property, m_damage, true));
    }

private:
    dsWEAK_REF<propRB_HKX> m_property;
    dmgDAMAGE m_damage;
};

dsCLASS_MASK propRB_HKX_DESC::s_classMask;

const dsCLASS_MASK& propRB_HKX_DESC::GetClassMask() const { return s_classMask; }

void propRB_HKX_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propFIREABLE_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    sfxBreak = section.GetStrIdDef("sfxBreak", sfxBreak);
    isIgnoreSelfDamage = section.GetBoolDef("isIgnoreSelfDamage", isIgnoreSelfDamage) != 0;
    isIgnoreSelfImpulse = section.GetBoolDef("isIgnoreSelfImpulse", isIgnoreSelfImpulse) != 0;
    usePerBodyHitEvent = section.GetBoolDef("usePerBodyHitEvent", usePerBodyHitEvent) != 0;
    removeAllBodiesOnExpl = section.GetBoolDef("removeAllBodiesOnExpl", removeAllBodiesOnExpl) != 0;
    radiusIgnoreExplosiveDmg = section.GetFloatDef("radiusIgnoreExplosiveDmg", radiusIgnoreExplosiveDmg);
}

namespace {

// The property a native reaches: on the owner's class (the fireable speaks
// through its owner) the native owner is the entity, whose tree holds the
// property; on the property's own class it is the property.
template <bool OWNER_TREE>
propRB_HKX* RbHkxNativeTarget(void* owner)
{
    if (!owner)
        return nullptr;
    propBASE* root = OWNER_TREE ? static_cast<iaIACTOR*>(owner)->GetContainer() : static_cast<propBASE*>(owner);
    return dynamic_cast<propRB_HKX*>(propFindByMask(root, propRB_HKX_DESC::s_classMask));
}

template <bool OWNER_TREE>
void NativeSetInvulnerablePhys(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    propRB_HKX* property = RbHkxNativeTarget<OWNER_TREE>(owner);
    bool on = false;
    if (property && count >= 1 && arguments && arguments[0].GetBool(on, dsCONV_EXPLICIT))
        property->SetInvulnerablePhys(on);
}

template <bool OWNER_TREE>
void NativeExplodePhys(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    propRB_HKX* property = RbHkxNativeTarget<OWNER_TREE>(owner);
    dsSTRING name;
    if (property && count >= 1 && arguments && arguments[0].GetString(name, dsCONV_EXPLICIT))
        property->ExplodePhys(name.CStr());
}

}   // namespace

bool propRB_HKX_DESC::BuildClass(bool argument, bool force)
{
    const bool built = propFIREABLE_DESC::BuildClass(argument, force);
    const sslCLASS_REF cls = GetClass();
    if (cls.IsNull())
        return built;
    const bool shared = SharesOwnerClass();
    if (cls.FindMember(dsSTRID("SetInvulnerablePhys")) < 0 &&
        !cls.AddCbFunc("SetInvulnerablePhys(flag: bool)",
                       shared ? &NativeSetInvulnerablePhys<true> : &NativeSetInvulnerablePhys<false>, "main_rb_hkx",
                       nullptr)
             .IsOk())
        return false;
    if (cls.FindMember(dsSTRID("ExplodePhys")) < 0 &&
        !cls.AddCbFunc("ExplodePhys(objName: string)", shared ? &NativeExplodePhys<true> : &NativeExplodePhys<false>,
                       "main_rb_hkx", nullptr)
             .IsOk())
        return false;
    return cls.AddEventIfMissing("PIECE_DESTROYED(nmb : int)", 0, "main_rb_hkx", nullptr).IsOk() && built;
}

const propRB_HKX_DESC* propRB_HKX::Desc() const { return dynamic_cast<const propRB_HKX_DESC*>(GetDesc()); }

physBODY_SET* propRB_HKX::BodySet() const
{
    const auto* entity = dynamic_cast<const entENTITY*>(GetOwner());
    return entity && entity->GetInstance() ? physGetBodySet(entity->GetInstance()) : nullptr;
}

void propRB_HKX::RedeliverHit(const dmgDAMAGE& damage) { ApplyHit(damage); }

bool propRB_HKX::AcceptsHitObject(const dmgTYPE*, bool, const entHIT_INFO&) const { return true; }

const char* propRB_HKX::GetDamageProfileName() const { return "Damage_hkx"; }

void propRB_HKX::SetInvulnerablePhys(bool on)
{
    SetFlags(on ? (GetFlags() | propFIREABLE_INVULNERABLE_PHYS) : (GetFlags() & ~propFIREABLE_INVULNERABLE_PHYS));
}

float propRB_HKX::GetPieceHealth(const physBODY* piece) const
{
    for (const PIECE& entry : m_pieces)
        if (entry.body.Get() == piece)
            return entry.health;
    return -1.0f;
}

propRB_HKX::PIECE& propRB_HKX::Health(physBODY* piece)
{
    // Entries of pieces that are gone make room first.
    std::erase_if(m_pieces, [](const PIECE& entry) { return entry.body.Get() == nullptr; });
    for (PIECE& entry : m_pieces)
        if (entry.body.Get() == piece)
            return entry;
    PIECE& added = m_pieces.emplace_back();
    added.body.Set(piece);
    added.health = GetMaxHealth();
    return added;
}

void propRB_HKX::ReceiveHit(const dmgDAMAGE& damage)
{
    if (HitsDropped())
        return;
    if (physBODY_SET* set = BodySet())
        physCMD::SubmitToSet(set, new DEFERRED_HIT(this, damage));
}

void propRB_HKX::ExplodePhys(const char* objectName)
{
    physBODY_SET* set = BodySet();
    if (set && objectName)
        physCMD::SubmitToSet(set, new EXPLODE(this, objectName));
}

void propRB_HKX::Explode(const dsSTRING& objectName)
{
    const dmgTYPE* instant = dmgREGISTRY::Get().FindType("instant");
    objINSTANCE* instance = entInstanceOf(GetOwner());
    physBODY_SET* set = BodySet();
    if (!instant || !instance || !set || !instance->GetRootObject())
        return;
    m3dOBJECT* root = instance->GetRootObject();
    m3dOBJECT* target = m3dOBJECT::FindByName(root, objectName.CStr());
    if (!target)
        target = root;
    dmgDAMAGE damage(instant, kExplodeAmount);
    damage.impulse = kExplodeImpulse;
    damage.params.isDirectHit = true;
    m3dMATR at;
    target->GetWorldMatrix(instance, &at);
    damage.params.Set(m3dV{at.m[3][0], at.m[3][1], at.m[3][2]}, instance, target);
    m3dV centre = damage.GetHitPoint();
    set->GetCenter(centre);
    damage.params.direction = damage.GetHitPoint() - centre;
    damage.params.direction.NormalizeOrUp();
    RedeliverHit(damage);
}

void propRB_HKX::TakeOverFrom(const dmgDAMAGE& damage)
{
    const propSYNCABLE_ENTITY* sender = mpFindSyncableEntity(damage.params.sender.Get());
    propSYNCABLE_ENTITY* own = mpFindSyncableEntity(dynamic_cast<const iaIACTOR*>(GetOwner()));
    if (sender && own && own != sender && sender->IsFloatingHostHere() && own->IsFloating())
        own->BecomeFloatingHost();
}

bool propRB_HKX::Ignores(const dmgDAMAGE& damage, physBODY_SET& set) const
{
    const propRB_HKX_DESC* desc = Desc();
    if ((GetFlags() & propFIREABLE_INVULNERABLE_PHYS) != 0 || TypeIs(damage, "hit_wave"))
        return true;
    if (TypeIs(damage, "grav_pump_phys")) {
        const auto* container = dynamic_cast<const propPHYS_CONT*>(propFindPhysCont(GetOwner()->GetContainer()));
        if (container && container->GetCategoryRank() == kHeavyRank)
            return true;
    }
    if (DamageStrength(damage, kStrengthTestScale) < kNoStrength && !IsArea(damage))
        return true;
    const bool ownShot = damage.params.shooter.Get() == GetOwner();
    if (ownShot && desc && desc->isIgnoreSelfDamage && desc->isIgnoreSelfImpulse)
        return true;
    if (desc && desc->radiusIgnoreExplosiveDmg > 0.0f) {
        m3dBOX bounds;
        set.GetBounds(bounds);
        const float reach = desc->radiusIgnoreExplosiveDmg;
        if (BoxDistanceSq(bounds, damage.GetHitPoint()) > reach * reach)
            return true;
    }
    return false;
}

void propRB_HKX::ApplyHit(const dmgDAMAGE& damage) { ApplyPieces(damage, false); }

void propRB_HKX::ApplyPieces(const dmgDAMAGE& damage, bool waited)
{
    physBODY_SET* set = BodySet();
    if (!set || !GetOwner())
        return;
    // Outside the step: delivered again from inside the next one.
    if (PhysicsIdle()) {
        physCMD::SubmitToSet(set, new DEFERRED_HIT(this, damage));
        return;
    }
    // Inside the step the physics system sees the hit on the instance's
    // pieces first, ignored or not (once: a hit that waited for its pieces
    // was seen when it came).
    if (physSYSTEM* system = physGetSystem(); system && !waited && set->GetInstance())
        system->OnDestructiblePiece(set->GetInstance(), &damage);
    if (Ignores(damage, *set))
        return;
    TakeOverFrom(damage);
    const propRB_HKX_DESC* desc = Desc();
    dmgDAMAGE hit = damage;
    if (damage.params.shooter.Get() == GetOwner()) {
        if (desc && desc->isIgnoreSelfDamage)
            hit.amount = 0.0f;
        if (desc && desc->isIgnoreSelfImpulse)
            hit.impulse = 0.0f;
    }
    const bool area = IsArea(hit);
    std::vector<physBODY*> pieces;
    physBODY* taking = nullptr;
    if (area && desc && desc->removeAllBodiesOnExpl) {
        if (DamageStrength(damage, kStrengthTestScale) < kNoStrength)
            return;
        for (int32_t i = 0; i < set->Count(); ++i)
            if (physBODY* piece = set->At(i))
                piece->Release();
        // Released whole: the fireable takes the hit itself, and reports
        // it, when the root object is one it may be hit on.
        const objINSTANCE* instance = set->GetInstance();
        if (instance && IsDamageObject(instance->GetRootObject()))
            TakeHit(hit, true);
        return;
    }
    if (area) {
        physBODY* remembered = nullptr;
        for (int32_t i = 0; i < set->Count(); ++i) {
            physBODY* piece = set->At(i);
            if (!piece || (PiecePosition(*piece) - hit.GetHitPoint()).Length() > hit.params.radius)
                continue;
            pieces.push_back(piece);
            if (hit.params.isDirectHit && hit.GetHitObject() && PieceObject(*piece) == hit.GetHitObject())
                remembered = piece;
        }
        if (!pieces.empty())
            taking = remembered ? remembered : set->GetMainBody();
    } else {
        if (!hit.GetHitObject()) {
            TakeHit(damage, false);
            return;
        }
        for (int32_t i = 0; i < set->Count() && !taking; ++i)
            if (physBODY* piece = set->At(i); piece && PieceObject(*piece) == hit.GetHitObject())
                taking = piece;
        if (!taking)
            return;
        pieces.push_back(taking);
    }
    // A piece that takes hits later holds the hit back for them all, once:
    // a hit that waited is applied when it comes back.
    for (physBODY* piece : pieces) {
        if ((piece->GetFlags() & physBODY_HIT_LATER) == 0 || waited)
            continue;
        physSYSTEM* system = physGetSystem();
        if (DamageStrength(damage, kStrengthTestScale) < kNoStrength || !system)
            return;
        system->RegisterBodyCallback(piece, new PIECE_HIT(this, damage));
        piece->SetLinearVelocity(m3dV{0.0f, 0.0f, 0.0f});
        piece->SetAngularVelocity(m3dV{0.0f, 0.0f, 0.0f});
        return;
    }
    bool took = false;
    const bool everyPiece = desc && desc->usePerBodyHitEvent;
    const HIT_KIND kind{*set, area, TypeIs(hit, "flame"), TypeIs(hit, "melee")};
    for (physBODY* piece : pieces) {
        const bool takes = piece == taking;
        took = took || takes;
        const float before = takes ? Health(piece).health : 0.0f;
        const float strength = DamageStrength(hit, hit.amount, PieceObject(*piece));
        ProcessPiece(piece, hit, strength, kind);
        if (takes || everyPiece)
            ReportHit(piece, hit, strength, kind.area, before);
    }
    if ((!area || took) && !Rejects(hit)) {
        if (area && taking)
            hit.params.SetHitObject(PieceObject(*taking));
        TakeHit(hit, false);
    }
}

bool propRB_HKX::ProcessPiece(physBODY* piece, const dmgDAMAGE& damage, float strength, const HIT_KIND& kind)
{
    const uint32_t flags = piece->GetFlags();
    if (((flags & physBODY_FROZEN) != 0 && (flags & physBODY_HIT_BREAKABLE) == 0) ||
        DamageStrength(damage, kStrengthTestScale, PieceObject(*piece)) < kNoStrength)
        return false;
    physBODY_SET& set = kind.set;
    const bool area = kind.area;
    const bool flame = kind.flame;
    // A piece of a flexible-joint tree inside the blast's break radius is
    // released, its constraints marked off.
    if (area && (flags & physBODY_BLAST_RELEASE) != 0) {
        const float reach = set.GetBreakRadiusFactor() * damage.params.radius;
        if (reach > 0.0f && (PiecePosition(*piece) - damage.GetHitPoint()).Length() <= reach) {
            piece->Release();
            piece->SetFlagBits(physBODY_CONSTRAINTS_OFF);
        }
    }
    m3dV direction = damage.params.direction;
    if (!damage.params.isDirectHit)
        direction = PiecePosition(*piece) - damage.GetHitPoint();
    const float length = direction.Length();
    direction = length > kNoStrength ? direction * (1.0f / length) : m3dV{0.0f, 0.0f, 0.0f};
    const m3dV impulse = direction * (ImpulseStrength(damage, 1.0f, PieceObject(*piece)) * damage.impulse);
    if (!IsInvulnerable() && (GetFlags() & propFIREABLE_PIECES_GUARD) == 0) {
        PIECE& health = Health(piece);
        // A piece whose health already ran out broke on the hit that took
        // it there (its break may still wait for the post-step pass): it is
        // no longer valid, loses nothing more and never breaks twice; the
        // hit only pushes it.
        const bool valid = health.health > 0.0f;
        if (valid)
            health.health -= strength;
        if (valid && health.health <= 0.0f) {
            // It breaks: the physics system's next pass gives it the set's
            // hit reaction and breaks it at the hit point, after the
            // impulse.
            if (physSYSTEM* system = physGetSystem())
                system->RegisterBodyCallback(piece, new PIECE_BREAK(damage.GetHitPoint(), &set, area, flame));
            piece->ApplyPointImpulse(impulse, damage.GetHitPoint());
            ReportBreak(piece, damage);
            return true;
        }
    }
    // A push: melee hits only where the set allows them, and none while
    // the set's window of actor collisions is open (its timer at most 10).
    if ((kind.melee && !set.AllowsMeleePush()) || !(set.GetActorWindowTimer() > physBODY_SET::ACTOR_WINDOW_SECONDS))
        return false;
    if (impulse.LengthSq() < kLeastImpulseSq)
        return false;
    if (set.FreesConnectedOnPush())
        set.MakeDynamicFrom(piece);
    piece->ApplyPointImpulse(impulse, damage.GetHitPoint());
    // A flame hit gives no spin.
    set.ApplyHit(piece, area, flame, nullptr);
    return false;
}

void propRB_HKX::ReportBreak(const physBODY* piece, const dmgDAMAGE& damage)
{
    (void)damage;
    const physBODY_SET* set = BodySet();
    const int32_t index = set ? set->IndexOf(piece) : -1;
    dsDATA number;
    number.AssignInt(index);
    const sslOBJ_REF object = GetSslObj();
    if (const int event = FindEvent(object, PieceDestroyedEventName()); event >= 0)
        object.HandleEvent(event, 1, &number);
    const int none = 0;
    physRaisePropertyEvent(propFindPhys(GetOwner()->GetContainer()), physEVENT_BREAK_HAPPENED, &none);
    // The physics system plays the break effect (PlayBreakEffect).
    if (physSYSTEM* system = physGetSystem())
        system->OnBodyBreak(piece);
}

void propRB_HKX::PlayBreakEffect(const m3dOBJECT* at)
{
    const propRB_HKX_DESC* desc = Desc();
    auto* entity = dynamic_cast<entENTITY*>(GetOwner());
    if (!entity || !desc || desc->sfxBreak.IsEmpty())
        return;
    const char* piece = at ? at->GetName() : "";
    if (osDebugOutputOn())
        osDebugPrint(dsStrFormat("rb_hkx: %.100s breaks %.100s, effect %.100s\n", entity->GetName().CStr(),
                                 *piece ? piece : "its root", desc->sfxBreak.GetStr())
                         .CStr());
    entity->PlaySfx(desc->sfxBreak.GetStr(), piece, 1.0f);
}

void propRB_HKX::ReportHit(const physBODY* piece, const dmgDAMAGE& damage, float strength, bool area,
                           float healthBefore)
{
    const m3dOBJECT* node = PieceObject(*piece);
    if (strength < kNoStrength || !IsDamageObject(node))
        return;
    const dsSTRING typeName = damage.type ? damage.type->GetName() : dsSTRING("");
    const bool explosive = std::strstr(typeName.CStr(), "explosive") != nullptr;
    float distance = 0.0f;
    if (area) {
        const propRB_HKX_DESC* desc = Desc();
        if (!damage.params.isDirectHit || (desc && desc->usePerBodyHitEvent))
            distance = (PiecePosition(*piece) - damage.GetHitPoint()).Length();
    } else if (m3dV at; SenderPosition(damage, at)) {
        distance = (at - damage.GetHitPoint()).Length();
    }
    RaiseOnHitWith(damage, explosive ? dsSTRING("explosive") : typeName, strength, node ? node->GetName() : "",
                   healthBefore, distance);
}

bool atkRegisterRbHkxProperty()
{
    return atkRegisterFireableSubclass("main_rb_hkx", [](BRAND_KIND* brand) {
        propRegisterFireableClass<propRB_HKX_DESC, propRB_HKX>(
            "main_rb_hkx", "main", brand, propRB_HKX_DESC::s_classMask, &propGetKindMask(propKIND_FIREABLE));
    });
}
