/*
 * Plays one action at a time from a list in the description, each action being a sequence drawn
 * from its resolved variants. SetAction is the one place where an action starts; events, received
 * change records, the random start and the end of a sequence all go through it, and it sends the
 * change on unless syncing is off. Update then requests the current sequence with its rate each
 * frame, and ApplyFrame reads the playback back, raises the action's properties and clears an
 * action that has ended. The variant lists are resolved on the first Enter that has an animation
 * set, and until then no action can start.
 */
#include "engine/body/bsm_group_action.h"

#include <algorithm>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_variant_table.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gGroupActionMap = nullptr;

fsmSTATE* NewGroupAction() { return new bfsmGROUP_ACTION_STATE(); }
fsmSTATE_DESC* NewGroupActionDesc() { return new bfsmGROUP_ACTION_DESC(); }

// The end mark of a sequence, and the marks of its events.
constexpr int32_t kEndMark = 30;
// Covers marks 0 to 25, so the end mark 30 lies outside it and does not count as an event when
// "af" is "any".
constexpr uint32_t kEventMarks = 0x3FFFFFF;
// The request modes: from the template's blend, at a position, in step.
constexpr int32_t kGroupActionPlayNormal = 0;
constexpr int32_t kPlaySyncTime = 5;

STRID_FLAGS ReadProperties(const psSECTION& section, const char* key)
{
    STRID_FLAGS flags;
    if (section.HasKey(key))
        flags.ReadNames(section.GetArray(key));
    return flags;
}

fsmNAME_ID ReadProperty(const psSECTION& section, const char* key)
{
    const dsSTRID name = section.GetStrIdDef(key, dsSTRID());
    return name.IsEmpty() ? fsmNAME_ID() : fsmNAME_ID(name);
}

bool GroupActionReadBool(const psSECTION& section, const char* key) { return section.GetBoolDef(key, 0) != 0; }

// FNV-1a over the characters of the name, so the value depends on the text alone and can be
// compared between machines. The cast to uint8_t keeps characters above 127 from being
// sign-extended. An empty name gives the start value 2166136261.
uint32_t HashName(dsSTRID name)
{
    uint32_t hash = 2166136261u;
    for (const char* c = name.IsEmpty() ? "" : name.GetStr(); *c; ++c)
        hash = (hash ^ uint8_t(*c)) * 16777619u;
    return hash;
}

}   // namespace

// --- the change record ---------------------------------------------------------------------

void bfsmGROUP_ACTION_SYNC::Write(ds::BIT_STREAM& stream) const
{
    // The casts keep the low byte: -1 goes out as 255 and Read's int8_t casts turn it back into
    // -1. The highest index or variant that survives the trip is therefore 127. The widths and
    // their order must match Read.
    stream.Write(uint32_t(uint8_t(index)), 8);
    stream.Write(descId, 32);
    stream.Write(uint32_t(uint8_t(variant)), 8);
    stream.Write(uint32_t(uint8_t(variantCount)), 8);
}

// Reads all four fields into locals and assigns the members last, so a rejected record leaves them
// as they were. The owner must be a group action state whose description has the hash sent;
// otherwise the index would point into a different list.
bool bfsmGROUP_ACTION_SYNC::Read(ds::BIT_STREAM& stream, fsmSTATE& owner)
{
    uint32_t readIndex = 0;
    uint32_t readDesc = 0;
    uint32_t readVariant = 0;
    uint32_t readCount = 0;
    if (!stream.Read(readIndex, 8) || !stream.Read(readDesc, 32) || !stream.Read(readVariant, 8) ||
        !stream.Read(readCount, 8))
        return false;
    const auto* state = dynamic_cast<const bfsmGROUP_ACTION_STATE*>(&owner);
    const auto* desc = state ? static_cast<const bfsmGROUP_ACTION_DESC*>(state->GetDescription()) : nullptr;
    if (!desc || readDesc != state->DescriptionId())
        return false;
    const int32_t action = int32_t(int8_t(uint8_t(readIndex)));
    const int32_t chosen = int32_t(int8_t(uint8_t(readVariant)));
    if (action < -1 || action >= desc->states.Count())
        return false;
    if (action >= 0) {
        // A variant the action does not have here is dropped, as an action
        // outside the list is.
        const int32_t count = state->VariantCount(action);
        // With 3 variants the values 0 to 2 pass and -1 is dropped. An action without resolved
        // variants accepts only -1, which is also the case before the state has resolved its
        // sequences.
        if (count > 0 ? (chosen < 0 || chosen >= count) : chosen != -1)
            return false;
    }
    index = action;
    descId = readDesc;
    variant = chosen;
    variantCount = int32_t(readCount);
    return true;
}

