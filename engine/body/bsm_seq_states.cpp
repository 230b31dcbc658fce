/*
 * Implements four state kinds that drive a body's animation set: one picks a sequence by look
 * angle, one plays a weighted mix, one holds a sequence at a position set by events, and one
 * installs a transition rule. Their descriptions load names from a section, and the states turn
 * those names into sequence references of the current set. The mix and the rule live inside the
 * set, so their states remember its id and find it again through SetById, even in a destructor.
 * Enter rebuilds them when the body has a set with another id. The bfsmAdd...Kind functions
 * register each kind with the factory.
 */
#include "engine/body/bsm_seq_states.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/anm_blend_mix.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_goal_ctrl.h"
#include "engine/body/bsm_variant_table.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gMultiseqMap = nullptr;
fsmEVENT_MAP* gAnimManualMap = nullptr;

// State and description creators are registered in pairs, and the states cast their description
// without a check, so a state must be registered with its own description type.
fsmSTATE* NewGroupSeqAimed() { return new bfsmGROUP_SEQ_AIMED_STATE(); }
fsmSTATE_DESC* NewGroupSeqAimedDesc() { return new bfsmGROUP_SEQ_AIMED_DESC(); }
fsmSTATE* NewMultiseq() { return new bfsmMULTISEQ_STATE(); }
fsmSTATE_DESC* NewMultiseqDesc() { return new bfsmMULTISEQ_DESC(); }
fsmSTATE* NewAnimManual() { return new bfsmANIM_MANUAL_STATE(); }
fsmSTATE_DESC* NewAnimManualDesc() { return new bfsmANIM_MANUAL_DESC(); }
fsmSTATE* NewTranMng() { return new bfsmTRAN_MNG_STATE(); }
fsmSTATE_DESC* NewTranMngDesc() { return new bfsmTRAN_MNG_DESC(); }

// The set of that id the state reaches without its body (which may be gone
// when the state is destroyed): the given set, else any instance's.
objBODY_SET* SetById(const bfsmBODY_STATE& state, uint32_t setId)
{
    if (setId == 0)
        return nullptr;
    // A given set with another id means the wanted one is not this state's any more: the answer is
    // null and the global search is not tried. Id 0 stands for no set yet.
    if (objBODY_SET* given = state.GivenAnimationSet())
        return given->GetId() == setId ? given : nullptr;
    return anmFindBodySet(setId);
}

void PushName(dsVECTOR<dsSTRID>& names, dsSTRID name)
{
    if (!name.IsEmpty())
        names.Push(name);
}

}   // namespace

// --- "group_seq_aimed" ---------------------------------------------------------------------

void bfsmGROUP_SEQ_AIMED_DESC::Load(psSECTION section, const char* label)
{
    bfsmACTION_DESC::Load(section, label);
    // A section without "seqMap" keeps the entries the description already holds; one that has the
    // key replaces them all.
    if (!section.HasKey("seqMap"))
        return;
    seqMap.Clear();
    const psARRAY entries = section.GetArray("seqMap");
    for (int i = 0; i < entries.Count(); ++i) {
        const psSECTION entry = entries.GetSection(i);
        ENTRY read;
        const psARRAY bounds = entry.GetArray("bounds");
        // An entry is dropped unless it has exactly two bounds and both can be read.
        if (bounds.Count() != 2 || bfsmReadAngleBounds(bounds, read.low, read.high) != 2)
            continue;
        const psARRAY names = entry.GetArray("nameSeq");
        for (int n = 0; n < names.Count(); ++n)
            PushName(read.names, names.GetStrId(n, dsSTRID()));
        // An entry whose names are all empty is still kept: its range then matches in Enter and
        // stops the search without playing anything.
        seqMap.Push(read);
    }
}

void bfsmGROUP_SEQ_AIMED_DESC::CollectAnimationNames(dsVECTOR<dsSTRID>& names)
{
    bfsmACTION_DESC::CollectAnimationNames(names);
    for (const ENTRY& entry : seqMap)
        for (const dsSTRID& name : entry.names)
            names.Push(name);
}

