/*
 * Turns the body's current tool into behaviour, either by re-raising events as the tool's own
 * targets or by playing the tool's animation. Descriptions load tables sorted by tool id, and the
 * states search them by binary search, falling back to the "COMMON" section. Loading works on top
 * of whatever the description already holds, so a child description can extend or override its
 * parent's values. The translator looks the tool up at each event, the action state on entry and
 * at each update. Random choices advance choosers stored in the description, so states sharing a
 * description affect each other's next pick.
 */
#include "engine/body/bsm_tool_states.h"

#include <algorithm>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/body/bsm_variant_table.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gToolActionMap = nullptr;

fsmSTATE* ToolStatesNewTranslator() { return new bfsmTOOL_EVENT_TRANSLATOR_STATE(); }
fsmSTATE* NewToolAction() { return new bfsmTOOL_ACTION_STATE(); }
fsmSTATE_DESC* ToolStatesNewTranslatorDesc() { return new bfsmTOOL_EVENT_TRANSLATOR_DESC(); }
fsmSTATE_DESC* NewToolActionDesc() { return new bfsmTOOL_ACTION_DESC(); }

// The request mode of the pose blend.
constexpr int32_t kToolStatesPlayNormal = 0;

// Gives the first entry whose tool is not below the key, which may be the end or another tool's
// entry, so callers compare the tool before using it. It is also the place to insert a missing
// tool. Both tables must stay ordered by bfsmIdBelow, or the search misses entries that exist.
template <class ENTRY>
auto ToolBound(const dsVECTOR<ENTRY>& entries, dsSTRID tool)
{
    return std::lower_bound(entries.begin(), entries.end(), tool,
                            [](const ENTRY& entry, dsSTRID key) { return bfsmIdBelow(entry.tool, key); });
}

// The names of a key's value: one name, or a list of them.
dsVECTOR<dsSTRID> ReadNames(const dsDATA& value)
{
    dsVECTOR<dsSTRID> names;
    psARRAY list;
    dsSTRING text;
    // A list is tried first, and its null names are dropped. A value that is neither a list nor
    // non-empty text gives an empty result, which callers must accept.
    if (psDataToArray(value, list)) {
        for (int i = 0; i < list.Count(); ++i)
            if (const dsSTRID name = list.GetStrId(i, dsSTRID()); !name.IsEmpty())
                names.Push(name);
    } else if (dsDataToString(value, text) && text.Length() > 0) {
        names.Push(dsSTRID(text));
    }
    return names;
}

}   // namespace

dsSTRID bfsmToolStateTool(dsSTRID tool, uint32_t bodyFlags)
{
    static const dsSTRID kHolster("HOLSTER"), kStealth("HOLSTER_STEALTH"), kWounded("HOLSTER_WOUNDED");
    if (tool != kHolster)
        return tool;
    // Stealth is tested before wounded, so a holstered body with both flags gets
    // "HOLSTER_STEALTH".
    if (bodyFlags & bfsmBODY_STEALTH)
        return kStealth;
    return bodyFlags & bfsmBODY_WOUNDED ? kWounded : tool;
}

const dsSTRID& bfsmGetToolTranslatorActivateEventId()
{
    static const dsSTRID id("tool_event_translator__activate");
    return id;
}

const dsSTRID& bfsmGetToolTranslatorDeactivateEventId()
{
    static const dsSTRID id("tool_event_translator__deactivate");
    return id;
}

// --- "tool_event_translator" ---------------------------------------------------------------

const bfsmTOOL_EVENT* bfsmTOOL_SECTION::Find(dsSTRID event) const
{
    const auto at = std::lower_bound(events.begin(), events.end(), event, [](const bfsmTOOL_EVENT& entry, dsSTRID key) {
        return bfsmIdBelow(entry.event, key);
    });
    // The search stops at the first event not below the key, so a missing event lands on its
    // successor or the end; the equality test turns both into null.
    return at != events.end() && at->event == event ? &*at : nullptr;
}