// --- the description ----------------------------------------------------------------------

const fsmEVENT_MAP* bfsmGROUP_ACTION_DESC::ClassEventMap()
{
    // Holds only the events with fixed ids. The events that name actions come from the
    // description's data, so ReceiveEvent looks them up instead.
    return fsmBuildClassEventMap(gGroupActionMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmGROUP_ACTION_STATE;
        map.AddEventHandler(fsmGetChangeApplyEventId(), fsmBindEvent<S, &S::OnChangeApply>());
        map.AddEventHandler(bsmGetAnimManualSetOnEventId(), fsmBindEvent<S, &S::OnManualOn>());
        map.AddEventHandler(bsmGetAnimManualSetOffEventId(), fsmBindEvent<S, &S::OnManualOff>());
        map.AddEventHandler(fsmGetAnimSetFractionEventId(), fsmBindEvent<S, &S::OnSetFraction>());
    });
}

// A key that is absent leaves its member as it was, so values already present in the description
// survive. "states" is replaced as a whole, not merged by event id.
void bfsmGROUP_ACTION_DESC::Load(psSECTION section, const char* /*label*/)
{
    if (section.HasKey("states")) {
        states.Clear();
        const psSECTION entries = section.GetSectionDef("states");
        for (int i = 0; i < entries.Count(); ++i) {
            // The key of each entry is the event id that selects the action. Entries without a
            // name or that are no section are skipped, so an action's index counts the kept
            // entries, not the keys.
            const dsSTRID name = entries.GetKeyName(i);
            const psSECTION entry = entries.GetSectionDef(name.IsEmpty() ? "" : name.GetStr());
            if (name.IsEmpty() || entry.IsNull())
                continue;
            bfsmGROUP_ACTION_ENTRY read;
            read.eventId = name;
            const psARRAY names = entry.GetArray("nameSeq");
            for (int n = 0; n < names.Count(); ++n)
                if (const dsSTRID sequence = names.GetStrId(n, dsSTRID()); !sequence.IsEmpty())
                    read.nameSeq.Push(sequence);
            if (entry.HasKey("af")) {
                const dsSTRING af = entry.GetStringDef("af", dsSTRING("any"));
                // Compared as text first because "any" is no number. A number outside 0 to
                // objBODY_EVENT_BITS - 1 also falls back to "any".
                read.af = af == "any" ? bfsmGROUP_ANY_EVENT : entry.GetIntDef("af", bfsmGROUP_ANY_EVENT);
                if (read.af < 0 || read.af >= objBODY_EVENT_BITS)
                    read.af = bfsmGROUP_ANY_EVENT;
            }
            read.properties = ReadProperties(entry, "properties");
            read.propWhenActive = ReadProperties(entry, "propWhenActive");
            read.propAnimPlaying = ReadProperties(entry, "propAnimPlaying");
            read.flagEnd = ReadProperty(entry, "flagEnd");
            read.flagEndSeq = ReadProperty(entry, "flagEndSeq");
            read.isOnAf = GroupActionReadBool(entry, "isOnAf");
            read.isPose = GroupActionReadBool(entry, "isPose");
            read.isAlwaysSkippable = GroupActionReadBool(entry, "isAlwaysSkippable");
            read.isEnable2Change = GroupActionReadBool(entry, "isEnable2Change");
            read.isNeedSyncTime = GroupActionReadBool(entry, "isNeedSyncTime");
            if (entry.HasKey("rangePlayRate")) {
                const psARRAY rates = entry.GetArray("rangePlayRate");
                // Values past the second are ignored. A single rate is copied to both ends, so
                // {1.2} draws between 1.2 and 1.2; an empty array leaves the count 0 and SetAction
                // uses 1.0.
                read.playRateCount = std::min(rates.Count(), 2);
                for (int r = 0; r < read.playRateCount; ++r)
                    read.rangePlayRate[r] = rates.GetFloat(r, 1.0f);
                if (read.playRateCount == 1)
                    read.rangePlayRate[1] = read.rangePlayRate[0];
            }
            states.Push(read);
        }
    }
    if (section.HasKey("flagEnd")) {
        flagEnd.ClearAll();
        flagEnd.ReadNames(section.GetArray("flagEnd"));
    }
    // The current value serves as the default, so a missing key does not reset the switch.
    isStartOnActivate = section.GetBoolDef("isStartOnActivate", isStartOnActivate ? 1 : 0) != 0;
    isKeepClamped = section.GetBoolDef("isKeepClamped", isKeepClamped ? 1 : 0) != 0;
    offSync = section.GetBoolDef("offSync", offSync ? 1 : 0) != 0;
}

