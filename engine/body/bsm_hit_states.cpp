/*
 * Chooses an animation for a hit and controls the body while it plays. Hit events reach React
 * through the description's event map; React turns the record into a key, asks the virtual Choose
 * for an animation, stores a facing and starts playback. Update then reapplies that facing and
 * raises the state's properties while the reaction is on part 0. The flame and floor states reuse
 * this path and change the choice, the answer to a refused hit, or how the state ends. Enter binds
 * the animation tables that the choices read.
 */
#include "engine/body/bsm_hit_states.h"

#include <cstring>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/damage/dmg_simple_damage.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"

namespace {

// One map serves all three kinds registered at the end, since they share bfsmHIT_DESC.
fsmEVENT_MAP* gHitMap = nullptr;

fsmSTATE* NewHit() { return new bfsmHIT_STATE(); }
fsmSTATE* NewFloorDeath() { return new bfsmFLOOR_DEATH_STATE(); }
fsmSTATE* NewFloorWounding() { return new bfsmFLOOR_WOUNDING_STATE(); }
fsmSTATE_DESC* NewHitDesc() { return new bfsmHIT_DESC(); }

// The reactions' play flags.
constexpr uint32_t kReactionFlags = 5;
// The most a hit's direction turns the stored facing (degrees).
constexpr float kFacingTurn = 120.0f;
// The template enumeration values read here: their positions among their
// type's values (from 1; 0 unset).
constexpr int32_t kHitMotionLoop = 3;
constexpr int32_t kHitDirectionBack = 3;
constexpr int32_t kHitDirectionLeft = 4;
constexpr int32_t kHitDirectionRight = 5;
constexpr int32_t kHitTypePlayDeath = 2;
// The control flags: hits off, and the moving hit that asks for a part reaction.
constexpr uint32_t kControlHitsOff = 0x40;
constexpr uint32_t kControlMovingPart = 0x80;
// The second flag word's moving bit.
constexpr uint32_t kBody2Moving = 0x1;

// Built on the first call and then kept, so the identifier does not depend on the construction
// order of statics in other source files. The three functions after it work the same way.
const fsmNAME_ID& NameStrongHit()
{
    static const fsmNAME_ID id("strong_hit");
    return id;
}
const fsmNAME_ID& NameUncontrolled()
{
    static const fsmNAME_ID id("uncontrolled");
    return id;
}
const fsmNAME_ID& NameHitExpl()
{
    static const fsmNAME_ID id("hit_expl");
    return id;
}
const fsmNAME_ID& NameHitStandUp()
{
    static const fsmNAME_ID id("hit_stand_up");
    return id;
}

dsSTRID Id(const char* text) { return dsSTRID(text); }

bool HitDirectionUsable(const m3dV& v)
{
    // The finite tests are needed because an infinite vector would pass the length test. 1e-12 is
    // a squared length, so vectors of length 1e-6 or less are refused.
    return m3dIsFinite(v.x) && m3dIsFinite(v.y) && m3dIsFinite(v.z) && v.LengthSq() > 1e-12f;
}

// The position of a stored enumeration byte among the type's values
// (`values`: the type's position, then `count` values); 0 when unset.
int32_t HitEnumValue(const animSEQ_PROPS* props, const int32_t* values, int32_t count)
{
    if (!props)
        return 0;
    // values[0] is the slot to read and values[1] to values[count] are the bytes to compare, so
    // the array needs count + 1 entries. With values {7, 20, 21, 22} and byte 22 in slot 7 the
    // result is 3.
    const uint8_t stored = props->values.GetByte(values[0]);
    for (int32_t i = 1; i <= count; ++i)
        if (values[i] == stored)
            return i;
    return 0;
}

}   // namespace

bool bfsmHIT_KEY::Has(const char* type) const { return record && record->HasStrength(dsSTRID(type)); }