void bfsmGROUP_SEQ_AIMED_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    bfsmACTION_DESC::Copy(source, destination);
    static_cast<bfsmGROUP_SEQ_AIMED_DESC&>(destination).seqMap =
        static_cast<const bfsmGROUP_SEQ_AIMED_DESC&>(source).seqMap;
}

// Runs the action state's entry first, then plays a sequence chosen by the signed angle from the
// facing to the look direction about the up axis. The choice is made once per entry and does not
// follow later changes of the look.
void bfsmGROUP_SEQ_AIMED_STATE::Enter()
{
    bfsmACTION_STATE::Enter();
    const auto* desc = static_cast<const bfsmGROUP_SEQ_AIMED_DESC*>(GetDescription());
    const objBODY_SET* set = AnimationSet();
    // The names are looked up at the first entry that has both a description and a set; later
    // entries reuse the references. Until then the flag stays false, so a state entered too early
    // tries again.
    if (!m_mapResolved && desc && set) {
        m_mapResolved = true;
        for (const bfsmGROUP_SEQ_AIMED_DESC::ENTRY& entry : desc->seqMap) {
            RESOLVED resolved;
            resolved.low = entry.low;
            resolved.high = entry.high;
            // Names the set lacks are skipped, so sequences[0] is the first listed name that
            // exists, not necessarily the first one written.
            for (const dsSTRID& name : entry.names)
                if (const animSEQ_REF sequence = set->FindKeyByName(name.GetStr()); sequence.IsValid())
                    resolved.sequences.Push(sequence);
            m_map.Push(resolved);
        }
    }
    if (!Data())
        return;
    LOOK_FRAME frame = ComputeLookFrame();
    // The angle needs three unit vectors; if one cannot be normalised, no sequence is chosen here.
    if (!frame.look.Normalize() || !frame.forward.Normalize() || !frame.up.Normalize())
        return;
    const float a = m3dV::SignedAngleAroundAxisDeg(frame.forward, frame.look, frame.up);
    // The first matching range wins, so order matters where ranges overlap: with -60..60 before
    // 30..90, an angle of 40 takes the first. The return also ends the search when the matching
    // entry has nothing to play.
    for (const RESOLVED& entry : m_map)
        if (a > entry.low - 1e-6f && a < entry.high + 1e-6f) {
            if (!entry.sequences.IsEmpty())
                Play(entry.sequences[0], 0, false);
            return;
        }
}

// --- "multiseq" --------------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmMULTISEQ_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gMultiseqMap, &bfsmBASE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        map.AddEventHandler(bsmGetAnimMultiseqUpdateEventId(),
                            fsmBindEvent<bfsmMULTISEQ_STATE, &bfsmMULTISEQ_STATE::OnWeights>());
    });
}

void bfsmMULTISEQ_DESC::Load(psSECTION section, const char* label)
{
    bfsmBASE_DESC::Load(section, label);
    headSeqIdx = section.GetIntDef("headSeqIdx", headSeqIdx);
    isSkippableAfterAnimEvent = section.GetBoolDef("isSkippableAfterAnimEvent", isSkippableAfterAnimEvent ? 1 : 0) != 0;
    if (!section.HasKey("listSeq"))
        return;
    listSeq.Clear();
    const psARRAY entries = section.GetArray("listSeq");
    for (int i = 0; i < entries.Count(); ++i) {
        const psSECTION entry = entries.GetSection(i);
        ENTRY read;
        read.name = entry.GetStrIdDef("nameSeq", dsSTRID());
        read.weight = entry.GetFloatDef("weight", read.weight);
        // Nameless entries are not kept, and headSeqIdx counts the kept ones: for A, a nameless
        // entry and C, the index of C is 1.
        if (!read.name.IsEmpty())
            listSeq.Push(read);
    }
}

void bfsmMULTISEQ_DESC::CollectAnimationNames(dsVECTOR<dsSTRID>& names)
{
    for (const ENTRY& entry : listSeq)
        names.Push(entry.name);
}