// Appends every variant name of every action; a name used by several actions is appended each
// time.
void bfsmGROUP_ACTION_DESC::CollectAnimationNames(dsVECTOR<dsSTRID>& names)
{
    for (const bfsmGROUP_ACTION_ENTRY& entry : states)
        for (const dsSTRID& name : entry.nameSeq)
            names.Push(name);
}

// Both descriptions must be of this class, as the casts are unchecked. A field added to the class
// has to be added here too, or a copy will lack it.
void bfsmGROUP_ACTION_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    const auto& from = static_cast<const bfsmGROUP_ACTION_DESC&>(source);
    auto& to = static_cast<bfsmGROUP_ACTION_DESC&>(destination);
    to.states = from.states;
    to.flagEnd = from.flagEnd;
    to.isStartOnActivate = from.isStartOnActivate;
    to.isKeepClamped = from.isKeepClamped;
    to.offSync = from.offSync;
}

// The first match wins when several entries share an event id. An empty id matches nothing.
int32_t bfsmGROUP_ACTION_DESC::FindEntry(dsSTRID eventId) const
{
    if (eventId.IsEmpty())
        return -1;
    for (int32_t i = 0; i < states.Count(); ++i)
        if (states[i].eventId == eventId)
            return i;
    return -1;
}

// --- the state -------------------------------------------------------------------------------

int32_t bfsmGROUP_ACTION_STATE::VariantCount(int32_t entry) const
{
    return entry >= 0 && entry < m_variants.Count() ? m_variants[entry].Count() : 0;
}

uint32_t bfsmGROUP_ACTION_STATE::DescriptionId() const
{
    const bfsmGROUP_ACTION_DESC* desc = Desc();
    return HashName(desc ? desc->name : dsSTRID());
}

// The handlers run first, so a received change is already applied when the test below looks at the
// current action. An event naming the current action does not restart it, because SetAction
// returns on an equal index.
void bfsmGROUP_ACTION_STATE::ReceiveEvent(fsmEVENT_ID eventId, void* data)
{
    RunEventHandlers(eventId, data);
    const bfsmGROUP_ACTION_DESC* desc = Desc();
    const int32_t entry = desc ? desc->FindEntry(eventId.Id()) : -1;
    if (entry < 0)
        return;
    if (m_action < 0 || desc->states[m_action].isEnable2Change)
        SetAction(entry, -1);
}