// --- the description ----------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmHIT_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gHitMap, &bfsmANIM_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmHIT_STATE;
        // The inherited handlers have to be removed here, or those two events would still reach
        // the action state's code.
        map.RemoveEventHandlers(bsmGetPlayAnimEventId());
        map.RemoveEventHandlers(bsmGetActionEventId());
        // The binding names the base class, but OnHit calls the virtual React, so the floor states
        // run their own versions through this same map.
        map.AddEventHandler(bsmGetHitDeathEventId(), fsmBindEvent<S, &S::OnHit>());
        map.AddEventHandler(bsmGetHitWoundingEventId(), fsmBindEvent<S, &S::OnHit>());
        map.AddEventHandler(bsmGetHitPlayEventId(), fsmBindEvent<S, &S::OnHitPlay>());
    });
}

void bfsmHIT_DESC::Load(psSECTION section, const char* label)
{
    bfsmACTION_DESC::Load(section, label);
    if (section.HasKey("animation"))
        animation.Load(section.GetSectionDef("animation"));
    if (section.HasKey("animation_holster"))
        animationHolster.Load(section.GetSectionDef("animation_holster"));
    if (section.HasKey("timeSparse"))
        timeSparse.Read(section, "timeSparse");
    // The current value is passed as the default, so a missing key leaves the field unchanged,
    // like the HasKey tests above.
    isChannelAnim = section.GetBoolDef("isChannelAnim", isChannelAnim ? 1 : 0) != 0;
}

void bfsmHIT_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    // The casts are unchecked: both descriptions must be bfsmHIT_DESC. A field added to the class
    // needs a line here too, or the destination keeps its old value.
    bfsmACTION_DESC::Copy(source, destination);
    const auto& from = static_cast<const bfsmHIT_DESC&>(source);
    auto& to = static_cast<bfsmHIT_DESC&>(destination);
    to.animation = from.animation;
    to.animationHolster = from.animationHolster;
    to.timeSparse = from.timeSparse;
    to.isChannelAnim = from.isChannelAnim;
}

// --- "hit" ---------------------------------------------------------------------------------------

void bfsmHIT_STATE::BindAnimations(const objBODY_SET& set)
{
    bfsmACTION_STATE::BindAnimations(set);
    const bfsmHIT_DESC* desc = HitDesc();
    // The tables are resolved once, against the first set that arrives while a description exists.
    // Without a description the flag stays clear and a later call can still bind them.
    if (m_tablesBound || !desc)
        return;
    m_tablesBound = true;
    m_animation.Resolve(desc->animation, set);
    m_holster.Resolve(desc->animationHolster, set);
}

const animVARIANT_REFS& bfsmHIT_STATE::Table() const
{
    static const dsSTRID holster("HOLSTER");
    // The tool is read on each call, so a tool change takes effect at the next lookup. Without
    // body data the normal table is used.
    const bfsmBODY_DATA* data = Data();
    return data && data->states.tool == holster ? m_holster : m_animation;
}

animSEQ_REF bfsmHIT_STATE::PickOne(const dsVECTOR<animSEQ_REF>& list)
{
    if (list.IsEmpty())
        return animSEQ_REF();
    // A single entry costs no random draw. With three entries a draw of 0.5 gives index 1; a draw
    // of 1.0 would give 3, which the min below brings back to 2.
    const int32_t at = list.Count() == 1 ? 0 : int32_t(m3dSharedRand().NextFloat() * float(list.Count()));
    return list[std::min(at, list.Count() - 1)];
}

int32_t bfsmHIT_STATE::CurrentEnum(const int32_t* values, int32_t count) const
{
    const objBODY_SET* set = AnimationSet();
    return HitEnumValue(set ? set->GetTemplateProps(set->GetPartKey(0)) : nullptr, values, count);
}

void bfsmHIT_STATE::Enter()
{
    bfsmACTION_STATE::Enter();
    // Cleared so that the first hit after entering is not swallowed by a wait left from an earlier
    // visit.
    m_sparseTimer = 0.0f;
    m_explosion = false;
    if (const objBODY_SET* set = AnimationSet())
        BindAnimations(*set);
}