void bfsmMULTISEQ_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    bfsmBASE_DESC::Copy(source, destination);
    const auto& from = static_cast<const bfsmMULTISEQ_DESC&>(source);
    auto& to = static_cast<bfsmMULTISEQ_DESC&>(destination);
    to.headSeqIdx = from.headSeqIdx;
    to.isSkippableAfterAnimEvent = from.isSkippableAfterAnimEvent;
    to.listSeq = from.listSeq;
}

// The mix belongs to the set and would outlive the state, so it is removed here. MixSet gives null
// when no mix was made or the set is gone.
bfsmMULTISEQ_STATE::~bfsmMULTISEQ_STATE()
{
    if (objBODY_SET* set = MixSet())
        set->Apply(animCMD_MULTI_MIX_REMOVE(m_layer, m_mixKey));
}

objBODY_SET* bfsmMULTISEQ_STATE::MixSet() const { return m_mixKey < 0 ? nullptr : SetById(*this, m_setId); }

// Builds the mix in the set and keeps its layer and key for the later commands. The key is cleared
// first, so an early return leaves "no mix" and the next Enter tries again.
void bfsmMULTISEQ_STATE::CreateMix(objBODY_SET& set)
{
    const bfsmMULTISEQ_DESC* desc = Desc();
    m_mixKey = -1;
    m_setId = set.GetId();
    if (!desc || desc->listSeq.IsEmpty())
        return;
    // Names the set lacks are left out; without the head there is no mix.
    const int32_t wanted = std::clamp(desc->headSeqIdx, 0, desc->listSeq.Count() - 1);
    dsVECTOR<animMULTI_MIX_ENTRY> entries;
    int32_t head = -1;
    for (int32_t i = 0; i < desc->listSeq.Count(); ++i) {
        const animSEQ_REF sequence = set.FindKeyByName(desc->listSeq[i].name.GetStr());
        if (!sequence.IsValid())
            continue;
        // The head's index moves when earlier names are missing: with A, B, C, a wanted index of 2
        // and no A in the set, C ends up at 1.
        if (i == wanted)
            head = entries.Count();
        entries.Push(animMULTI_MIX_ENTRY{sequence, desc->listSeq[i].weight});
    }
    // The whole mix goes on the layer of its head sequence, whatever layers the other entries
    // belong to.
    m_layer = head >= 0 ? set.GetPartIndexCached(entries[head].sequence) : -1;
    if (m_layer < 0)
        return;
    animCMD_MULTI_MIX_ADD add(m_layer);
    add.mainIndex = head;
    add.entries = entries;
    set.Apply(add);
    m_mixKey = add.key;
}

void bfsmMULTISEQ_STATE::Enter()
{
    bfsmBASE_STATE::Enter();
    objBODY_SET* set = AnimationSet();
    // An existing mix is reused on re-entry as long as the body still has the same set.
    if (set && (m_mixKey < 0 || set->GetId() != m_setId))
        CreateMix(*set);
    m_skippable = false;
    if (objBODY_SET* mixSet = MixSet())
        mixSet->Apply(animCMD_MULTI_MIX_PLAY(m_layer, m_mixKey));
}

void bfsmMULTISEQ_STATE::Update(float dt)
{
    bfsmBASE_STATE::Update(dt);
    const bfsmMULTISEQ_DESC* desc = Desc();
    objBODY_SET* set = AnimationSet();
    // The event is latched: once seen, the state stays skippable until the next Enter clears the
    // flag.
    static const dsSTRID skip("skip_multiseq");
    if (desc && desc->isSkippableAfterAnimEvent && set && set->HasEvent(skip))
        m_skippable = true;
    // The play command is repeated with each update, but just while the mix's set is still the
    // body's current one. After a change of set the old mix is left alone until Enter builds a new
    // one.
    if (objBODY_SET* mixSet = MixSet(); mixSet && mixSet == set)
        mixSet->Apply(animCMD_MULTI_MIX_PLAY(m_layer, m_mixKey));
}

