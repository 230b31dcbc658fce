/*
 * Plays one sequence at a time on an entity's body set, drawn at random from a list of keys. The
 * names wait in the description as text until an event delivers the entity; they are then resolved
 * against its set, and Play draws from the result. If the state is entered before the set arrives,
 * nothing starts, but later updates keep calling Play while no valid sequence is current.
 */
#include "engine/fsm/fsm_anim.h"

#include <algorithm>
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gAnimMap = nullptr;

fsmSTATE* NewAnim() { return new fsmANIM(); }
fsmSTATE_DESC* NewAnimDesc() { return new fsmANIM_DESC(); }

}   // namespace

const fsmKEPT_EVENT_ID& fsmGetEntHolderEventId()
{
    static const fsmKEPT_EVENT_ID id(dsSTRID("ent_hld"));
    return id;
}

// --- the description ----------------------------------------------------------------------

const fsmEVENT_MAP* fsmANIM_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gAnimMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        map.AddEventHandler(fsmGetEntHolderEventId(), fsmBindEvent<fsmANIM, &fsmANIM::OnEntityHolder>());
        map.AddEventHandler(fsmGetAnimSetFractionEventId(), fsmBindEvent<fsmANIM, &fsmANIM::SetFraction>());
    });
}

void fsmANIM_DESC::Load(psSECTION section, const char* /*label*/)
{
    const psARRAY names = section.GetArray("nameSeq");
    // A missing or empty array keeps the names already held, so an empty list in the data cannot
    // clear an inherited one.
    if (names.Count() > 0) {
        sequenceNames.Truncate(0);
        for (int i = 0; i < names.Count(); ++i)
            sequenceNames.Push(names.GetString(i, dsSTRING()));
    }
    playRate.Read(section, "playRate");
    // The present value serves as the default here and for the next two flags, so a section that
    // lacks a key leaves an inherited setting alone.
    clamp = section.GetBoolDef("isClamp", clamp ? 1 : 0) != 0;
    alwaysSkippable = section.GetBoolDef("isAlwaysSkippable", alwaysSkippable ? 1 : 0) != 0;
    manualUpdate = section.GetBoolDef("isManualUpdate", manualUpdate ? 1 : 0) != 0;
}

void fsmANIM_DESC::CollectAnimationNames(dsVECTOR<dsSTRID>& names)
{
    // Names with a star are left out because they stand for no single sequence until there is a
    // set to match them against.
    for (int i = 0; i < sequenceNames.Count(); ++i)
        if (!sequenceNames[i].IsEmpty() && !std::strchr(sequenceNames[i].CStr(), '*'))
            names.Push(dsSTRID(sequenceNames[i].CStr()));
}

void fsmANIM_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    const auto& from = static_cast<const fsmANIM_DESC&>(source);
    auto& to = static_cast<fsmANIM_DESC&>(destination);
    to.sequenceNames = from.sequenceNames;
    to.playRate = from.playRate;
    to.clamp = from.clamp;
    to.alwaysSkippable = from.alwaysSkippable;
    to.manualUpdate = from.manualUpdate;
}

// --- the state ----------------------------------------------------------------------

void fsmANIM::OnEntityHolder(entENTITY* entity)
{
    if (!entity)
        return;
    UseBodySet(anmGetBodySet(entity->GetInstance()));
}

void fsmANIM::UseBodySet(objBODY_SET* set)
{
    m_set = set;
    // Emptied before the null check, so that losing the set also drops keys that were resolved in
    // it.
    m_sequences.Truncate(0);
    const fsmANIM_DESC* desc = Desc();
    if (!set || !desc)
        return;
    for (int i = 0; i < desc->sequenceNames.Count(); ++i) {
        const dsSTRING& name = desc->sequenceNames[i];
        if (name.IsEmpty())
            continue;
        const char* text = name.CStr();
        if (const char* star = std::strchr(text, '*')) {
            // Only the text before the star counts: "run*" compares 3 characters, "run*fast"
            // matches the same sequences, and a lone "*" compares none and so takes the whole set.
            const size_t prefix = size_t(star - text);
            for (int32_t s = 0; s < set->SequenceCount(); ++s)
                if (std::strncmp(set->SequenceName(s), text, prefix) == 0)
                    m_sequences.Push(objBODY_KEY::FromIndex(s));
            continue;
        }
        // Duplicates are not filtered: a sequence reached by two names fills two places in the
        // list that Play draws from.
        const anmSEQ_KEY key = set->Find(text);
        if (key.IsValid())
            m_sequences.Push(key);
    }
}

void fsmANIM::Play()
{
    if (m_sequences.Count() == 0 || !m_set) {
        // With the key cleared, IsFinished answers true, so a state without sequences does not
        // keep anyone waiting for an end that cannot come.
        m_current = anmSEQ_KEY{};
        return;
    }
    const fsmANIM_DESC* desc = Desc();
    m_current = m_sequences[m3dGlobalRand().NextIndex(m_sequences.Count() - 1)];
    anmPLAY_COMMAND command;
    command.sequence = m_current;
    command.mode = desc && desc->manualUpdate ? anmPLAY_MANUAL : anmPLAY_NORMAL;
    command.start = 0.0f;
    command.end = -1.0f;
    float speed = 1.0f;
    if (desc)
        desc->playRate.Evaluate(speed);
    command.speed = speed;
    m_set->Play(command);
}

void fsmANIM::Enter() { Play(); }

void fsmANIM::Update(float /*dt*/)
{
    if (!m_set)
        return;
    const fsmANIM_DESC* desc = Desc();
    if (m_current.IsValid()) {
        // A manual or clamped sequence is kept even at its end, any other only until then.
        // Activity is tested as well, so a sequence that is no longer active is replaced even when
        // clamped.
        const bool keep = (desc && (desc->manualUpdate || desc->clamp)) || !m_set->IsAtEnd(m_current);
        if (keep && m_set->IsActive(m_current))
            return;
    }
    Play();
}

bool fsmANIM::IsFinished()
{
    const fsmANIM_DESC* desc = Desc();
    if ((desc && desc->alwaysSkippable) || !m_current.IsValid() || !m_set)
        return true;
    return m_set->IsAtEnd(m_current);
}

void fsmANIM::SetFraction(float* fraction)
{
    if (!fraction || !m_current.IsValid() || !m_set)
        return;
    const m3dANIM_RANGE* sequence = m_set->FindPart(m_current);
    if (!sequence)
        return;
    // For a range of frames 10 to 50, a fraction of 0.25 gives 10 + 0.25 * 40 = 20, and 1.5 is
    // clamped to 1 and gives 50.
    const float f = std::clamp(*fraction, 0.0f, 1.0f);
    m_set->SetTime(
        anmSET_TIME_COMMAND{m_current, sequence->startFrame + f * (sequence->endFrame - sequence->startFrame)});
}

void fsmAddAnimKind(fsmSTATE_FACTORY& factory) { factory.AddKind("anim", &NewAnim, &NewAnimDesc, &fsmANIM_DESC::Copy); }