void bfsmHIT_STATE::Update(float dt)
{
    bfsmACTION_STATE::Update(dt);
    // Counted down before the early return, so the wait also runs out when no reaction is playing.
    m_sparseTimer = std::max(m_sparseTimer - dt, 0.0f);
    bfsmBODY_DATA* data = Data();
    if (!data || m_done || !m_sequence.IsValid())
        return;
    if (m_strongFlag)
        RaiseProperty(NameStrongHit());
    data->states.flags2 |= bfsmBODY2_FORCED_MOVE;
    const objBODY_SET* set = AnimationSet();
    // The facing is enforced only while the reaction itself is on part 0; once another animation
    // has that part, the body is free to turn again.
    if (set && set->GetPartKey(0) == m_sequence) {
        data->states.aimDirection = m_facing;
        data->states.flags2 &= ~kBody2Moving;
        RaiseProperty(NameUncontrolled());
        if (m_explosion && IsLocalPlayer())
            RaiseProperty(NameHitExpl());
        // Past a fifth of the reaction the character may stand up.
        const m3dANIM_RANGE* range = set->GetSequence(m_sequence);
        // A reaction of 2 seconds passes this point after 0.4 seconds. The duration test keeps an
        // animation of no length from passing at once.
        if (range && range->duration > 1e-6f && set->GetPartTime(0) > 0.2f * range->duration)
            RaiseProperty(NameHitStandUp());
    }
}

// Without isChannelAnim the lists of all groups are joined before the draw, so groups with one and
// three entries give each entry a chance of one in four. An empty result does not call NotPlayed,
// which lets React use this as a mere test.
animSEQ_REF bfsmHIT_STATE::ChooseByPart(const bfsmHIT_KEY& key) const
{
    const animVARIANT_REFS& table = Table();
    const bfsmHIT_DESC* desc = HitDesc();
    const bfsmBODY_DATA* data = Data();
    dsVECTOR<animSEQ_REF> found;
    if (desc && desc->isChannelAnim) {
        if (const dsVECTOR<animSEQ_REF>* list = data ? table.Find(data->states.tool, key.part) : nullptr)
            found = *list;
    } else {
        for (const animVARIANT_REFS::GROUP& group : table.groups)
            if (const animVARIANT_KEY<animSEQ_REF>* entry = group.FindKey(key.part))
                for (const animSEQ_REF& ref : entry->items)
                    found.Push(ref);
    }
    return PickOne(found);
}

animSEQ_REF bfsmHIT_STATE::ChooseHit(const bfsmHIT_KEY& key)
{
    // A reaction still playing gives way only to a strong hit.
    if (m_sequence.IsValid() && !m_done && !key.strong) {
        NotPlayed();
        return animSEQ_REF();
    }
    // The order settles hits with several sides: "back" wins over "front", and a hit without a
    // side counts as "front".
    const char* side = key.Has("back")    ? "back"
                       : key.Has("front") ? "front"
                       : key.Has("left")  ? "left"
                       : key.Has("right") ? "right"
                                          : "front";
    dsSTRID group = animVariantCommonId();
    dsSTRID name = key.part;
    // The first match decides. A hit with both "high" and "expl" looks under "strong" by its part
    // and is not marked as an explosion; one with "expl", "big" and "left" looks for "left" under
    // "expl_strong".
    if (key.Has("high")) {
        group = Id("strong");
    } else if (key.Has("fall")) {
        group = Id("fall");
    } else if (key.Has("phys")) {
        group = Id("phys");
        name = Id(side);
    } else if (key.Has("expl")) {
        group = Id(key.Has("big") ? "expl_strong" : "expl");
        name = Id(side);
        m_explosion = true;
    } else if (key.Has("crawling")) {
        name = Id("crawling");
    } else if (key.Has("back")) {
        name = Id("back");
    }
    // Only the group is replaced. The key chosen above stays, so a "phys" hit with an explicit
    // group is looked up there by its side.
    if (key.group.IsValid() && !key.group.IsEmpty())
        group = key.group;
    const animVARIANT_REFS& table = Table();
    const dsVECTOR<animSEQ_REF>* list = table.Find(group, name);
    // Second try in the same group, by strength instead of part: a "high" hit on a part without
    // its own entry falls back to the key "high". The explosion mark is dropped because the entry
    // no longer comes from the explosion's side.
    if (!list || list->IsEmpty()) {
        m_explosion = false;
        list = key.Has("high")  ? table.Find(group, Id("high"))
               : key.Has("med") ? table.Find(group, Id("med"))
                                : nullptr;
    }
    const animSEQ_REF chosen = list ? PickOne(*list) : animSEQ_REF();
    if (!chosen.IsValid())
        NotPlayed();
    return chosen;
}