const bfsmTOOL_SECTION* bfsmTOOL_EVENT_TRANSLATOR_DESC::Find(dsSTRID tool) const
{
    const auto at = ToolBound(toolTable, tool);
    return at != toolTable.end() && at->tool == tool ? &*at : nullptr;
}

void bfsmTOOL_EVENT_TRANSLATOR_DESC::Load(psSECTION section, const char* /*label*/)
{
    // The present value serves as the default, so a key the section lacks keeps what was
    // inherited.
    isEventOnActivate = section.GetBoolDef("isEventOnActivate", isEventOnActivate ? 1 : 0) != 0;
    isOffRandom = section.GetBoolDef("isOffRandom", isOffRandom ? 1 : 0) != 0;
    static const dsSTRID kClear("~clear~");
    const psSECTION table = section.GetSectionDef("toolTable");
    for (int t = 0; !table.IsNull() && t < table.Count(); ++t) {
        const dsSTRID tool = table.GetKeyName(t);
        psSECTION body;
        if (!tool.IsValid() || tool.IsEmpty() || !psDataToSection(table.GetValueAt(t), body) || body.IsNull())
            continue;
        // Kept as an index because Insert may move the entries. The same index then names either
        // the section found or the one just inserted, and the order by tool id holds.
        const int32_t at = int32_t(ToolBound(toolTable, tool) - toolTable.begin());
        if (at == toolTable.Count() || toolTable[at].tool != tool) {
            bfsmTOOL_SECTION made;
            made.tool = tool;
            toolTable.Insert(at, made);
        }
        dsVECTOR<bfsmTOOL_EVENT>& events = toolTable[at].events;
        for (int k = 0; k < body.Count(); ++k) {
            const dsSTRID event = body.GetKeyName(k);
            if (!event.IsValid() || event.IsEmpty())
                continue;
            // One name and a list holding one name give the same result here, so "~clear~" works
            // in either form. In a list with other names it is taken as an ordinary target.
            const dsVECTOR<dsSTRID> targets = ReadNames(body.GetValueAt(k));
            const auto found =
                std::lower_bound(events.begin(), events.end(), event,
                                 [](const bfsmTOOL_EVENT& e, dsSTRID key) { return bfsmIdBelow(e.event, key); });
            const int32_t position = int32_t(found - events.begin());
            const bool present = position < events.Count() && events[position].event == event;
            if (targets.Count() == 1 && targets[0] == kClear) {
                if (present)
                    events.Erase(position);
                continue;
            }
            // A value with no usable name neither creates an entry nor alters an inherited one, so
            // loading never adds an entry without targets.
            if (targets.IsEmpty())
                continue;
            if (!present) {
                bfsmTOOL_EVENT made;
                made.event = event;
                events.Insert(position, made);
            }
            bfsmTOOL_EVENT& entry = events[position];
            // Targets are added to the inherited ones instead of replacing them: a parent's [x]
            // followed by a child's [y] gives [x, y]. The chooser is then sized to 2 to cover
            // both. To replace a parent's targets, the event must be cleared in an earlier load.
            for (const dsSTRID& target : targets)
                entry.targets.Push(target);
            entry.cycle.Size(entry.targets.Count());
        }
    }
    static const dsSTRID kCommon("COMMON");
    // Looked up after the loop because inserting a section shifts those behind it. If "COMMON"
    // stood at index 0 and a tool with a lower id were inserted, an index taken earlier would name
    // the wrong section.
    const bfsmTOOL_SECTION* common = Find(kCommon);
    defaultSection = common ? int32_t(common - toolTable.begin()) : -1;
}

void bfsmTOOL_EVENT_TRANSLATOR_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    const auto& from = static_cast<const bfsmTOOL_EVENT_TRANSLATOR_DESC&>(source);
    auto& to = static_cast<bfsmTOOL_EVENT_TRANSLATOR_DESC&>(destination);
    to.isEventOnActivate = from.isEventOnActivate;
    to.isOffRandom = from.isOffRandom;
    to.toolTable = from.toolTable;
    // The index stays right because the whole table is copied with it, in the same order.
    to.defaultSection = from.defaultSection;
}

