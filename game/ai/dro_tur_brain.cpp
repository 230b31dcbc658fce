/*
 * Gives a turret unit its senses, motion state and body, and passes the unit's aim on to the
 * turret property. CreateSubsystems settles the host question once and keeps the answer in m_host,
 * which SetSenses consults afterwards. Init caches the turret pointer that the body reads through
 * its brain on each timed step, so until Init has found a turret the body drives nothing. The free
 * functions at the end describe the chosen systems as text and register the class.
 */
#include "game/ai/dro_tur_brain.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_find.h"
#include "engine/ai/ai_enemy_selector.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_vision.h"
#include "engine/ds/ds_event.h"
#include "engine/props/tur_turret.h"

namespace {

const char* TurBrainSystemWord(bool present, bool zero)
{
    if (!present)
        return "none";
    return zero ? "zero" : "full";
}

}   // namespace

dsCLASS_MASK& droTUR_DESC::ClassMask()
{
    // Built on first use, so registration and every mask query share this one object whatever the
    // order of static initialisation.
    static dsCLASS_MASK mask;
    return mask;
}

void droTUR_DESC::GetClassMask(dsCLASS_MASK& out) const { out = ClassMask(); }

droTUR_BODY::droTUR_BODY(droTUR_BRAIN* unit) : aiBODY_CTRL(unit), m_brain(unit) {}

void droTUR_BODY::TimedUpdate(float dt)
{
    aiBODY_CTRL::TimedUpdate(dt);
    turTURRET* turret = m_brain ? m_brain->GetTurret() : nullptr;
    // The base step has already run by now; without a turret, an enemy or aim points the turret is
    // left alone and the frame is not counted.
    if (!turret || !m_brain->GetEnemy() || !m_brain->HasAimPoints())
        return;
    turret->Drive(m_brain->GetAimPoint(), dt);
    ++m_driven;
}

droTUR_BRAIN::droTUR_BRAIN() { GetState().flags &= ~aiFLAG2_GRENADE_AVOIDANCE; }

void droTUR_BRAIN::CreateBody()
{
    if (!GetBody())
        SetBody(new droTUR_BODY(this));
    aiUNIT::CreateBody();
}

bool droTUR_BRAIN::Init(intptr_t data)
{
    const bool started = aiUNIT::Init(data);
    propCONTAINER* tree = GetContainer();
    m_turret = dynamic_cast<turTURRET*>(tree ? propFindTurret(tree) : nullptr);
    return started && m_turret;
}

void droTUR_BRAIN::SetSenses(const char* id)
{
    // m_host starts out true, so a call made before the systems are chosen still reaches the
    // engine unit.
    if (m_host)
        aiUNIT::SetSenses(id);
}

void droTUR_BRAIN::CreateSubsystems()
{
    aiSUBSYSTEMS& h = GetSubsystems();
    // A repeated call must not replace the four systems or the motion state, so it goes straight
    // to the engine's part.
    if (m_chosen) {
        aiUNIT::CreateSubsystems();
        return;
    }
    m_chosen = true;
    // The game's motion state, nothing of a previous flight in it.
    m_motion = std::make_unique<droAI_MOTION>();
    m_motion->gravityState = 0;
    m_motion->aimAtPlayer = 0;
    m_motion->throwAngleUp = 0.0f;
    m_motion->throwAngleSide = 0.0f;
    m_motion->useMaxAngle = 0;
    m_motion->noShootTime0G = 0.0f;
    m_host = dsIsHost();
    if (m_host) {
        h.best.Reset(new bhvSTACK(this));
        auto* hearing = new aiPERCEPTION(this);
        h.perc.Reset(hearing);
        hearing->Init();
        h.vision.Reset(aiMakeVision(this, aiKIND_BATTLE, false));
        h.selectEn.Reset(new aiENEMY_SELECTOR_FULL(this));
    } else {
        h.best.Reset(new base_stack(this));
        h.perc.Reset(new aiPERCEPTION_NULL(this));
        h.vision.Reset(new aiVISION_ROOT(this));
        h.selectEn.Reset(new aiENEMY_SELECTOR(this));
    }
    // The rest as the class names them (only empty slots are filled).
    aiUNIT::CreateSubsystems();
}

dsSTRING droDescribeUnitSystems(const aiUNIT& unit)
{
    const aiSUBSYSTEMS& h = unit.GetSubsystems();
    const base_stack* stack = h.best.Get();
    const auto* hearing = dynamic_cast<const aiPERCEPTION_NULL*>(h.perc.Get());
    const auto* sight = dynamic_cast<const aiVISION_ROOT*>(h.vision.Get());
    const auto* mode = dynamic_cast<const aiENEMY_SELECTOR*>(h.selectEn.Get());
    dsSTRING text("stack ");
    // The second argument is true when the object is not of the working type: a client's
    // base_stack fails the bhvSTACK cast and reads "zero", a host's bhvSTACK reads "full", and a
    // null slot reads "none".
    text += TurBrainSystemWord(stack, stack && !dynamic_cast<const bhvSTACK*>(stack));
    text += ", hearing ";
    text += TurBrainSystemWord(hearing, hearing && !dynamic_cast<const aiPERCEPTION*>(hearing));
    text += ", sight ";
    text += TurBrainSystemWord(sight, sight && !dynamic_cast<const aiVISION*>(sight));
    text += ", sight mode ";
    text += TurBrainSystemWord(mode, mode && mode->IsNull());
    return text;
}

void droAppendSensesState(const aiUNIT& unit, dsSTRING& text)
{
    const aiSUBSYSTEMS& h = unit.GetSubsystems();
    if (const auto* sight = dynamic_cast<const aiVISION_ROOT*>(h.vision.Get()))
        sight->Describe(text);
    if (const auto* mode = dynamic_cast<const aiENEMY_SELECTOR*>(h.selectEn.Get()))
        mode->Describe(text);
}

bool droRegisterTurretBrain()
{
    BRAND_KIND* brand = iaGetActorBrand();
    // The parent class has to be registered first; without it nothing is added.
    if (!brand || !brand->FindDesc(aiBRAIN_CLASS))
        return false;
    if (!brand->FindDesc(droTUR_BRAIN_CLASS))
        BrandRegisterKindClass(brand, droTUR_BRAIN_CLASS, aiBRAIN_CLASS, &BrandCreateDesc<droTUR_DESC>,
                               &BrandCopyDesc<droTUR_DESC>, &iaCreateActorObject<droTUR_BRAIN>,
                               droTUR_DESC::ClassMask(), &aiBRAIN_DESC::ClassMask());
    // Looked up again, so a registration that did not take effect returns false.
    return brand->FindDesc(droTUR_BRAIN_CLASS) != nullptr;
}
