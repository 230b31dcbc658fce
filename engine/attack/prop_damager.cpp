/*
 * Deals timed damage from a shape attached to an entity. The description reads the settings and
 * binds three script natives; the property makes its shape model in Init, counts down in Update
 * and, when the time runs out, gathers candidates from the shape's bounds or from the local player
 * list. Both routes end in AffectEntity, which makes the exact shape test and dispatches the
 * damage list. Init has to come before Update, which returns at once without a model.
 */
#include "engine/attack/prop_damager.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/damage/dmg_dispatcher.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"

namespace {

// The most instances one pulse examines.
constexpr int32_t kMaxPulseInstances = 100;

// GetBool delivers an int, so any nonzero number counts as true. When it returns false, out is
// left alone and an earlier value survives.
void ReadSwitch(const psSECTION& section, const char* key, bool& out)
{
    int value = 0;
    if (section.GetBool(key, value))
        out = value != 0;
}

// The damaging volume a native call reaches: the first of the calling
// entity's tree (entityTree), else of the property object itself.
template <bool ENTITY_TREE>
propDAMAGER* DamagerOf(const sslOBJ_REF& self)
{
    void* native = self ? self.GetNative() : nullptr;
    if (!native)
        return nullptr;
    // The void pointer carries no type, so ENTITY_TREE must match the class the native was
    // registered on: true reads it as an iaIACTOR, false as the property itself. A mismatch would
    // cast to an unrelated type.
    propBASE* root = ENTITY_TREE ? static_cast<iaIACTOR*>(native)->GetContainer() : static_cast<propBASE*>(native);
    return atkFindDamager(root);
}

template <bool E>
void IsDamageEnabled(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    // No volume answers false. Only the enabled switch counts, so a paused volume still answers
    // true.
    const propDAMAGER* p = DamagerOf<E>(self);
    if (result)
        result->AssignBool(p && p->IsDamageEnabled());
}

template <bool E>
void EnableDamage(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (propDAMAGER* p = DamagerOf<E>(self); p && count >= 1 && arguments)
        p->EnableDamage(arguments[0].AsBool());
}

template <bool E>
void PauseDamage(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (propDAMAGER* p = DamagerOf<E>(self); p && count >= 1 && arguments)
        p->PauseDamage(arguments[0].AsBool());
}

// Each entry pairs two instantiations, the entity-tree form first and the property form second.
// Swapping them would give the cast in DamagerOf the wrong type.
void FillDamagerNatives(sslNATIVE_LIST& list)
{
    sslAddNative(list, &IsDamageEnabled<true>, &IsDamageEnabled<false>, 0, "IsDamageEnabled() : bool");
    sslAddNative(list, &EnableDamage<true>, &EnableDamage<false>, 0, "EnableDamage(isEnable : bool = true)");
    sslAddNative(list, &PauseDamage<true>, &PauseDamage<false>, 0, "PauseDamage(isPaused : bool = true)");
}

constinit sslNATIVE_LIST gDamagerNatives{&FillDamagerNatives};

}   // namespace

// --- propDAMAGER_DESC -------------------------------------------------------------------------

dsCLASS_MASK propDAMAGER_DESC::s_classMask;

const dsCLASS_MASK& propDAMAGER_DESC::GetClassMask() const { return s_classMask; }

void propDAMAGER_DESC::ReadParams(const psSECTION& section, const char* context)
{
    // The base keys are read even from a null section; only the volume's own keys are skipped
    // then.
    propDESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    section.GetFloat("timerHit", timerHit);
    section.GetFloat("radius", radius);
    section.GetString("objBase", objBase);
    section.GetString("objOrig", objOrig);
    damage.Read(section, "damage");
    section.GetString("dmgModelName", dmgModelName);
    ReadSwitch(section, "isAffectPlayerAndAIOnly", isAffectPlayerAndAIOnly);
    ReadSwitch(section, "isAffectPlayersOnly", isAffectPlayersOnly);
}

bool propDAMAGER_DESC::BuildClass(bool argument, bool force)
{
    const bool built = propDESC::BuildClass(argument, force);
    const sslCLASS_REF cls = GetClass();
    if (!cls.IsNull())
        RegisterNatives(cls);
    return built;
}

int propDAMAGER_DESC::RegisterNatives(const sslCLASS_REF& cls)
{
    const int base = propDESC::RegisterNatives(cls);
    // A zero from the base step returns before m_nativesBound is set, so a later call can still
    // bind. Once it is set, the list is not registered again for this description.
    if (!base || skipNatives || m_nativesBound || cls.IsNull())
        return base;
    m_nativesBound = true;
    // The natives reach the property through the entity's tree when the
    // property speaks through its owner's class.
    return sslRegisterNativeList(gDamagerNatives, nullptr, 0, cls, SharesOwnerClass()) != 0 ? base : 0;
}

// --- propDAMAGER ------------------------------------------------------------------------------

const propDAMAGER_DESC* propDAMAGER::DamagerDesc() const { return dynamic_cast<const propDAMAGER_DESC*>(GetDesc()); }