void bfsmTOOL_EVENT_TRANSLATOR_STATE::ReceiveEvent(fsmEVENT_ID eventId, void* data)
{
    // Runs before any of the checks, so the ordinary handlers see the event even when nothing is
    // translated.
    RunEventHandlers(eventId, data);
    const bfsmTOOL_EVENT_TRANSLATOR_DESC* desc = Desc();
    const bfsmBODY_DATA* body = Data();
    // An event this state raised itself (a target that names the event,
    // or a ring of them) is not translated again.
    if (!desc || !body || eventId.IsEmpty() || m_translating)
        return;
    const dsSTRID tool = bfsmToolStateTool(body->states.tool, body->states.flags);
    const bfsmTOOL_SECTION* section = desc->Find(tool);
    if (!section)
        section = desc->Default();
    if (!section)
        return;
    const bfsmTOOL_EVENT* entry = section->Find(eventId.Id());
    // The fallback works per event as well as per section: a tool's section that lists only some
    // events still gets the others from "COMMON". The first test avoids searching "COMMON" twice.
    if (!entry && section != desc->Default() && desc->Default())
        entry = desc->Default()->Find(eventId.Id());
    if (!entry || entry->targets.IsEmpty())
        return;
    // Must be set before the first SendEvent, since a target may come straight back into this
    // method. It is cleared only after the last target has been sent, so it covers the whole list.
    m_translating = true;
    if (desc->isOffRandom) {
        for (const dsSTRID& target : entry->targets)
            SendEvent(target, data);
    } else {
        // The clamp keeps the index inside the list whatever the chooser returns; the list is
        // known to be non-empty here.
        SendEvent(entry->targets[std::clamp(entry->cycle.Next(), 0, entry->targets.Count() - 1)], data);
    }
    m_translating = false;
}

void bfsmTOOL_EVENT_TRANSLATOR_STATE::Enter()
{
    bfsmBODY_STATE::Enter();
    const bfsmTOOL_EVENT_TRANSLATOR_DESC* desc = Desc();
    if (desc && desc->isEventOnActivate)
        SendEvent(bfsmGetToolTranslatorActivateEventId());
}

void bfsmTOOL_EVENT_TRANSLATOR_STATE::Exit()
{
    // Sent before the base class leaves the state, and without asking isEventOnActivate, so
    // listeners can get a deactivation that had no matching activation.
    SendEvent(bfsmGetToolTranslatorDeactivateEventId());
    bfsmBODY_STATE::Exit();
}

// --- "tool_action" -------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmTOOL_ACTION_DESC::ClassEventMap()
{
    // Builds on the base state's map, so the handlers of bfsmBODY_STATE stay in force and the
    // playing query is added to them.
    return fsmBuildClassEventMap(gToolActionMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmTOOL_ACTION_STATE;
        map.AddQueryHandler(fsmQueryTypeNumber<bfsmPLAYING_QUERY>(), fsmBindQuery<S, &S::OnPlayingQuery>());
    });
}

// Returns an index, not a pointer, because the state uses the same number for its own m_variants
// list.
int32_t bfsmTOOL_ACTION_DESC::Find(dsSTRID tool) const
{
    const auto at = ToolBound(animation, tool);
    return at != animation.end() && at->tool == tool ? int32_t(at - animation.begin()) : -1;
}