// Kept apart from ChooseHit so that derived states can use the plain choice without coming back
// into their own override.
animSEQ_REF bfsmHIT_STATE::Choose(const bfsmHIT_KEY& key) { return ChooseHit(key); }

void bfsmHIT_STATE::PlayReaction(const animSEQ_REF& sequence)
{
    Play(sequence, kReactionFlags, true);
    ReportSequence("reacts to a hit with", sequence);
    // A 3 second reaction lasts 4 seconds at rate 0.75, so characters hit together do not move in
    // step.
    m_playRate = m3dSharedRand().NextFloatRange(0.75f, 1.25f);
    // Emptied first so that follow-ups of the previous reaction cannot remain. The reaction itself
    // goes in ahead of its follow-ups; without follow-ups the list stays empty.
    m_candidates.Clear();
    const bfsmBODY_DATA* data = Data();
    dsVECTOR<animSEQ_REF> follow;
    Table().CollectAuxChange(data ? data->states.tool : dsSTRID(), follow);
    if (follow.IsEmpty())
        return;
    m_candidates.Push(sequence);
    for (const animSEQ_REF& ref : follow)
        m_candidates.Push(ref);
}

void bfsmHIT_STATE::React(bfsmHIT_RECORD* record)
{
    bfsmBODY_DATA* data = Data();
    if (!record || !data)
        return;
    // A hit inside the wait leaves the record unhandled but still counts as refused, which in
    // "floor_death" makes the state leave its goal.
    if (m_sparseTimer >= 1e-6f) {
        NotPlayed();
        return;
    }
    const animTPL_FLAGS& flags = animTPL_FLAGS::Get();
    bfsmHIT_KEY key;
    key.record = record;
    key.part = record->damage ? record->damage->GetBoneName() : dsSTRID();
    if (!key.part.IsValid() || key.part.IsEmpty())
        key.part = Id("chest");
    // Moving means a looping animation whose direction is not back. The counts 5 and 9 must match
    // the lengths of the two value arrays.
    key.moving = CurrentEnum(flags.motion, 5) == kHitMotionLoop && CurrentEnum(flags.direction, 9) != kHitDirectionBack;
    key.group = record->reaction;
    key.strong = m_late || key.Has("phys") || key.Has("expl");
    // A record that was already answered is dropped if a part reaction exists for it here;
    // otherwise the normal choice still runs.
    if (record->handled && ChooseByPart(key).IsValid())
        return;
    const animSEQ_REF chosen = Choose(key);
    if (!chosen.IsValid())
        return;
    objINSTANCE* instance = GetBody() ? GetBody()->GetInstance() : nullptr;
    m3dV facing = data->move.forward;
    if (instance)
        instance->GetDir(facing);
    m_facing = facing;
    m_strongFlag = false;
    // "phys" is absent from this list: it makes the key strong enough to interrupt, yet it neither
    // turns the facing nor raises "strong_hit".
    if (key.Has("fall") || key.Has("high") || key.Has("crawling") || key.Has("expl")) {
        m3dV h;
        // A direction that is zero, NaN or infinite leaves the facing as it is.
        if (record->damage && instance && record->damage->GetSourceDirection(instance, h) && HitDirectionUsable(h)) {
            const m3dV d = h * -1.0f;
            m3dV u{0.0f, 1.0f, 0.0f};
            instance->GetUp(u);
            const objBODY_SET* set = AnimationSet();
            const animSEQ_PROPS* props = set ? set->GetTemplateProps(chosen) : nullptr;
            // The hit's own "back" overrides the direction stored with the chosen animation.
            const int32_t direction = key.Has("back") ? kHitDirectionBack : HitEnumValue(props, flags.direction, 9);
            // Undefined and front: towards the source.
            m3dV target = d;
            // With d along +z and up along +y, left gives -x and right gives +x; back gives -z,
            // away from the source.
            if (direction == kHitDirectionBack)
                target = d * -1.0f;
            else if (direction == kHitDirectionLeft)
                target = m3dV::Cross(d, u);
            else if (direction == kHitDirectionRight)
                target = m3dV::Cross(u, d);
            m3dQUAT turn;
            // A target directly behind the facing, 180 degrees away, turns it by 120. If no arc
            // can be formed the facing stays.
            if (turn.SetArcLimited(m_facing, target, kFacingTurn))
                turn.Rotate(m_facing, m_facing);
        }
        m_strongFlag = true;
    }
    PlayReaction(chosen);
    // Marked only after playback has started, so a hit refused earlier remains open to other
    // states.
    record->handled = true;
    const bfsmHIT_DESC* desc = HitDesc();
    m_sparseTimer = desc ? desc->timeSparse.Value() : 0.0f;
}

