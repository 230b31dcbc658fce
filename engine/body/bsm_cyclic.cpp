/*
 * Plays one sequence of a list over and over until an event switches cycling off, then ends at the
 * sequence's next end-of-cycle mark. BindAnimations must have resolved the names before Enter,
 * which picks from the resolved list; Update then requests the pick each frame, and ApplyFrame
 * looks for the mark. The chooser lives in the description, so a pick by one state moves it on for
 * the others that share the description.
 */
#include "engine/body/bsm_cyclic.h"

#include <algorithm>

#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_variant_table.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

fsmSTATE* NewCyclic() { return new bfsmACTION_CYCLIC_STATE(); }
fsmSTATE_DESC* NewCyclicDesc() { return new bfsmACTION_CYCLIC_DESC(); }

}   // namespace

void bfsmACTION_CYCLIC_DESC::Load(psSECTION section, const char* /*label*/)
{
    // A section without the key keeps the names already there; one with the key replaces them,
    // leaving out empty names.
    if (section.HasKey("nameSeq")) {
        nameSeq.Clear();
        const psARRAY names = section.GetArray("nameSeq");
        for (int i = 0; i < names.Count(); ++i)
            if (const dsSTRID name = names.GetStrId(i, dsSTRID()); !name.IsEmpty())
                nameSeq.Push(name);
    }
    // Sized by the names kept, not by those written: three entries with one empty give a chooser
    // of 2.
    cycle.Size(nameSeq.Count());
    nameEventCycleOn = section.GetStrIdDef("nameEventCycleOn", nameEventCycleOn);
    nameEventCycleOff = section.GetStrIdDef("nameEventCycleOff", nameEventCycleOff);
}

void bfsmACTION_CYCLIC_DESC::CollectAnimationNames(dsVECTOR<dsSTRID>& names)
{
    for (const dsSTRID& name : nameSeq)
        names.Push(name);
}

void bfsmACTION_CYCLIC_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    const auto& from = static_cast<const bfsmACTION_CYCLIC_DESC&>(source);
    auto& to = static_cast<bfsmACTION_CYCLIC_DESC&>(destination);
    to.nameSeq = from.nameSeq;
    to.cycle = from.cycle;
    to.nameEventCycleOn = from.nameEventCycleOn;
    to.nameEventCycleOff = from.nameEventCycleOff;
}

void bfsmACTION_CYCLIC_STATE::ReceiveEvent(fsmEVENT_ID eventId, void* data)
{
    // The base handlers see the event first, even one with an empty id. The test below then keeps
    // an empty id from matching a switch the description leaves unset.
    RunEventHandlers(eventId, data);
    const bfsmACTION_CYCLIC_DESC* desc = Desc();
    if (!desc || eventId.IsEmpty())
        return;
    if (eventId == desc->nameEventCycleOn) {
        m_cycling = true;
        m_finished = false;
    } else if (eventId == desc->nameEventCycleOff) {
        // Only cycling ends here; the state finishes later, in ApplyFrame, so the running cycle
        // plays out.
        m_cycling = false;
    }
}

void bfsmACTION_CYCLIC_STATE::Enter()
{
    bfsmBODY_STATE::Enter();
    m_cycling = true;
    m_sequence = animSEQ_REF();
    const bfsmACTION_CYCLIC_DESC* desc = Desc();
    if (desc && !m_resolved.IsEmpty()) {
        // The description is read-only to its states, but choosing moves the shared chooser on,
        // hence the cast.
        auto* shared = const_cast<bfsmACTION_CYCLIC_DESC*>(desc);
        // The clamp keeps the index inside the resolved list: with 3 entries, 5 becomes 2 and -1
        // becomes 0. The test for an empty list above keeps the upper bound from falling to -1.
        m_sequence = m_resolved[std::clamp(shared->cycle.Next(), 0, m_resolved.Count() - 1)];
    }
    if (m_sequence.IsValid())
        m_finished = false;
}

void bfsmACTION_CYCLIC_STATE::Update(float dt)
{
    bfsmBODY_STATE::Update(dt);
    if (bfsmBODY_DATA* data = Data(); data && m_sequence.IsValid())
        bfsmPushAnimRequest(m_sequence, -1.0f, *data, 0, 1.0f);
}

void bfsmACTION_CYCLIC_STATE::ApplyFrame()
{
    if (!m_sequence.IsValid())
        return;
    // While cycling, the end mark is not looked at, so passing it many times does not finish the
    // state.
    if (m_cycling) {
        m_finished = false;
        return;
    }
    const objBODY_SET* set = AnimationSet();
    if (!m_finished && set && set->KeyQueryB(m_sequence) != 0)
        m_finished = true;
}

void bfsmACTION_CYCLIC_STATE::BindAnimations(const objBODY_SET& set)
{
    const bfsmACTION_CYCLIC_DESC* desc = Desc();
    // Names are resolved once; a list already filled is kept on later calls.
    if (!desc || !m_resolved.IsEmpty())
        return;
    // A name the set does not know still takes its entry, so that the chooser's indices match the
    // positions in nameSeq.
    for (const dsSTRID& name : desc->nameSeq)
        m_resolved.Push(set.FindKeyByName(name.GetStr()));
}

void bfsmAddActionCyclicKind(fsmSTATE_FACTORY& registry)
{
    // The three functions belong together: the casts in Copy and Desc rely on this kind's states
    // having this description type.
    registry.AddKind("action_cyclic", &NewCyclic, &NewCyclicDesc, &bfsmACTION_CYCLIC_DESC::Copy);
}