entENTITY* propDAMAGER::OwnerEntity() const { return dynamic_cast<entENTITY*>(GetOwner()); }

bool propDAMAGER::Init()
{
    // A missing description is tolerated here, with the same 0.5 defaults that propDAMAGER_DESC
    // starts with. AffectEntity does need one, so such a volume deals no damage.
    const propDAMAGER_DESC* desc = DamagerDesc();
    m_model = dmgCreateModel(desc ? desc->dmgModelName.CStr() : "");
    m_timer = desc ? desc->timerHit : 0.5f;
    // A shape without its objects fails its bounds from then on: the volume
    // never damages.
    m_model->Init(OwnerEntity(), desc ? desc->radius : 0.5f, desc ? desc->objOrig.CStr() : "",
                  desc ? desc->objBase.CStr() : "");
    return true;
}

void propDAMAGER::Update()
{
    // These early returns come before the countdown and so freeze it: a volume paused with 0.2 s
    // left still needs 0.2 s of running updates once it resumes.
    if (!m_enabled || m_paused || !m_model)
        return;
    entENTITY* owner = OwnerEntity();
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    if (!instance || (instance->GetFlags() & objINST_DISABLED))
        return;
    if (!m3dCountDown(m_timer, gsFRAME_STATE::GetFrameTime()))
        return;
    const propDAMAGER_DESC* desc = DamagerDesc();
    // The refill comes before the bounds test, so a shape without bounds also waits a full
    // interval between tries. With timerHit 0.5 and frames of 0.2 s the time runs out in the third
    // frame, and pulses come every 0.6 s.
    m_timer = desc ? desc->timerHit : 0.5f;
    m3dBOX bounds;
    if (!m_model->GetBounds(bounds))
        return;
    // This switch wins over isAffectPlayerAndAIOnly, since the branch returns before the filter is
    // built. Players are not preselected by the box, so the shape test in AffectEntity decides
    // alone.
    if (desc && desc->isAffectPlayersOnly) {
        const gsPLAYER_LIST& players = gsGetPlayerList();
        const int32_t locals = players.GetLocalCount();
        for (int32_t i = 0; i < locals; ++i) {
            const gsPLAYER* player = players.GetPlayer(i);
            if (auto* entity = player ? dynamic_cast<entENTITY*>(player->entity) : nullptr)
                AffectEntity(entity);
        }
        return;
    }
    const bool charactersOnly = desc && desc->isAffectPlayerAndAIOnly;
    cdtFILTER filter(0, charactersOnly ? cdtGROUP_BIPED_CHAR : ~0u, 0);
    objINSTANCE* found[kMaxPulseInstances];
    const int32_t count = cdtWORLD::CollectInBox(bounds, &filter, found, kMaxPulseInstances);
    // The entities first: a receiver's damage may end another's instance.
    dsWEAK_REF<entENTITY> entities[kMaxPulseInstances];
    for (int32_t i = 0; i < count; ++i)
        entities[i].Set(found[i] ? found[i]->GetEntity() : nullptr);
    // The weak reference is asked right before its use, so an entity that an earlier receiver's
    // damage ended is skipped.
    for (int32_t i = 0; i < count; ++i)
        if (entENTITY* entity = entities[i].Get())
            AffectEntity(entity);
}

void propDAMAGER::Term()
{
    propBASE::Term();
    // Update and AffectEntity both test m_model, so a call after Term does nothing.
    m_model.reset();
}

void propDAMAGER::AffectEntity(entENTITY* entity)
{
    const propDAMAGER_DESC* desc = DamagerDesc();
    // The owner is ruled out here because the box query can return it too. Contains is the exact
    // test; being inside the bounds is not enough.
    if (!entity || entity == OwnerEntity() || !m_model || !desc || !m_model->Contains(entity))
        return;
    m3dBOX bounds;
    if (!m_model->GetBounds(bounds))
        return;
    // The point depends on the shape and not on the receiver: bounds from (0, 0, 0) to (2, 4, 2)
    // give (1, 2, 1) for whichever entity is hit.
    const m3dV hitPoint = (bounds.min + bounds.max) * 0.5f;
    dspPARAMS params;
    m_model->FillParams(params);
    params.Set(hitPoint, entity->GetInstance(), nullptr);
    desc->damage.DispatchAll(params);
}

// --- registration -----------------------------------------------------------------------------

bool atkRegisterDamagerProperty()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand || brand->FindDesc("prop_damager"))
        return true;
    RegisterKindClass<propDAMAGER_DESC, propDAMAGER>("prop_damager", "prop_base", brand, propDAMAGER_DESC::s_classMask,
                                                     &propDESC::s_classMask);
    return true;
}

propDAMAGER* atkFindDamager(propBASE* root)
{
    // With an empty mask there is no kind to search for, so the tree is not walked.
    if (!root || propDAMAGER_DESC::s_classMask.IsEmpty())
        return nullptr;
    return dynamic_cast<propDAMAGER*>(propFindByMask(root, propDAMAGER_DESC::s_classMask));
}