// Resets the action without sending a record; SetAction(-1, -1) is the call that also tells the
// other machines. The manual mode and its position are not touched.
void bfsmGROUP_ACTION_STATE::ClearAction()
{
    m_action = -1;
    m_sequence = animSEQ_REF();
    m_variant = -1;
    m_afReached = false;
    m_finished = false;
    m_canEnd = false;
    m_alwaysSkippable = false;
    m_playRate = 1.0f;
}

// Builds one variant list and one cycle per entry, in the order of the description's states, so
// the same index serves all three. Names the set does not know are left out: {a, missing, c} gives
// two variants, and variant 1 is c. The description must exist; Enter checks it first.
void bfsmGROUP_ACTION_STATE::Resolve(const objBODY_SET& set)
{
    const bfsmGROUP_ACTION_DESC* desc = Desc();
    m_resolved = true;
    m_variants.Clear();
    m_cycles.Clear();
    for (const bfsmGROUP_ACTION_ENTRY& entry : desc->states) {
        dsVECTOR<animSEQ_REF>& variants = m_variants.PushDefault();
        for (const dsSTRID& name : entry.nameSeq)
            if (const animSEQ_REF sequence = set.FindKeyByName(name.GetStr()); sequence.IsValid())
                variants.Push(sequence);
        m_cycles.PushDefault().Size(variants.Count());
    }
}

void bfsmGROUP_ACTION_STATE::SetAction(int32_t index, int32_t variant)
{
    const bfsmGROUP_ACTION_DESC* desc = Desc();
    // Choosing the current action again does nothing, even with another variant. This also keeps
    // repeated clears from sending records.
    if (!desc || index == m_action)
        return;
    if (index < -1 || index >= desc->states.Count())
        return;
    if (index == -1) {
        ClearAction();
    } else {
        const bfsmGROUP_ACTION_ENTRY& entry = desc->states[index];
        const objBODY_SET* set = AnimationSet();
        const int32_t count = VariantCount(index);
        animSEQ_REF sequence;
        if (count > 0) {
            // A pose overrides even a variant asked for by the caller. The chosen value replaces
            // the parameter, so the record below carries the actual variant and not -1.
            if (entry.isPose)
                variant = 0;
            else if (variant == -1)
                variant = m_cycles[index].Next();
            // Leaves the current action running and sends nothing, unlike the failure below, which
            // clears it.
            if (variant < 0 || variant >= count)
                return;
            sequence = m_variants[index][variant];
        } else {
            variant = -1;
        }
        // An action with no playable sequence, or one lacking its template in a template-based
        // set, ends the current action. The index becomes -1 so that the record reports what
        // really happened.
        if (!set || !sequence.IsValid() || (set->IsTemplateBased() && !set->GetTemplateProps(sequence))) {
            ClearAction();
            index = -1;
        } else {
            // The sequence already played through on the main layer: chosen
            // again, it changes nothing.
            if (set->GetPartKey(0) == sequence && set->KeyQueryD(sequence) != 0)
                return;
            m_action = index;
            m_sequence = sequence;
            m_variant = variant;
            m_afReached = false;
            m_finished = false;
            m_canEnd = bfsmPlaysOnce(*set, sequence);
            m_alwaysSkippable = entry.isAlwaysSkippable;
            // Drawn once per start, so the rate stays the same while the action lasts. It is not
            // part of the change record.
            m_playRate = entry.playRateCount > 0
                             ? m3dSharedRand().NextFloatRange(entry.rangePlayRate[0], entry.rangePlayRate[1])
                             : 1.0f;
        }
    }
    if (SendsSync() && !desc->offSync) {
        auto record = std::make_unique<bfsmGROUP_ACTION_SYNC>();
        record->index = index;
        record->descId = DescriptionId();
        record->variant = index >= 0 ? variant : -1;
        record->variantCount = VariantCount(index);
        fsmRaiseChange(*this, std::move(record));
    }
}

