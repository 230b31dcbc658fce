#include "engine/ai/ai_unit.h"

#include "engine/actor/ai_unit_query.h"
#include "engine/ai/ai_death.h"
#include "engine/ds/ds_data.h"
#include "engine/physactor/cdt_char_push.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {
aiMANAGER* gManager = nullptr;
}   // namespace

aiMANAGER* aiGetManager() { return gManager; }
void aiSetManager(aiMANAGER* manager) { gManager = manager; }

// --- unit entry ----------------------------------------------------------------------------

aiUNIT_ENTRY::aiUNIT_ENTRY(aiUNIT* unit, uint32_t team) : m_unit(unit), m_team(team) {}

bool aiUNIT_ENTRY::IsAlive() const
{
    const aiUNIT* unit = m_unit.Get();
    return unit && !unit->IsDead();
}

m3dV aiUNIT_ENTRY::GetPosition() const
{
    if (!IsAlive())
        return {aiDEAD_ENTRY_COORD, aiDEAD_ENTRY_COORD, aiDEAD_ENTRY_COORD};
    return m_unit.Get()->GetPosition();
}

// --- behaviour stack -----------------------------------------------------------------------

aiBEHAVIOUR_STACK::~aiBEHAVIOUR_STACK()
{
    for (aiBEHAVIOUR* behaviour : m_behaviours)
        delete behaviour;
}

void aiBEHAVIOUR_STACK::Push(std::unique_ptr<aiBEHAVIOUR> behaviour)
{
    if (behaviour)
        m_behaviours.Push(behaviour.release());
}

aiBEHAVIOUR* aiBEHAVIOUR_STACK::Top() const { return m_behaviours.IsEmpty() ? nullptr : m_behaviours.Last(); }

void aiBEHAVIOUR_STACK::OnOwnerDying()
{
    aiBEHAVIOUR* top = Top();
    if (top && !(top->flags & aiBEHAVIOUR::kFinished))
        top->OnOwnerDying();
}

void aiBEHAVIOUR_STACK::SetByParams(const aiBEHAVIOUR_PARAMS& params, int32_t mode)
{
    (void)mode;
    ++m_setCount;
    m_lastDeath = params.death;
}

void aiBEHAVIOUR_STACK::Step()
{
    if (aiBEHAVIOUR* top = Top())
        top->Step();
}

// --- systems holder ------------------------------------------------------------------------

aiSYSTEMS::aiSYSTEMS(aiUNIT* owner)
    : m_owner(owner), m_strategy(std::make_unique<aiSTRATEGY>()), m_stack(std::make_unique<aiBEHAVIOUR_STACK>())
{
}

void aiSYSTEMS::DropStrategy()
{
    if (m_strategy && m_strategy->Keeps(nullptr))
        return;
    m_strategy = std::make_unique<aiSTRATEGY>();
}

void aiSYSTEMS::Update()
{
    if (m_owner->IsDead() || !m_owner->IsAiRunning())
        UpdateDead();
}

// --- removal record ------------------------------------------------------------------------

aiREMOVAL_RECORD::aiREMOVAL_RECORD(aiUNIT* owner) : m_owner(owner)
{
    listA.Reserve(10);
    listB.Reserve(10);
}

aiREMOVAL_RECORD::~aiREMOVAL_RECORD() { Clear(); }

void aiREMOVAL_RECORD::Clear()
{
    for (ITEM* item : listA)
        delete item;
    for (ITEM* item : listB)
        delete item;
    listA.Clear();
    listB.Clear();
}

// --- unit ----------------------------------------------------------------------------------

aiUNIT::aiUNIT()
    : m_systems(this), m_movement(std::make_unique<aiMOVEMENT>()), m_removal(this),
      m_deathHandler(&aiDEATH_HANDLER_BASE::Shared())
{
}

aiUNIT::~aiUNIT()
{
    if (m_deathHandler != &aiDEATH_HANDLER_BASE::Shared())
        delete m_deathHandler;
}

void aiUNIT::SetUp()
{
    if (m_deathHandler == &aiDEATH_HANDLER_BASE::Shared())
        m_deathHandler = new aiDEATH_HANDLER(this);
}

void aiUNIT::OnAlert(const char* kind) { (void)kind; }

void aiUNIT::Finish() { aiFlags |= aiFLAG_FINISHED; }

void aiUNIT::Remove()
{
    if (aiMANAGER* manager = aiGetManager())
        manager->OnUnitOut(this);
    iaMANAGER::Get().QueueMessage(this, iaMSG_TERM, nullptr);
    aiFlags &= ~aiFLAG_HIDE_REMOVAL;
    aiFlags |= aiFLAG_DEAD | aiFLAG_REMOVED;
    aiRunRemoval(m_removal);
}

void aiUNIT::Command(const char* command) { m_lastCommand = dsSTRING(command ? command : ""); }

void aiUNIT::RaiseScriptEvent(const char* name, int count, dsDATA* arguments)
{
    const sslOBJ_REF& script = GetSslObj();
    if (!script.IsNull())
        script.HandleEventByName(dsSTRID(name), count, arguments);
}

bool aiIsBrain(const iaOBJECT* object) { return dynamic_cast<const aiUNIT*>(object) != nullptr; }

bool aiIsAlly(const iaOBJECT* object)
{
    const auto* unit = dynamic_cast<const aiUNIT*>(object);
    return unit && unit->IsAlly();
}

void aiUNIT::OnPushedByPlayer(const m3dV& contact)
{
    ++m_playerPushes;
    m_lastPlayerPush = contact;
}

namespace {

// The AI's answers to the actors' questions about AI units.
class AI_UNIT_ANSWERS final : public aiUNIT_QUERY {
public:
    // The AI's test of the object: the actor overload of aiIsBrain would ask this answer again.
    bool IsBrain(const iaIACTOR* actor) const override { return aiIsBrain(static_cast<const iaOBJECT*>(actor)); }
    bool IsDead(const iaIACTOR* actor) const override
    {
        const auto* unit = dynamic_cast<const aiUNIT*>(actor);
        return unit && unit->IsDead();
    }
};

void TellPushedBrain(iaOBJECT* pushed, const m3dV& contact)
{
    if (auto* unit = dynamic_cast<aiUNIT*>(pushed))
        unit->OnPushedByPlayer(contact);
}

}   // namespace

void aiInstallPushedNotice() { cdtSetPushedNotice(TellPushedBrain); }

void aiInstallUnitQuery()
{
    static const AI_UNIT_ANSWERS answers;
    aiSetUnitQuery(&answers);
}

bool aiReportEnd(aiUNIT& unit, const char* name, const sslOBJ_REF* shooter)
{
    if (unit.aiFlags & aiFLAG_END_REPORTED)
        return false;
    unit.aiFlags |= aiFLAG_END_REPORTED;
    if (unit.aiFlags & aiFLAG_KILLED_BY_PLAYER) {
        dsDATA arguments[2];
        arguments[0].AssignString(dsSTRING(name ? name : ""));
        dsDataFromObjectRef(arguments[1], shooter ? *shooter : sslOBJ_REF());
        unit.RaiseScriptEvent("OnKilledByPlayer", 2, arguments);
    }
    unit.RaiseScriptEvent("OnComplete", 0, nullptr);
    return true;
}