bool bfsmMULTISEQ_STATE::IsFinished()
{
    const bfsmMULTISEQ_DESC* desc = Desc();
    // Without the option the state counts as finished from the start, so it never holds back a
    // transition that waits for the end. With it, the state is unfinished until "skip_multiseq"
    // has been seen.
    return !(desc && desc->isSkippableAfterAnimEvent) || m_skippable;
}

// Weights that arrive before a mix exists are dropped, not kept for later.
void bfsmMULTISEQ_STATE::OnWeights(dsVECTOR<float>* weights)
{
    objBODY_SET* set = MixSet();
    if (!weights || !set)
        return;
    animCMD_MULTI_MIX_WEIGHTS command(m_layer, m_mixKey);
    command.weights = *weights;
    set->Apply(command);
}

// --- "anim_manual" -----------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmANIM_MANUAL_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gAnimManualMap, &bfsmANIM_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmANIM_MANUAL_STATE;
        map.AddEventHandler(bsmGetAnimManualSetOnEventId(), fsmBindEvent<S, &S::OnSetOn>());
        map.AddEventHandler(bsmGetAnimManualSetOffEventId(), fsmBindEvent<S, &S::OnSetOff>());
        map.AddEventHandler(fsmGetAnimSetFractionEventId(), fsmBindEvent<S, &S::OnSetFraction>());
    });
}

void bfsmANIM_MANUAL_STATE::OnSetFraction(float* fraction)
{
    const objBODY_SET* set = AnimationSet();
    const m3dANIM_RANGE* range = set && m_sequence.IsValid() ? set->FindPart(m_sequence) : nullptr;
    if (!fraction || !range)
        return;
    // The fraction is held within 0..1, and a NaN becomes 0 because the comparison fails. With a
    // duration of 2, a fraction of 0.25 gives position 0.5 and 1.5 gives 2.
    const float f = *fraction >= 0.0f ? std::min(*fraction, 1.0f) : 0.0f;
    m_position = f * range->duration;
}

void bfsmANIM_MANUAL_STATE::Update(float dt)
{
    bfsmBODY_STATE::Update(dt);
    bfsmBODY_DATA* data = Data();
    if (!data || m_done)
        return;
    // With no sequence to play there is nothing to wait for, so the state reports itself done and
    // reached; otherwise whoever waits for it would hang.
    if (!m_sequence.IsValid()) {
        m_done = true;
        m_reached = true;
        return;
    }
    if (const objBODY_SET* set = AnimationSet(); set && set->KeyQuery(m_sequence) != 0)
        m_reached = true;
    // In manual mode the request carries the stored position, so the sequence stands still until
    // an event moves it; otherwise position -1 and no flags are passed. The request is pushed
    // again with each update.
    if (m_manual)
        bfsmPushAnimRequest(m_sequence, m_position, *data, animPLAYBACK_MANUAL, 1.0f);
    else
        bfsmPushAnimRequest(m_sequence, -1.0f, *data, 0, 1.0f);
    data->scale[0] = 1.0f;
}

// --- "tran_mng" --------------------------------------------------------------------------------

bool bfsmTRAN_RULE::FindTransition(const objBODY_KEY& from, const objBODY_KEY& to, objBODY_TRANSITION& out)
{
    if (!m_target.IsValid() || !(to == m_target) || !m_set)
        return false;
    // The share of its length the main layer's sequence has played.
    const m3dANIM_RANGE* range = m_set->FindPart(m_set->GetPartKey(0));
    // The duration is tested before the division, which also turns away NaN. With a duration of 2,
    // a time of 0.8 gives 0.4 and passes, while 1.2 gives 0.6 and is refused.
    if (!range || !(range->duration > 1e-6f) || m_set->GetPartTime(0) / range->duration > 0.5f)
        return false;
    out.cell.tran = animTRAN_INV_PROPORTIONAL;
    out.cell.time = 0.0f;
    if (m_first.IsValid() && from == m_first) {
        out.cell.sequence = m_second;
        return true;
    }
    if (m_second.IsValid() && from == m_second) {
        out.cell.sequence = m_first;
        return true;
    }
    return false;
}