void bfsmHIT_STATE::OnHitPlay(bfsmHIT_PLAY* play)
{
    if (!play)
        return;
    // A named reaction bypasses Choose: it can replace one that is still playing, and it changes
    // neither the stored facing nor the wait.
    const dsVECTOR<animSEQ_REF>* list = Table().Find(play->group, play->key);
    const animSEQ_REF chosen = list ? PickOne(*list) : animSEQ_REF();
    if (!chosen.IsValid())
        return;
    m_strongFlag = false;
    PlayReaction(chosen);
}

// --- the flame class ---------------------------------------------------------------------------

void bfsmFLAME_HIT_STATE::Enter()
{
    bfsmHIT_STATE::Enter();
    m_leaveGoal = false;
    m_late = false;
    // A current animation that plays no death leaves the goal at once, as
    // does one caught between its markers 9 and 10; past marker 10 the
    // character is late.
    const objBODY_SET* set = AnimationSet();
    const objBODY_KEY current = set ? set->GetPartKey(0) : objBODY_KEY();
    const m3dANIM_RANGE* range = current.IsValid() ? set->GetSequence(current) : nullptr;
    // An event the animation lacks gives 0. Since range is only set when the set exists, the
    // lookups behind it need no further null test.
    const auto marker = [range](int32_t i) {
        return range && i < range->events.Count() ? range->GetEventTime(i) : 0.0f;
    };
    const float time = range ? set->GetPartTime(0) : 0.0f;
    const float from = marker(9);
    const float to = marker(10);
    // With markers at 1.0 and 1.5, a time of 1.2 leaves the goal and 1.5 is late. Without a
    // current animation the value is 0, which also leaves the goal.
    if (CurrentEnum(animTPL_FLAGS::Get().hitType, 3) != kHitTypePlayDeath || (time > from && time < to))
        m_leaveGoal = true;
    // The first test keeps a missing marker, whose time is 0, from making each character late.
    if (to > 1e-6f && time >= to)
        m_late = true;
}

animSEQ_REF bfsmFLAME_HIT_STATE::ChooseFlame(const bfsmHIT_KEY& key)
{
    // A flame group or a moving hit looks under one fixed key of the common group. If that list is
    // missing the hit is refused; there is no return to ChooseHit.
    dsSTRID name;
    if (key.group.IsValid() && std::strstr(key.group.GetStr(), "flame"))
        name = Id("fire");
    else if (key.moving && key.Has("high") && m3dSharedRand().NextFloat() > 0.3f)
        name = Id("move");
    else
        return ChooseHit(key);
    const dsVECTOR<animSEQ_REF>* list = Table().Find(animVariantCommonId(), name);
    const animSEQ_REF chosen = list ? PickOne(*list) : animSEQ_REF();
    if (!chosen.IsValid())
        NotPlayed();
    return chosen;
}

animSEQ_REF bfsmFLAME_HIT_STATE::Choose(const bfsmHIT_KEY& key) { return ChooseFlame(key); }

// --- "floor_death" -------------------------------------------------------------------------------

void bfsmFLOOR_DEATH_STATE::Enter()
{
    bfsmFLAME_HIT_STATE::Enter();
    m_dyingTimer = 1.6f;
    m_deadEnd = false;
}