// Uses ClearAction, so entering sends no record for the old action. Without an animation set the
// resolving is tried again on the next entry; once done, it is not repeated.
void bfsmGROUP_ACTION_STATE::Enter()
{
    bfsmBODY_STATE::Enter();
    ClearAction();
    m_manual = false;
    const bfsmGROUP_ACTION_DESC* desc = Desc();
    const objBODY_SET* set = AnimationSet();
    if (!desc)
        return;
    if (!m_resolved && set)
        Resolve(*set);
    if (desc->isStartOnActivate && !desc->states.IsEmpty())
        SetAction(m3dSharedRand().NextIndex(desc->states.Count() - 1), -1);
}

// The action's own end property is raised only while an action is current, the description's list
// every time. The action itself is not cleared here but on the next Enter.
void bfsmGROUP_ACTION_STATE::Exit()
{
    if (const bfsmGROUP_ACTION_DESC* desc = Desc()) {
        if (m_action >= 0)
            RaiseProperty(desc->states[m_action].flagEnd);
        RaiseProperties(desc->flagEnd);
    }
    bfsmBODY_STATE::Exit();
}

void bfsmGROUP_ACTION_STATE::Update(float dt)
{
    bfsmBODY_STATE::Update(dt);
    const bfsmGROUP_ACTION_DESC* desc = Desc();
    bfsmBODY_DATA* data = Data();
    // A finished action requests no more playback, which lets its layer stop playing it;
    // ApplyFrame waits for that before it clears the action.
    if (!desc || !data || m_finished || m_action < 0 || !m_sequence.IsValid())
        return;
    const bfsmGROUP_ACTION_ENTRY& entry = desc->states[m_action];
    static const fsmNAME_ID inheritSpeed("inherit_speed");
    // Takes effect each frame while the action is requested, independent of "af", which only
    // governs when ApplyFrame raises the properties.
    if (entry.properties.Test(inheritSpeed.index))
        data->states.flags2 |= bfsmBODY2_INHERIT_SPEED;
    float rate = m_playRate;
    // Manual control comes before the pose and the timed modes, so a pose can be moved by hand
    // too.
    if (m_manual) {
        bfsmPushAnimRequest(m_sequence, m_position, *data, animPLAYBACK_MANUAL, 1.0f);
    } else if (entry.isPose) {
        bfsmPushAnimRequest(m_sequence, 0.0f, *data, animPLAYBACK_MANUAL, 1.0f);
    } else {
        const objBODY_SET* set = AnimationSet();
        const animSEQ_REF current = set ? set->GetPartKey(0) : animSEQ_REF();
        const m3dANIM_RANGE* currentRange = set && current.IsValid() ? set->FindPart(current) : nullptr;
        const m3dANIM_RANGE* range = set ? set->FindPart(m_sequence) : nullptr;
        const float ratio =
            currentRange && range && currentRange->duration > 1e-6f ? range->duration / currentRange->duration : 0.0f;
        // Maps the main layer's time onto this sequence. With the main sequence 2.0 long at time
        // 0.5 and this one 1.0 long, the ratio is 0.5, the start position 0.25 and the rate is
        // halved, so both reach their ends together. Without usable lengths the ratio is 0 and the
        // normal request is made, which also means set is not null inside this branch.
        if (entry.isNeedSyncTime && ratio > 1e-6f) {
            bfsmPushAnimRequest(m_sequence, set->GetPartTime(0) * ratio, *data, kPlaySyncTime, 1.0f);
            rate *= ratio;
        } else {
            bfsmPushAnimRequest(m_sequence, -1.0f, *data, kGroupActionPlayNormal, 1.0f);
        }
    }
    data->scale[0] = rate;
}