void bfsmTRAN_MNG_DESC::Load(psSECTION section, const char* /*label*/)
{
    // The current values serve as defaults, so a missing key keeps the name the description
    // already has.
    nameSeq1 = section.GetStrIdDef("nameSeq1", nameSeq1);
    nameSeq2 = section.GetStrIdDef("nameSeq2", nameSeq2);
    nameSeqTarget = section.GetStrIdDef("nameSeqTarget", nameSeqTarget);
}

void bfsmTRAN_MNG_DESC::CollectAnimationNames(dsVECTOR<dsSTRID>& names)
{
    PushName(names, nameSeq1);
    PushName(names, nameSeq2);
    PushName(names, nameSeqTarget);
}

// Copies the three names and nothing else; a field added to the description has to be added here
// too.
void bfsmTRAN_MNG_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    const auto& from = static_cast<const bfsmTRAN_MNG_DESC&>(source);
    auto& to = static_cast<bfsmTRAN_MNG_DESC&>(destination);
    to.nameSeq1 = from.nameSeq1;
    to.nameSeq2 = from.nameSeq2;
    to.nameSeqTarget = from.nameSeqTarget;
}

// Covers a state destroyed without Exit, when the set would otherwise keep a rule nobody removes.
bfsmTRAN_MNG_STATE::~bfsmTRAN_MNG_STATE()
{
    if (animTRAN_CTRL_MNG* set = RuleSet())
        set->RemoveTransitionController(m_rule);
}

animTRAN_CTRL_MNG* bfsmTRAN_MNG_STATE::RuleSet() const
{
    return m_rule ? dynamic_cast<animTRAN_CTRL_MNG*>(SetById(*this, m_setId)) : nullptr;
}

void bfsmTRAN_MNG_STATE::Enter()
{
    bfsmBODY_STATE::Enter();
    // The cast gives null for a set that does not manage transition controllers, and then no rule
    // is installed.
    auto* set = dynamic_cast<animTRAN_CTRL_MNG*>(AnimationSet());
    const auto* desc = static_cast<const bfsmTRAN_MNG_DESC*>(GetDescription());
    if (!set || !desc)
        return;
    // A rule of a set that was replaced would ask the old one.
    if (!m_rule || set->GetId() != m_setId) {
        // An empty or unknown name becomes an invalid reference; with an invalid target the rule
        // refuses every change.
        auto find = [set](dsSTRID name) { return name.IsEmpty() ? animSEQ_REF() : set->FindKeyByName(name.GetStr()); };
        m_rule = animTRAN_CONTROLLER_PTR(
            new bfsmTRAN_RULE(set, find(desc->nameSeq1), find(desc->nameSeq2), find(desc->nameSeqTarget)));
        m_setId = set->GetId();
    }
    // The rule is added on each entry and taken out by Exit, so it acts just while the state is
    // active; the object itself is kept for the next entry with the same set.
    set->AddTransitionController(m_rule);
}

void bfsmTRAN_MNG_STATE::Exit()
{
    // Must find the set the rule was added to, so it goes by the stored id and not by the body's
    // current set.
    if (animTRAN_CTRL_MNG* set = RuleSet())
        set->RemoveTransitionController(m_rule);
    bfsmBODY_STATE::Exit();
}

void bfsmAddGroupSeqAimedKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("group_seq_aimed", &NewGroupSeqAimed, &NewGroupSeqAimedDesc, &bfsmGROUP_SEQ_AIMED_DESC::Copy);
}

void bfsmAddMultiseqKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("multiseq", &NewMultiseq, &NewMultiseqDesc, &bfsmMULTISEQ_DESC::Copy);
}

void bfsmAddAnimManualKind(fsmSTATE_FACTORY& registry)
{
    // Uses the parent's Copy, so a field added to bfsmANIM_MANUAL_DESC would not be copied until
    // the kind gets a Copy of its own.
    registry.AddKind("anim_manual", &NewAnimManual, &NewAnimManualDesc, &bfsmANIM_DESC::Copy);
}

void bfsmAddTranMngKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("tran_mng", &NewTranMng, &NewTranMngDesc, &bfsmTRAN_MNG_DESC::Copy);
}