void bfsmFLOOR_DEATH_STATE::Update(float dt)
{
    bfsmFLAME_HIT_STATE::Update(dt);
    m_dyingTimer = std::max(m_dyingTimer - dt, 0.0f);
}

bool bfsmFLOOR_DEATH_STATE::IsFinished()
{
    const bfsmHIT_DESC* desc = HitDesc();
    // The state ends when its reaction is over, when a hit came after the dying time, or at any
    // moment if the description allows skipping.
    return m_deadEnd || m_done || (desc && desc->isAlwaysSkippable);
}

bool bfsmFLOOR_DEATH_STATE::Poll()
{
    // The base poll runs first even when the goal is about to be left, so its own events are not
    // lost.
    const bool fired = bfsmFLAME_HIT_STATE::Poll();
    if (!m_leaveGoal)
        return fired;
    SendEvent(fsmGetPopGoalStackEventId());
    return true;
}

void bfsmFLOOR_DEATH_STATE::React(bfsmHIT_RECORD* record)
{
    // The base answers the hit first. Once the 1.6 seconds are over, a further hit ends the state
    // whether or not a reaction played.
    bfsmFLAME_HIT_STATE::React(record);
    if (record && m_dyingTimer < 1e-6f)
        m_deadEnd = true;
}

animSEQ_REF bfsmFLOOR_DEATH_STATE::Choose(const bfsmHIT_KEY& key)
{
    const bfsmBODY_DATA* data = Data();
    // m_sequence stays valid after a reaction, so one reaction is the limit here; the next hit is
    // refused and leads to leaving the goal.
    if ((data && (data->controlFlags & kControlHitsOff) != 0) || m_leaveGoal || m_sequence.IsValid()) {
        NotPlayed();
        return animSEQ_REF();
    }
    return ChooseFlame(key);
}

void bfsmFLOOR_DEATH_STATE::NotPlayed()
{
    // Poll acts on the first mark. The second makes later keys strong.
    m_leaveGoal = true;
    m_late = true;
}

// --- "floor_wounding" ----------------------------------------------------------------------------

animSEQ_REF bfsmFLOOR_WOUNDING_STATE::Choose(const bfsmHIT_KEY& key)
{
    const bfsmBODY_DATA* data = Data();
    const uint32_t control = data ? data->controlFlags : 0;
    const bool lowSpec = key.Has("low_spec");
    const bool low =
        key.Has("low") || (control & kControlHitsOff) != 0 || (key.moving && (control & kControlMovingPart) != 0);
    animSEQ_REF part;
    if (low || lowSpec) {
        part = ChooseByPart(key);
        // A part reaction plays only over an animation that takes more layers.
        const objBODY_SET* set = AnimationSet();
        const animSEQ_PROPS* props = set ? set->GetTemplateProps(set->GetPartKey(0)) : nullptr;
        const int32_t layers = animTPL_FLAGS::Get().enableAdditionalLayers;
        // A negative index means the flag is unknown to the templates, and it must not be used for
        // the lookup.
        if (!props || layers < 0 || !props->values.GetBool(layers))
            part = animSEQ_REF();
        // A plain low hit ends here, even without a part reaction. "low_spec" goes on and keeps
        // the part reaction as a fallback.
        if (!lowSpec)
            return part;
    }
    // A full reaction needs the previous one to be over or a strong hit. Other hits return part,
    // which is empty unless "low_spec" filled it.
    if (m_done || key.strong) {
        const animSEQ_REF flame = ChooseFlame(key);
        if (flame.IsValid())
            return flame;
    }
    return part;
}

void bfsmAddHitKind(fsmSTATE_FACTORY& registry) { registry.AddKind("hit", &NewHit, &NewHitDesc, &bfsmHIT_DESC::Copy); }

void bfsmAddFloorDeathKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("floor_death", &NewFloorDeath, &NewHitDesc, &bfsmHIT_DESC::Copy);
}

void bfsmAddFloorWoundingKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("floor_wounding", &NewFloorWounding, &NewHitDesc, &bfsmHIT_DESC::Copy);
}