void bfsmTOOL_ACTION_DESC::Load(psSECTION section, const char* /*label*/)
{
    nameSeqCommon = section.GetStrIdDef("nameSeqCommon", nameSeqCommon);
    const psSECTION table = section.GetSectionDef("animation");
    for (int t = 0; !table.IsNull() && t < table.Count(); ++t) {
        const dsSTRID tool = table.GetKeyName(t);
        psSECTION body;
        if (!tool.IsValid() || tool.IsEmpty() || !psDataToSection(table.GetValueAt(t), body) || body.IsNull())
            continue;
        int32_t at = Find(tool);
        if (at < 0) {
            at = int32_t(ToolBound(animation, tool) - animation.begin());
            bfsmTOOL_ACTION_ENTRY made;
            made.tool = tool;
            animation.Insert(at, made);
        }
        bfsmTOOL_ACTION_ENTRY& entry = animation[at];
        // Unlike the translator's targets, a "nameSeq" that is present replaces the inherited list
        // as a whole. An absent key leaves it alone.
        if (body.HasKey("nameSeq"))
            entry.nameSeq = ReadNames(body.GetValue("nameSeq"));
        if (body.HasKey("propAnimPlaying")) {
            // Starts from empty flags so that inherited names do not remain beside the new ones.
            entry.propAnimPlaying = STRID_FLAGS();
            entry.propAnimPlaying.ReadNames(body.GetArray("propAnimPlaying"));
        }
        entry.isPose = body.GetBoolDef("isPose", entry.isPose ? 1 : 0) != 0;
        entry.isChooseOnce = body.GetBoolDef("isChooseOnce", entry.isChooseOnce ? 1 : 0) != 0;
        entry.cycle.Size(entry.nameSeq.Count());
    }
}

void bfsmTOOL_ACTION_DESC::CollectAnimationNames(dsVECTOR<dsSTRID>& names)
{
    if (!nameSeqCommon.IsEmpty())
        names.Push(nameSeqCommon);
    for (const bfsmTOOL_ACTION_ENTRY& entry : animation)
        for (const dsSTRID& name : entry.nameSeq)
            names.Push(name);
}

void bfsmTOOL_ACTION_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    const auto& from = static_cast<const bfsmTOOL_ACTION_DESC&>(source);
    auto& to = static_cast<bfsmTOOL_ACTION_DESC&>(destination);
    to.nameSeqCommon = from.nameSeqCommon;
    to.animation = from.animation;
}

// Resolves names to sequence keys once per state. One variant list is pushed for each description
// entry, even when it stays empty, so that an entry index fits both lists. Names the set does not
// know are dropped, and the common sequence goes last. Without a description m_resolved stays
// false, so a later call can still do the work.
void bfsmTOOL_ACTION_STATE::BindAnimations(const objBODY_SET& set)
{
    const bfsmTOOL_ACTION_DESC* desc = Desc();
    if (!desc || m_resolved)
        return;
    m_resolved = true;
    const animSEQ_REF common =
        desc->nameSeqCommon.IsEmpty() ? animSEQ_REF() : set.FindKeyByName(desc->nameSeqCommon.GetStr());
    m_variants.Clear();
    for (const bfsmTOOL_ACTION_ENTRY& entry : desc->animation) {
        dsVECTOR<animSEQ_REF>& variants = m_variants.PushDefault();
        for (const dsSTRID& name : entry.nameSeq)
            if (const animSEQ_REF key = set.FindKeyByName(name.GetStr()); key.IsValid())
                variants.Push(key);
        if (common.IsValid())
            variants.Push(common);
    }
}

void bfsmTOOL_ACTION_STATE::Enter()
{
    bfsmBODY_STATE::Enter();
    // Covers a state that was not bound beforehand. If there is no animation set either,
    // m_variants stays empty, ChooseByTool selects no sequence, and the next entry tries again.
    if (!m_resolved)
        if (const objBODY_SET* set = AnimationSet())
            BindAnimations(*set);
    m_sequence = animSEQ_REF();
    // With -1 here, any entry found counts as a change, so re-entering the state makes a new
    // choice even for the same tool.
    m_entry = -1;
    m_ended = false;
    m_canEnd = false;
    ChooseByTool();
}