// The order matters: the end mark is handled before the action can be cleared, so "flagEnd" and
// "flagEndSeq" are still raised in its last frame. After SetAction(-1, -1) the method must return,
// as the rest works on the action that was current.
void bfsmGROUP_ACTION_STATE::ApplyFrame()
{
    const bfsmGROUP_ACTION_DESC* desc = Desc();
    const objBODY_SET* set = AnimationSet();
    const bfsmBODY_DATA* data = Data();
    if (!desc || !set || m_action < 0 || !m_sequence.IsValid())
        return;
    const bfsmGROUP_ACTION_ENTRY& entry = desc->states[m_action];
    const animSEQ_REF sequence = m_sequence;
    RaiseProperties(entry.propWhenActive);
    if (set->IsEventRaised(sequence, kEndMark)) {
        RaiseProperty(entry.flagEnd);
        RaiseProperty(entry.flagEndSeq);
    }
    const bool keptClamped = desc->isKeepClamped && data && (data->states.flags & bfsmBODY_GRP_ACTION_CLAMPED) != 0;
    if (m_canEnd && !m_finished && set->KeyQueryD(sequence) != 0 && !keptClamped) {
        // Index 0 is the main layer, and a negative index is treated alike: the action is cleared
        // at once. On a higher layer it is only marked finished and stays current until KeyQuery
        // answers 0.
        if (set->GetPartIndexCached(sequence) <= 0) {
            SetAction(-1, -1);
            return;
        }
        m_finished = true;
    }
    if (set->KeyQuery(sequence) != 0) {
        RaiseProperties(entry.propAnimPlaying);
    } else if (m_finished) {
        SetAction(-1, -1);
        return;
    }
    if (entry.isNeedSyncTime) {
        if (set->KeyQuery(sequence) != 0)
            RaiseProperties(entry.properties);
    } else if (entry.af >= 0) {
        // Once reached, the properties are not raised again until SetAction or ClearAction resets
        // the mark. Without "isOnAf" they are raised in every frame in which KeyValueQuery answers
        // for the event.
        if (entry.isOnAf && m_afReached)
            return;
        if ((entry.isOnAf && set->IsEventRaised(sequence, entry.af)) ||
            set->KeyValueQuery(sequence, float(entry.af)) != 0) {
            RaiseProperties(entry.properties);
            m_afReached = true;
        }
    } else if (entry.isOnAf && set->GetEventMarks().AnyRaised(sequence, kEventMarks)) {
        RaiseProperties(entry.properties);
    }
}

// A looping action never holds the state. m_finished is not consulted, so an action that has ended
// on a higher layer still holds it until ApplyFrame clears the action.
bool bfsmGROUP_ACTION_STATE::IsFinished() { return m_action < 0 || m_alwaysSkippable || !m_canEnd; }

std::unique_ptr<fsmSYNC_RECORD> bfsmGROUP_ACTION_STATE::CreateChangeRecord()
{
    return std::make_unique<bfsmGROUP_ACTION_SYNC>();
}

// A record of another type is ignored. The index and variant were checked by Read, and SetAction
// checks them again.
void bfsmGROUP_ACTION_STATE::OnChangeApply(fsmSYNC_RECORD* record)
{
    if (const auto* change = dynamic_cast<const bfsmGROUP_ACTION_SYNC*>(record))
        SetAction(change->index, change->variant);
}

void bfsmGROUP_ACTION_STATE::OnSetFraction(float* fraction)
{
    const objBODY_SET* set = AnimationSet();
    const m3dANIM_RANGE* range = set && m_sequence.IsValid() ? set->FindPart(m_sequence) : nullptr;
    if (!fraction || !range)
        return;
    // On a sequence 2.0 long, 0.25 gives 0.5 and 1.5 gives 2.0. Negative values and NaN fail the
    // comparison and give 0. Without a valid sequence the method has already returned, so a
    // fraction sent before an action is chosen has no effect.
    m_position = (*fraction >= 0.0f ? std::min(*fraction, 1.0f) : 0.0f) * range->duration;
}

void bfsmAddGroupActionKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("group_action", &NewGroupAction, &NewGroupActionDesc, &bfsmGROUP_ACTION_DESC::Copy);
}