void bfsmTOOL_ACTION_STATE::ChooseByTool()
{
    const bfsmTOOL_ACTION_DESC* desc = Desc();
    const bfsmBODY_DATA* data = Data();
    if (!desc || !data)
        return;
    // A pending switch names the tool it switches to, as it stands.
    const dsSTRID tool = !data->states.nextTool.IsEmpty() ? data->states.nextTool
                                                          : bfsmToolStateTool(data->states.tool, data->states.flags);
    static const dsSTRID kCommon("COMMON");
    // A pending "HOLSTER" is searched under that very name, even in stealth. An unlisted tool uses
    // "COMMON", and -1 remains when that is missing too.
    int32_t entry = desc->Find(tool);
    if (entry < 0)
        entry = desc->Find(kCommon);
    // Keeps the sequence while the entry is unchanged; otherwise each update would draw a new
    // variant. Two tools that both fall back to "COMMON" share an entry, so switching between them
    // does not restart the action.
    if (entry == m_entry)
        return;
    // Cleared before the variants are checked, so an entry with nothing to play stops the old
    // action. IsFinished then answers true, because m_canEnd is false.
    m_sequence = animSEQ_REF();
    m_entry = entry;
    m_ended = false;
    m_canEnd = false;
    if (entry < 0 || entry >= m_variants.Count() || m_variants[entry].IsEmpty())
        return;
    const dsVECTOR<animSEQ_REF>& variants = m_variants[entry];
    const bfsmTOOL_ACTION_ENTRY& chosen = desc->animation[entry];
    // There can be fewer variants than names, since unknown names were dropped. With three names
    // of which one was found and no common sequence, a drawn 2 is clamped to 0.
    m_sequence = chosen.isPose ? variants[0] : variants[std::clamp(chosen.cycle.Next(), 0, variants.Count() - 1)];
    if (const objBODY_SET* set = AnimationSet())
        m_canEnd = bfsmPlaysOnce(*set, m_sequence);
}

void bfsmTOOL_ACTION_STATE::Update(float dt)
{
    bfsmBODY_STATE::Update(dt);
    ChooseByTool();
    bfsmBODY_DATA* data = Data();
    const bfsmTOOL_ACTION_DESC* desc = Desc();
    if (!data || !desc || !m_sequence.IsValid())
        return;
    // Indexing with m_entry is valid because a valid m_sequence is set only after the entry passed
    // its range check.
    if (desc->animation[m_entry].isPose)
        bfsmPushAnimRequest(m_sequence, 0.0f, *data, animPLAYBACK_MANUAL, 1.0f);
    else
        bfsmPushAnimRequest(m_sequence, -1.0f, *data, kToolStatesPlayNormal, 1.0f);
    const objBODY_SET* set = AnimationSet();
    // Latches: once set, m_ended stays true until the state is entered again or another entry is
    // chosen.
    if (m_canEnd && set && set->KeyQueryD(m_sequence) != 0)
        m_ended = true;
}

void bfsmTOOL_ACTION_STATE::ApplyFrame()
{
    const bfsmTOOL_ACTION_DESC* desc = Desc();
    const objBODY_SET* set = AnimationSet();
    if (desc && set && m_sequence.IsValid() && set->KeyQuery(m_sequence) != 0)
        RaiseProperties(desc->animation[m_entry].propAnimPlaying);
}

bool bfsmTOOL_ACTION_STATE::OnPlayingQuery(bfsmPLAYING_QUERY* query)
{
    const objBODY_SET* set = AnimationSet();
    // Only ever sets the flag and never clears it, so an answer already in the query survives when
    // this sequence is not the one on part 0.
    if (query && set && m_sequence.IsValid() && set->GetPartKey(0) == m_sequence)
        query->playing = 1;
    return true;
}

void bfsmAddToolEventTranslatorKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("tool_event_translator", &ToolStatesNewTranslator, &ToolStatesNewTranslatorDesc,
                     &bfsmTOOL_EVENT_TRANSLATOR_DESC::Copy);
}

void bfsmAddToolActionKind(fsmSTATE_FACTORY& registry)
{
    // The state and description makers must stay paired, because Desc() casts the description to
    // this type without a check.
    registry.AddKind("tool_action", &NewToolAction, &NewToolActionDesc, &bfsmTOOL_ACTION_DESC::Copy);
}
