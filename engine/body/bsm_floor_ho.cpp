/*
 * Drives a character behind cover through two states. The translator state re-raises incoming
 * events under longer names that carry the cover's height, side and corner and where the character
 * looks. The floor cover state keeps mode, side and height, plays the matching pose group each
 * update, turns a local player's aim round the edge, and sends a change record when one of the
 * three changes. Both see the cover through hoINTERACTION, which USER_COVER implements on top of a
 * hoUSER. Enter binds the animations and resets the situation before it attaches the cover, and
 * Update relies on all three.
 */
#include "engine/body/bsm_floor_ho.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/ai_unit_query.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/actor/ia_actor.h"
#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_anim_states.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_holders.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/cover/ho_interaction.h"
#include "engine/cover/ho_user.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/obj_instance.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

fsmSTATE* FloorHoNewTranslator() { return new bfsmHO_TRANSLATOR_STATE(); }
fsmSTATE_DESC* FloorHoNewTranslatorDesc() { return new bfsmHO_TRANSLATOR_DESC(); }

// Angles closer than this to a limit count as on it.
constexpr float kAngleTolerance = 1e-3f;

// Orders ids by the address of their text, not alphabetically; std::less gives a total order even
// for unrelated pointers. InsertSorted and Translates must share this order, or the binary search
// misses entries that are in the list.
bool IdBelowValue(dsSTRID a, dsSTRID b) { return std::less<const char*>()(a.GetStr(), b.GetStr()); }

void InsertSorted(std::vector<dsSTRID>& list, dsSTRID id)
{
    // Keeps the list sorted and free of duplicates, so an event that is both configured and added
    // by Load itself is stored once.
    const auto at = std::lower_bound(list.begin(), list.end(), id, IdBelowValue);
    if (at == list.end() || *at != id)
        list.insert(at, id);
}

// The angle between a and b in degrees (0 when either is zero).
float AngleBetween(m3dV a, m3dV b)
{
    // The vectors are copies, so normalizing them leaves the caller's untouched. A zero vector
    // gives 0, which the callers then read as not looking into the cover.
    if (!a.Normalize() || !b.Normalize())
        return 0.0f;
    return m3dV::AngleUnitDeg(a, b);
}

// This name and the ones below are built at the first call and shared afterwards, so raising them
// every update does not build them again.
const fsmNAME_ID& NameLeftOrient()
{
    static const fsmNAME_ID name("left_orient");
    return name;
}

const fsmNAME_ID& NameRightOrient()
{
    static const fsmNAME_ID name("right_orient");
    return name;
}

const fsmNAME_ID& NameHoInner()
{
    static const fsmNAME_ID name("ho_inner");
    return name;
}

const fsmNAME_ID& NameAimHoFront()
{
    static const fsmNAME_ID name("aim_ho_front");
    return name;
}

const fsmNAME_ID& NameAimHoBack()
{
    static const fsmNAME_ID name("aim_ho_back");
    return name;
}

}   // namespace

// --- the description ----------------------------------------------------------------------------

void bfsmHO_TRANSLATOR_DESC::Load(psSECTION section, const char* label)
{
    bfsmBODY_STATE_DESC::Load(section, label);
    if (section.HasKey("translateList")) {
        const psARRAY events = section.GetArray("translateList");
        for (int i = 0; i < events.Count(); ++i) {
            // An entry that yields no id falls back to an empty one and is skipped.
            const dsSTRID event = events.GetStrId(i, dsSTRID());
            if (!event.IsEmpty())
                InsertSorted(translateList, event);
        }
    }
    if (section.HasKey("translateWildCardList")) {
        const psARRAY texts = section.GetArray("translateWildCardList");
        // The list is replaced and sized up front, then filled by index. The clamp keeps a
        // negative count from becoming a huge size in the cast.
        translateWildCardList.assign(size_t(std::max(texts.Count(), 0)), std::string());
        for (int i = 0; i < texts.Count(); ++i)
            translateWildCardList[size_t(i)] = texts.GetString(i, dsSTRING()).CStr();
    }
    // The current value serves as the default, so a section without the key leaves it as it was.
    useSharedItrc = section.GetBoolDef("useSharedItrc", useSharedItrc ? 1 : 0) != 0;
    const dsSTRING onEnter = section.GetStringDef("eventOnEnter", dsSTRING());
    if (onEnter.CStr()[0] != 0)
        eventOnEnter = dsSTRID(onEnter.CStr());
    // The three cover entry events are added on every load, so they are translated even when the
    // section has no list.
    for (const dsSTRID& always :
         {bsmGetHideoutEnterEventId(), bsmGetHideoutEnterStandEventId(), bsmGetHideoutEnterBackEventId()})
        InsertSorted(translateList, always);
}

void bfsmHO_TRANSLATOR_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    // The casts are unchecked: both descriptions must be of this type. Registering this function
    // with the factory of the same kind in bfsmAddHoTranslatorKind keeps them paired.
    const auto& from = static_cast<const bfsmHO_TRANSLATOR_DESC&>(source);
    auto& to = static_cast<bfsmHO_TRANSLATOR_DESC&>(destination);
    to.translateList = from.translateList;
    to.translateWildCardList = from.translateWildCardList;
    to.eventOnEnter = from.eventOnEnter;
    to.useSharedItrc = from.useSharedItrc;
}

bool bfsmHO_TRANSLATOR_DESC::Translates(dsSTRID event) const
{
    return std::binary_search(translateList.begin(), translateList.end(), event, IdBelowValue);
}

// --- the state ---------------------------------------------------------------------------------

hoINTERACTION* bfsmHO_TRANSLATOR_STATE::CurrentCover() const
{
    // The mover's own cover wins while it is valid. The shared one is a fallback, used only if the
    // description allows it and it is valid itself.
    bfsmMOVER* mover = Mover();
    hoINTERACTION* own = mover ? mover->interaction.get() : nullptr;
    if (own && own->IsValid())
        return own;
    const bfsmHO_TRANSLATOR_DESC* desc = Desc();
    if (desc && desc->useSharedItrc && Data()) {
        hoINTERACTION* shared = Data()->states.interactions.shared.get();
        if (shared && shared->IsValid())
            return shared;
    }
    // This may be null or no longer valid, so callers test both before they use it.
    return own;
}

bool bfsmHO_TRANSLATOR_STATE::RefreshCover(bool minizoom)
{
    // On false the three cached flags keep their last values; a caller that needs current ones
    // must check the result.
    hoINTERACTION* cover = CurrentCover();
    if (!cover || !cover->IsValid())
        return false;
    // The refresh comes before the reads below, so the flags describe the cover as it is now.
    cover->Refresh(minizoom);
    m_stay = cover->IsHigh();
    // Side 2 is right; every other value counts as left.
    m_left = cover->GetSide() != 2;
    m_inner = cover->IsInnerCorner();
    return true;
}

void bfsmHO_TRANSLATOR_STATE::Raise(const char* event, const char* suffix, void* data)
{
    // An event "x" with the suffix "sit_left" goes out as "x_sit_left", carrying the same data
    // pointer.
    std::string name = event;
    name += '_';
    name += suffix;
    SendEvent(dsSTRID(name.c_str()), data);
}

void bfsmHO_TRANSLATOR_STATE::ReceiveEvent(fsmEVENT_ID eventId, void* data)
{
    // The state's own handlers run for every event, the raised forms included; only the
    // translation below is skipped for nested ones.
    RunEventHandlers(eventId, data);
    // The forms it raises come back through the machine: they are not
    // translated again (a wildcard matching them would never end).
    if (m_translating)
        return;
    // The flag covers the whole translation, so any event that reaches this state in the meantime
    // is handled but not translated, whether it was raised here or elsewhere.
    m_translating = true;
    Translate(eventId.Id(), data);
    m_translating = false;
}

void bfsmHO_TRANSLATOR_STATE::Translate(dsSTRID eventId, void* data)
{
    const bfsmHO_TRANSLATOR_DESC* desc = Desc();
    hoINTERACTION* cover = CurrentCover();
    if (!desc || !Data() || !cover || !cover->IsValid() || !eventId.IsValid())
        return;
    const char* text = eventId.GetStr();
    // An event outside the exact list gets at most one form. The wildcards are plain prefixes and
    // the first match is enough: with "aim" in the list, "aim_left" goes out as "ho_sit_aim_left",
    // whatever the cover's height.
    if (!desc->Translates(eventId)) {
        const auto match =
            std::find_if(desc->translateWildCardList.begin(), desc->translateWildCardList.end(),
                         [text](const std::string& wild) { return std::string_view(text).starts_with(wild); });
        if (match != desc->translateWildCardList.end())
            SendEvent(dsSTRID((std::string("ho_sit_") + text).c_str()), data);
        return;
    }
    // The flags must be fresh before the suffixes are picked. The minizoom event is the one case
    // here that asks for the other kind of refresh.
    RefreshCover(eventId == bsmGetAimingMinizoomEventId());
    // The side form goes out first and for every listed event. The inner corner is told apart only
    // at high cover; a low one has just left and right.
    if (m_stay)
        Raise(text,
              m_left ? (m_inner ? "stay_left_inner" : "stay_left") : (m_inner ? "stay_right_inner" : "stay_right"),
              data);
    else
        Raise(text, m_left ? "sit_left" : "sit_right", data);
    // Without a parent the look based forms below are left out.
    if (!GetParent())
        return;
    const LOOK_FRAME frame = ComputeLookFrame();
    // QueryFrame's result is not checked, so these defaults stand in when it fails: direction
    // along z and axis along y.
    m3dV point, direction{0.0f, 0.0f, 1.0f}, axis{0.0f, 1.0f, 0.0f};
    cover->QueryFrame(point, direction, axis);
    // The direction points out of the cover, so a large angle means looking into it. An angle of
    // 120 gives the forward form; exactly 90 is within the tolerance and gives the backward one.
    const bool facing = AngleBetween(frame.look, direction) > 90.0f + kAngleTolerance;
    if (m_stay)
        Raise(text, facing ? "stay_forward" : "stay_backward", data);
    else
        Raise(text, facing ? "sit_forward" : "sit_backward", data);
    if (m_left) {
        const float angle = m3dV::SignedAngleAroundAxisDeg(frame.forward, direction, axis);
        // The tolerance moves both limits down by the same amount: an angle a hair under 80 is
        // already in, and one a hair under 160 is already out, so values rounded just below a
        // limit count as on it.
        if (angle >= 80.0f - kAngleTolerance && angle < 160.0f - kAngleTolerance)
            Raise(text, m_stay ? "stay_left_angle" : "sit_left_angle", data);
    }
    if (m_stay && !m_inner && !facing)
        Raise(text, m_left ? "stay_left_backward" : "stay_right_backward", data);
}

void bfsmHO_TRANSLATOR_STATE::Enter()
{
    bfsmBODY_STATE::Enter();
    if (const bfsmHO_TRANSLATOR_DESC* desc = Desc(); desc && desc->eventOnEnter.IsValid())
        HandleEvent(desc->eventOnEnter, nullptr);
}

void bfsmHO_TRANSLATOR_STATE::Update(float dt)
{
    bfsmBODY_STATE::Update(dt);
    // The refresh runs each update, and without a parent or a valid cover no property is raised.
    if (!GetParent() || !RefreshCover(false))
        return;
    RaiseProperty(m_left ? NameLeftOrient() : NameRightOrient());
    if (m_inner && m_stay)
        RaiseProperty(NameHoInner());
    m3dV point, direction{0.0f, 0.0f, 1.0f}, axis{0.0f, 1.0f, 0.0f};
    // RefreshCover has just answered true, so CurrentCover is not null here.
    CurrentCover()->QueryFrame(point, direction, axis);
    const float angle = AngleBetween(ComputeLookFrame().look, direction);
    // This limit is wider than the 90 degrees Translate uses: at 120 an event still takes its
    // forward form while the property raised is aim_ho_back.
    RaiseProperty(angle > 130.0f + kAngleTolerance ? NameAimHoFront() : NameAimHoBack());
}

void bfsmAddHoTranslatorKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("floor_ho_translator", &FloorHoNewTranslator, &FloorHoNewTranslatorDesc,
                     &bfsmHO_TRANSLATOR_DESC::Copy);
}

// --- the cover of a cover user ------------------------------------------------------------------

namespace {

// One map serves the whole class; it is handed to fsmBuildClassEventMap in ClassEventMap.
fsmEVENT_MAP* gFloorHoMap = nullptr;

fsmSTATE* NewFloorHo() { return new bfsmFLOOR_HO_STATE(); }
fsmSTATE_DESC* NewFloorHoDesc() { return new bfsmFLOOR_HO_DESC(); }

// A cover user's cover: its frame (x along the edge, y up, z out of the
// cover) at its current point, its side and height. Held, it carries the
// character into the cover and keeps it there (hoUSER::Carry); a hold
// started again (the character back from a roll along the cover) first
// takes up the edge where the character stands (hoUSER::Rejoin); stopped,
// the user leaves the cover.
class USER_COVER final : public hoINTERACTION {
public:
    explicit USER_COVER(dsREF_PTR<hoUSER> user) : m_user(std::move(user)) {}
    bool IsValid() const override { return m_user && m_user->IsHeld(); }
    // Start has no placement to work with, so it only leaves a note for the next Hold.
    void Start() override { m_rejoin = true; }
    bool Hold(m3dMATR& placement, float dt) override
    {
        if (!m_user)
            return false;
        // The rejoin uses the character's position, the fourth row of the matrix, and must come
        // before Carry, which works on the edge point. It runs on the first Hold after a Start and
        // not again until the next one.
        if (m_rejoin)
            m_user->Rejoin(m3dV{placement.m[3][0], placement.m[3][1], placement.m[3][2]});
        m_rejoin = false;
        return m_user->Carry(placement, dt);
    }
    bool HasReached() const override { return m_user && m_user->IsValidCover() && m_user->IsReady(); }
    void Stop() override
    {
        if (m_user)
            m_user->Leave();
    }
    bool QueryFrame(m3dV& point, m3dV& direction, m3dV& axis) const override
    {
        // The outputs stay untouched on failure, so a caller's defaults survive.
        if (!m_user)
            return false;
        const m3dMATR frame = m_user->GetFrame();
        // Rows of the frame: 3 is the point, 2 the direction out of the cover, 1 the up axis.
        point = m3dV{frame.m[3][0], frame.m[3][1], frame.m[3][2]};
        direction = m3dV{frame.m[2][0], frame.m[2][1], frame.m[2][2]};
        axis = m3dV{frame.m[1][0], frame.m[1][1], frame.m[1][2]};
        return true;
    }
    // The values follow the convention the states test: 2 for right, anything else for left.
    int32_t GetSide() const override { return m_user && m_user->IsRight() ? 2 : 0; }
    bool IsHigh() const override { return m_user && m_user->high; }
    bool TestSide(const m3dV& direction) const override
    {
        if (!m_user)
            return false;
        const m3dMATR frame = m_user->GetFrame();
        float left = 0.0f, right = 0.0f;
        m_user->GetEdgeDistances(left, right, true);
        // The sign along the edge axis picks which end is measured, and the side is open while
        // some edge is left there. A direction square to the edge, with a dot product of 0, is
        // measured to the left.
        const bool toRight = m3dV::Dot(direction, m3dV{frame.m[0][0], frame.m[0][1], frame.m[0][2]}) > 0.0f;
        return (toRight ? right : left) > 0.0f;
    }
    bool QueryPlacement(gsOBJ_PATH& placement) const override
    {
        return m_user && m_user->IsReady() && placement.SetMatrix(m_user->GetFrame());
    }
    bool CanContinue() const override { return IsValid(); }
    const entENTITY* GetEntity() const override
    {
        return m_user ? dynamic_cast<const entENTITY*>(m_user->GetOwner()) : nullptr;
    }
    bool IsSameAs(const hoINTERACTION& other) const override
    {
        // bfsmFirstCover makes a new wrapper on each call, so comparing wrapper addresses would
        // tell equal covers apart; the shared user is what counts.
        const auto* cover = dynamic_cast<const USER_COVER*>(&other);
        return cover && cover->m_user == m_user;
    }
    // The instance the user's object name ("parent/object" or "object")
    // names in the current scene.
    objINSTANCE* GetCoverObject() const override
    {
        if (!m_user || m_user->objectName.IsEmpty())
            return nullptr;
        gsOBJ_PATH path;
        return path.SetByPath(m_user->objectName.CStr()) ? path.GetInstance() : nullptr;
    }

private:
    dsREF_PTR<hoUSER> m_user;
    bool m_rejoin = false;
};

const dsSTRID kHolster("HOLSTER");
const dsSTRID kGrenade("GRENADE");

}   // namespace

std::shared_ptr<hoINTERACTION> bfsmFirstCover(const hoHANDLE_LIST* list)
{
    // Only the first user of the list is taken. Attach accepts the null answer and leaves the
    // state alone.
    if (!list || list->users.IsEmpty() || !list->users[0])
        return nullptr;
    return std::make_shared<USER_COVER>(list->users[0]);
}

// --- the change record --------------------------------------------------------------------------

void bfsmFLOOR_HO_SYNC::Write(ds::BIT_STREAM& stream) const
{
    // Each field takes one bit, three in all, so a field can carry only 0 or 1. Read must take
    // them in this same order.
    stream.Write(mode & 1u, 1);
    stream.Write(side & 1u, 1);
    stream.Write(low & 1u, 1);
}

bool bfsmFLOOR_HO_SYNC::Read(ds::BIT_STREAM& stream, fsmSTATE& /*owner*/)
{
    // Reading stops at the first field that fails, so a false answer can leave the record partly
    // filled.
    return stream.Read(mode, 1) && stream.Read(side, 1) && stream.Read(low, 1);
}

// --- the floor cover description ----------------------------------------------------------------

const fsmEVENT_MAP* bfsmFLOOR_HO_DESC::ClassEventMap()
{
    // The handlers are bound once into the class map on top of those of bfsmBASE_DESC. Both jump
    // events share OnJumpShort, and a wounding and a deadly hit share OnHit.
    return fsmBuildClassEventMap(gFloorHoMap, &bfsmBASE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmFLOOR_HO_STATE;
        map.AddEventHandler(bsmGetMoveMoveEventId(), fsmBindEvent<S, &S::OnMove>());
        map.AddEventHandler(bsmGetMoveMoveLeftEventId(), fsmBindEvent<S, &S::OnMoveLeft>());
        map.AddEventHandler(bsmGetMoveMoveRightEventId(), fsmBindEvent<S, &S::OnMoveRight>());
        map.AddEventHandler(bsmGetMoveStayEventId(), fsmBindEvent<S, &S::OnStay>());
        map.AddEventHandler(bsmGetMoveConstrainedEventId(), fsmBindEvent<S, &S::OnConstrained>());
        map.AddEventHandler(bsmGetHideoutEnterEventId(), fsmBindEvent<S, &S::OnEnterCover>());
        map.AddEventHandler(bsmGetHideoutLeaveEventId(), fsmBindEvent<S, &S::OnLeave>());
        map.AddEventHandler(bsmGetFloorHideoutTurnLeftEventId(), fsmBindEvent<S, &S::OnTurnLeft>());
        map.AddEventHandler(bsmGetFloorHideoutTurnRightEventId(), fsmBindEvent<S, &S::OnTurnRight>());
        map.AddEventHandler(bsmGetHideoutChangeEventId(), fsmBindEvent<S, &S::OnChange>());
        map.AddEventHandler(bsmGetHideoutChangeSideEventId(), fsmBindEvent<S, &S::OnChangeSide>());
        map.AddEventHandler(bsmGetHideoutChangeAlongEventId(), fsmBindEvent<S, &S::OnChangeAlong>());
        map.AddEventHandler(bsmGetFloorHideoutJumpOverRoadblockEventId(), fsmBindEvent<S, &S::OnJumpShort>());
        map.AddEventHandler(bsmGetHideoutJumpShortEventId(), fsmBindEvent<S, &S::OnJumpShort>());
        map.AddEventHandler(fsmGetChangeApplyEventId(), fsmBindEvent<S, &S::OnChangeApply>());
        map.AddEventHandler(bsmGetFloorHideoutLookEventId(), fsmBindEvent<S, &S::OnLook>());
        map.AddEventHandler(bsmGetHitWoundingEventId(), fsmBindEvent<S, &S::OnHit>());
        map.AddEventHandler(bsmGetHitDeathEventId(), fsmBindEvent<S, &S::OnHit>());
        map.AddEventHandler(fsmGetClientStartEventId(), fsmBindEvent<S, &S::OnClientStart>());
        map.AddEventHandler(fsmGetClientStopEventId(), fsmBindEvent<S, &S::OnClientStop>());
    });
}

void bfsmFLOOR_HO_DESC::Load(psSECTION section, const char* label)
{
    bfsmBASE_DESC::Load(section, label);
    struct TABLE {
        const char* key;
        animVARIANT_TABLE* table;
    } const tables[] = {
        {"stay_left", &stayLeft}, {"stay_right", &stayRight}, {"sit_left", &sitLeft}, {"sit_right", &sitRight}};
    // A table whose key is missing is skipped and stays as it was.
    for (const TABLE& t : tables)
        if (section.HasKey(t.key))
            t.table->Load(section.GetSectionDef(t.key));
    if (section.HasKey("timeAiming"))
        timeAiming.Read(section, "timeAiming");
}

void bfsmFLOOR_HO_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    bfsmBASE_DESC::Copy(source, destination);
    const auto& from = static_cast<const bfsmFLOOR_HO_DESC&>(source);
    auto& to = static_cast<bfsmFLOOR_HO_DESC&>(destination);
    to.stayLeft = from.stayLeft;
    to.stayRight = from.stayRight;
    to.sitLeft = from.sitLeft;
    to.sitRight = from.sitRight;
    to.timeAiming = from.timeAiming;
}

// --- the floor cover state ----------------------------------------------------------------------

void bfsmFLOOR_HO_STATE::BindAnimations(const objBODY_SET& set)
{
    const bfsmFLOOR_HO_DESC* desc = Desc();
    // The variants are resolved once for the state's lifetime; a later Enter with another body set
    // changes nothing.
    if (!desc || m_bound)
        return;
    m_stayLeft.Resolve(desc->stayLeft, set);
    m_stayRight.Resolve(desc->stayRight, set);
    m_sitLeft.Resolve(desc->sitLeft, set);
    m_sitRight.Resolve(desc->sitRight, set);
    // Only a local player turns its aim through the full-turn sequences, as UpdateAim returns
    // early for everyone else. A negative index there means the sequence is not available.
    if (LocalPlayer()) {
        m_sitFullTurn = set.FindKeyByName("HO_SIT_360_BL");
        m_standFullTurn = set.FindKeyByName("HO_STAY_360_BL");
    }
    m_bound = true;
}

// A negative m_localPlayer means undecided and asks IsLocalPlayer; 1 forces yes and 0 forces no.
bool bfsmFLOOR_HO_STATE::LocalPlayer() const { return m_localPlayer >= 0 ? m_localPlayer == 1 : IsLocalPlayer(); }

// Returns a reference to one of four members, so its address identifies the situation; PlayGroup
// compares that address to notice a change of side or height.
const animVARIANT_REFS& bfsmFLOOR_HO_STATE::SituationTable() const
{
    if (m_side == SIDE_RIGHT)
        return m_low ? m_sitRight : m_stayRight;
    return m_low ? m_sitLeft : m_stayLeft;
}

dsSTRID bfsmFLOOR_HO_STATE::SituationName() const
{
    static const dsSTRID names[2][2] = {{dsSTRID("stay_left"), dsSTRID("stay_right")},
                                        {dsSTRID("sit_left"), dsSTRID("sit_right")}};
    // The side indexes the table directly, so any value other than left or right must be turned
    // away first.
    if (m_side != SIDE_LEFT && m_side != SIDE_RIGHT)
        return dsSTRID();
    return names[m_low ? 1 : 0][m_side];
}

dsSTRID bfsmFLOOR_HO_STATE::HoldingKey() const
{
    const bfsmBODY_DATA* data = Data();
    if (!data)
        return kHolster;
    // Only the plain holster is specialised by the body flags; any other tool is its own key.
    // Without body data the plain holster stands in.
    if (data->states.tool == kHolster) {
        static const dsSTRID stealth("HOLSTER_STEALTH");
        static const dsSTRID wounded("HOLSTER_WOUNDED");
        if (data->states.flags & bfsmBODY_STEALTH)
            return stealth;
        if (data->states.flags & bfsmBODY_WOUNDED)
            return wounded;
    }
    return data->states.tool;
}

// Drops the cover and forgets what was played, so the next PlayGroup call is not taken for a
// repeat. Callers that still need the old side, height or cover must read them before this.
void bfsmFLOOR_HO_STATE::ResetSituation()
{
    m_mode = MODE_STAY;
    m_side = SIDE_LEFT;
    m_low = false;
    m_cover.reset();
    m_turnPending = false;
    m_aimSide = SIDE_LEFT;
    m_aimOver = false;
    m_turningToAim = false;
    m_idleVariant = 0;
    m_playedGroup = dsSTRID();
    m_playedTable = nullptr;
}

void bfsmFLOOR_HO_STATE::SendRecord(bool resetTimer)
{
    // The timer is cleared before the test below, so this also works where nothing is sent.
    if (resetTimer)
        m_aimTimer = 0.0f;
    if (!SendsSync())
        return;
    auto record = std::make_unique<bfsmFLOOR_HO_SYNC>();
    record->mode = uint32_t(m_mode);
    record->side = uint32_t(m_side);
    record->low = m_low ? 1u : 0u;
    fsmRaiseChange(*this, std::move(record));
}

void bfsmFLOOR_HO_STATE::Attach(const std::shared_ptr<hoINTERACTION>& cover)
{
    // A missing or invalid cover leaves the present situation as it is.
    if (!cover || !cover->IsValid())
        return;
    m_cover = cover;
    m_low = !cover->IsHigh();
    // The cover's object may rest: the character leaning on it wakes it.
    if (objINSTANCE* object = cover->GetCoverObject())
        if (physSYSTEM* physics = physGetSystem())
            physics->WakeBodies(object);
    m_mode = MODE_STAY;
    m_side = cover->GetSide() == 2 ? SIDE_RIGHT : SIDE_LEFT;
    // The record goes out even if nothing differs from before, since a new cover starts a new
    // situation.
    SendRecord(true);
}

// Called for each move event, so it sends a record only when the mode or side really changes. The
// aim timer is cleared every time, which ends a lingering blind aim as soon as the character
// moves.
void bfsmFLOOR_HO_STATE::SetMoving(int32_t side)
{
    m_aimTimer = 0.0f;
    bool changed = m_mode != MODE_MOVE;
    m_mode = MODE_MOVE;
    if (side != m_side) {
        m_side = side;
        // Update plays the turn group before any other pose when it finds this flag.
        m_turnPending = true;
        changed = true;
    }
    if (changed)
        SendRecord(false);
}

void bfsmFLOOR_HO_STATE::Turn(int32_t side)
{
    if (side == m_side)
        return;
    m_side = side;
    m_turnPending = true;
    m_aimTimer = 0.0f;
    SendRecord(false);
}

void bfsmFLOOR_HO_STATE::OnMove(m3dV* point)
{
    bfsmBODY_DATA* data = Data();
    if (!point || !data)
        return;
    data->states.moveTarget = *point;
    const LOOK_FRAME frame = ComputeLookFrame();
    // The angle is taken at the character's position and is positive to the left: a point 30
    // degrees left moves left, while 0 or less moves right.
    const float angle = m3dV::SignedAngleAroundAxisDeg(frame.forward, *point - InstancePosition(), frame.up);
    SetMoving(angle > 0.0f ? SIDE_LEFT : SIDE_RIGHT);
}

void bfsmFLOOR_HO_STATE::OnStay()
{
    // A stay repeated while already standing sends no further record.
    if (m_mode != MODE_MOVE)
        return;
    m_mode = MODE_STAY;
    SendRecord(false);
}

void bfsmFLOOR_HO_STATE::OnConstrained()
{
    bfsmMOVER* mover = Mover();
    // This works on the interaction the mover holds, not on m_cover, and stops it only if it
    // cannot go on.
    if (mover && mover->interaction && !mover->interaction->CanContinue())
        mover->interaction->Stop();
}

void bfsmFLOOR_HO_STATE::OnEnterCover(hoHANDLE_LIST* list) { Attach(bfsmFirstCover(list)); }

void bfsmFLOOR_HO_STATE::OnJumpShort()
{
    // The short jump exists for low cover; behind a high one the event has no effect.
    if (m_low)
        SendEvent(m_side == SIDE_LEFT ? bsmGetHideoutSitLeftJumpShortHoEventId()
                                      : bsmGetHideoutSitRightJumpShortHoEventId());
}

void bfsmFLOOR_HO_STATE::OnChangeApply(fsmSYNC_RECORD* record)
{
    // Change records of another type are ignored. The values are taken over without SendRecord, so
    // applying a change does not raise a new one, and no turn is queued; a different side or
    // height shows through the new table in PlayGroup.
    const auto* sync = dynamic_cast<const bfsmFLOOR_HO_SYNC*>(record);
    if (!sync)
        return;
    m_mode = int32_t(sync->mode & 1u);
    m_side = int32_t(sync->side & 1u);
    m_low = sync->low != 0;
}

void bfsmFLOOR_HO_STATE::OnLook()
{
    static const dsSTRID names[2][2] = {{dsSTRID("ho_left"), dsSTRID("ho_right")},
                                        {dsSTRID("ho_sit_left"), dsSTRID("ho_sit_right")}};
    // The first index is the height and the second the side, so a low cover on the right gives
    // "ho_sit_right".
    SendEvent(names[m_low ? 1 : 0][m_side == SIDE_RIGHT ? 1 : 0]);
}

void bfsmFLOOR_HO_STATE::OnHit(bfsmHIT_RECORD* hit)
{
    if (hit)
        hit->reaction = SituationName();
}

// Asks the parent state for the aim state. Update and PlayPose read 1 as aiming, 2 as the end of a
// lingering aim and 4 as a grenade throw. With no parent the request's initial result is returned.
int32_t bfsmFLOOR_HO_STATE::AskAim()
{
    hoAIM_REQUEST_MSG request;
    if (fsmSTATE* parent = GetParent())
        parent->Ask(request);
    return request.result;
}

void bfsmFLOOR_HO_STATE::Enter()
{
    bfsmBASE_STATE::Enter();
    if (const objBODY_SET* set = AnimationSet())
        BindAnimations(*set);
    // The reset must come before Attach below, because it also empties m_cover.
    ResetSituation();
    bfsmBODY_DATA* data = Data();
    if (!data)
        return;
    // Behind its cover the body faces it untwisted: a roll from here goes the
    // way it asks, not turned by the last floor move's twist.
    data->states.twist = 0.0f;
    data->states.twistCopy = 0.0f;
    // In client mode Enter attaches no cover, and mode, side and height can arrive through
    // OnChangeApply instead.
    if (m_client)
        data->states.interactions.Take();
    else
        Attach(data->states.interactions.Copy());
}

void bfsmFLOOR_HO_STATE::Exit()
{
    bfsmBASE_STATE::Exit();
    m_aimOver = false;
    m_playedGroup = dsSTRID();
    m_playedTable = nullptr;
}

void bfsmFLOOR_HO_STATE::PlayGroup(dsSTRID group, float weight)
{
    const animVARIANT_REFS& table = SituationTable();
    // Callers ask for their group on every update, so a repeat of the same group from the same
    // table must do nothing, or the animation would restart each frame.
    if (group == m_playedGroup && &table == m_playedTable)
        return;
    dsVECTOR<animSEQ_REF> list;
    table.Collect(group, HoldingKey(), list);
    // What was played is not updated for an empty list, so the group is looked up again at the
    // next call.
    if (list.IsEmpty())
        return;
    m_playedGroup = group;
    m_playedTable = &table;
    // One of the collected variants is picked at random. Data() is dereferenced without a test, so
    // callers must have checked it.
    bfsmPushAnimRequest(list[m3dSharedRand().NextIndex(list.Count() - 1)], -1.0f, *Data(), 0, weight);
}

void bfsmFLOOR_HO_STATE::ShowFullTurn(const animSEQ_REF& sequence)
{
    const objBODY_SET* set = AnimationSet();
    if (!set || sequence.index < 0)
        return;
    // The pose replaces what was played: a group plays again after it.
    m_playedGroup = dsSTRID();
    // The aim angle is turned into a time within the sequence, so the pose is pushed anew on each
    // update while the angle changes.
    bfsmPushAnimRequest(sequence, animDirectionalTime(sequence, *set, m_aimAngle), *Data(), 3, 1.0f);
}

// Turns a local player's aim and answers whether PlayPose should still run. False means this call
// has already dealt with the pose for a standing character that is not aiming, and PlayPose would
// replace it.
bool bfsmFLOOR_HO_STATE::UpdateAim(const LOOK_FRAME& frame, int32_t aim, float dt)
{
    bfsmBODY_DATA& data = *Data();
    m_shootHeld = false;
    const dsSTRID holding = data.states.tool;
    // Other characters, the grenade and the plain holster have no aim to turn, so their pose comes
    // straight from PlayPose.
    if (!LocalPlayer() || holding == kGrenade || holding == kHolster)
        return true;
    const bool aiming = aim == 1;
    if ((!aiming && m_targetKind == 0) || m_mode == MODE_MOVE) {
        m_turningToAim = false;
        if (m_low) {
            m_aimAngle = 0.0f;
            return true;
        }
        if (m_standFullTurn.index < 0)
            return true;
        // The angle returns to 80 on the side it is already on, at 280 degrees a second without
        // overshoot. From -150 with dt = 0.1 the step is 28, giving -122 and later exactly -80;
        // from 0 it goes to -80.
        const float goal = m_aimAngle > 0.0f ? 80.0f : -80.0f;
        if (std::fabs(m_aimAngle - goal) > 1e-6f) {
            const float step = 280.0f * dt;
            m_aimAngle = m_aimAngle < goal ? std::min(m_aimAngle + step, goal) : std::max(m_aimAngle - step, goal);
            ShowFullTurn(m_standFullTurn);
        } else {
            PlayGroup(dsSTRID("idle"), -1.0f);
        }
        return false;
    }
    // The aim has been released but its timer still runs: the angle stays where it is and PlayPose
    // shows the blind idle.
    if (!aiming)
        return true;
    float target = m3dV::SignedAngleAroundAxisDeg(frame.forward, frame.look, frame.up);
    const animSEQ_REF& fullTurn = m_low ? m_sitFullTurn : m_standFullTurn;
    const bool hasFullTurn = fullTurn.index >= 0;
    m_aimOver = false;
    bfsmMOVER* mover = Mover();
    hoINTERACTION* cover =
        mover && mover->interaction && mover->interaction->IsValid() ? mover->interaction.get() : nullptr;
    if (!m_low && cover) {
        const m3dV right = m3dV::Cross(frame.up, frame.forward);
        // At an inner corner a look of less than 80 degrees to either side is pushed out to 80, so
        // 30 becomes 80 and -30 becomes -80. Exactly 0 is left alone.
        if (cover->IsInnerCorner()) {
            if (target > 0.0f && target < 80.0f)
                target = 80.0f;
            else if (target < 0.0f && target > -80.0f)
                target = -80.0f;
        } else if (m_side == SIDE_LEFT && target > -80.0f && target < 0.0f) {
            // Turn changes m_side at once, so the steps below already work with the new side.
            if (!cover->TestSide(right * -1.0f))
                Turn(SIDE_RIGHT);
            m_aimOver = cover->TestSide(right);
        } else if (m_side == SIDE_RIGHT && target > 0.0f && target < 80.0f) {
            if (!cover->TestSide(right))
                Turn(SIDE_LEFT);
            m_aimOver = cover->TestSide(right * -1.0f);
        }
    }
    // With no full-turn sequence for this height, a look within 90 degrees fixes the angle at 90
    // on the character's side. m_turningToAim then also holds the shooting group back.
    if (std::fabs(target) < 90.0f && !hasFullTurn) {
        m_turningToAim = true;
        m_aimAngle = m_side == SIDE_LEFT ? 90.0f : -90.0f;
    } else {
        m_turningToAim = false;
    }
    // The side the character aims round (over the cover: the side it is at).
    if (m_aimOver) {
        m_aimSide = m_side;
    } else {
        if (m_side == SIDE_LEFT) {
            // A look more than 80 degrees past the front changes the aim to the other side; a
            // smaller crossing is pulled back to just inside the own side. On the left, -60
            // becomes 1 and stays left, while -100 goes to the right.
            m_aimSide = target < -80.0f ? SIDE_RIGHT : SIDE_LEFT;
            if (target >= -80.0f && target < 0.0f)
                target = 1.0f;
        } else {
            m_aimSide = target > 80.0f ? SIDE_LEFT : SIDE_RIGHT;
            if (target > 0.0f && target <= 80.0f)
                target = -1.0f;
        }
    }
    if (!m_turningToAim) {
        if (m_low) {
            // In low cover the angle jumps straight to the target without easing.
            m_aimAngle = target;
        } else {
            // Unwrapped toward the target's sign, then eased: never more
            // than the difference, 15 times it a second, or 650 degrees a
            // second.
            if (target > 0.0f && m_aimAngle < target - 180.0f)
                m_aimAngle += 360.0f;
            else if (target < 0.0f && m_aimAngle > target + 180.0f)
                m_aimAngle -= 360.0f;
            const float difference = target - m_aimAngle;
            // With dt = 0.02, a difference of 40 gives min(40, 12, 13) = 12 degrees, and one of
            // 100 gives min(100, 30, 13) = 13. The first term matters on long frames, where 15 *
            // dt exceeds 1 and the step would overshoot.
            const float step = std::min({std::fabs(difference), std::fabs(difference) * 15.0f * dt, 650.0f * dt});
            m_aimAngle += difference < 0.0f ? -step : step;
        }
        ShowFullTurn(fullTurn);
    }
    // The aim itself has carried the character to the other side, so a queued turn is dropped and
    // only the new side is sent.
    if (m_aimSide != m_side) {
        m_turnPending = false;
        m_side = m_aimSide;
        SendRecord(false);
    }
    // Shooting waits while the shown angle is more than 5 degrees off the target. In low cover the
    // two are equal after the jump above, so there only m_turningToAim can hold it.
    m_shootHeld = m_turningToAim || std::fabs(m_aimAngle - target) > 5.0f;
    return true;
}

void bfsmFLOOR_HO_STATE::PlayPose(int32_t aim)
{
    static const dsSTRID move("move"), idle("idle"), blIdle("bl_idle"), blIdleLeft("bl_idle_left"), shoot("bl_shoot"),
        shootLeft("bl_shoot_left"), grenade("bl_grenade_throwing");
    bfsmBODY_DATA& data = *Data();
    // The cases run by priority: moving, the plain holster, a grenade throw, the idle, then the
    // blind aim. Each earlier one returns, so the later ones can rely on a standing character with
    // a usable tool.
    if (m_mode == MODE_MOVE) {
        m_idleVariant = 0;
        PlayGroup(move);
        return;
    }
    if (data.states.tool == kHolster) {
        PlayGroup(idle);
        return;
    }
    if (aim == 4) {
        PlayGroup(grenade);
        return;
    }
    if (aim != 1 && m_targetKind == 0) {
        // Clearing the variant here makes the next aim draw a new one.
        m_idleVariant = 0;
        PlayGroup(idle);
        return;
    }
    // The variant is drawn once and kept for the whole aim, so the idle and shooting groups match
    // and do not change from frame to frame.
    if (m_idleVariant == 0) {
        // The alternative idle: a character that is not a local player,
        // on the left of a high cover, one time in two.
        const bool alternative = m_side == SIDE_LEFT && !m_low && !LocalPlayer() && m3dSharedRand().NextFloat() > 0.5f;
        m_idleVariant = alternative ? 2 : 1;
    }
    // Forgetting the group lets the same shooting animation start again for the next shot.
    if (data.states.flags & bfsmBODY_RESTART_SHOOT)
        m_playedGroup = dsSTRID();
    // Not aiming, but the timer still keeps the target: the character holds its blind idle instead
    // of going straight back to the plain one.
    if (aim != 1) {
        if (!m_turningToAim)
            PlayGroup(m_idleVariant == 2 ? blIdleLeft : blIdle);
    } else if (m_idleVariant == 2) {
        PlayGroup(shootLeft);
    } else if (!m_shootHeld) {
        PlayGroup(shoot);
    }
}

void bfsmFLOOR_HO_STATE::Update(float dt)
{
    bfsmBASE_STATE::Update(dt);
    bfsmBODY_DATA* data = Data();
    if (!data)
        return;
    if (m_mode == MODE_STAY)
        RaiseProperty(gFsmNameLocoStay);
    RaiseProperty(fsmNAME_ID(m_side == SIDE_RIGHT ? "right_orient" : "left_orient"));
    if (m_cover) {
        m_cover->Refresh(m_side == SIDE_RIGHT);
        // One flag means high and the other low, so equal values are a mismatch: a cover that has
        // become high while m_low is still set clears m_low and sends a record.
        if (m_cover->IsValid() && m_cover->IsHigh() == m_low) {
            m_low = !m_cover->IsHigh();
            SendRecord(false);
        }
    }
    LOOK_FRAME frame = ComputeLookFrame();
    frame.dt = dt;
    // Set afresh on each update; what lasts between updates is m_aimTimer.
    m_targetKind = 0;
    m_aimOver = false;
    static const dsSTRID turn("turn");
    bool posed = true;
    if (m_turnPending) {
        // A change of side plays the turn first.
        m_playedGroup = dsSTRID();
        PlayGroup(turn);
        m_turnPending = false;
    } else {
        // A standing local player behind high cover who looks up to 80 degrees toward its own side
        // while that side is closed may not shoot. On the left with no edge remaining, a look of
        // 40 raises the property and clears the timer.
        if (LocalPlayer() && !m_low && m_mode == MODE_STAY && m_cover) {
            const float candidate = m3dV::SignedAngleAroundAxisDeg(frame.forward, frame.look, frame.up);
            const m3dV right = m3dV::Cross(frame.up, frame.forward);
            const bool closedLeft =
                m_side == SIDE_LEFT && !m_cover->TestSide(right * -1.0f) && candidate > 0.0f && candidate < 80.0f;
            const bool closedRight =
                m_side == SIDE_RIGHT && !m_cover->TestSide(right) && candidate > -80.0f && candidate < 0.0f;
            if (closedLeft || closedRight) {
                RaiseProperty(fsmNAME_ID("disable_wpn_shoot"));
                m_aimTimer = 0.0f;
            }
        }
        const int32_t aim = AskAim();
        const dsSTRID holding = data->states.tool;
        // Each aiming update starts the timer again, so the blind aim lasts for the configured
        // time after the aim is released. Characters run by a brain and the rocket launcher get no
        // such delay.
        if (aim == 1 && m_targetKind == 0 && holding != kGrenade) {
            m_targetKind = 2;
            static const dsSTRID rocket("ROCKETLAUNCHER"), rifle2("ASSAULT_RIFLE_2");
            const auto* owner = GetBody() ? dynamic_cast<const iaIACTOR*>(GetBody()->GetOwner()) : nullptr;
            if (!(owner && aiIsBrain(owner)) && holding != rocket) {
                const bfsmFLOOR_HO_DESC* desc = Desc();
                m_aimTimer = desc ? desc->timeAiming.Value() : 0.0f;
                if (holding == rifle2)
                    m_aimTimer = 0.8f;
            }
        } else if (aim == 2) {
            m_aimTimer = 0.0f;
        }
        // Counts down without going below zero; the small tolerance absorbs rounding, so a
        // leftover sliver does not hold the target for one more update.
        m_aimTimer = m_aimTimer <= dt + 1e-6f ? 0.0f : m_aimTimer - dt;
        if (m_aimTimer > 1e-6f && m_targetKind == 0)
            m_targetKind = 2;
        // The aim comes before the pose, because it may change the side and decides whether
        // shooting is held.
        posed = UpdateAim(frame, aim, dt);
        if (posed)
            PlayPose(aim);
    }
    if (m_mode == MODE_STAY)
        data->states.standing = true;
    // The matrix is built only when the cover asks for it: from the instance if there is one,
    // otherwise from the position, up and forward of the move data.
    if (m_cover && m_cover->WantsPlacement()) {
        m3dMATR world;
        world.SetIdentity();
        if (objINSTANCE* instance = GetBody() ? GetBody()->GetInstance() : nullptr)
            instance->GetMatrix(world);
        else
            world.SetAxes(data->move.position, nullptr, &data->move.up, &data->move.forward);
        m_cover->SetPlacement(world);
    }
}

void bfsmFLOOR_HO_STATE::Leave()
{
    bfsmBODY_DATA* data = Data();
    if (!data || !m_cover)
        return;
    const LOOK_FRAME frame = ComputeLookFrame();
    const float angle = m3dV::SignedAngleAroundAxisDeg(frame.forward, frame.look, frame.up);
    dsVECTOR<animSEQ_REF> list;
    // The exit variants must be collected before the reset below, which sets side and height back
    // and would select another table. A look more than 80 degrees off the front, such as 95, takes
    // the "exit_forw" group.
    SituationTable().Collect(dsSTRID(std::fabs(angle) > 80.0f ? "exit_forw" : "exit"), HoldingKey(), list);
    m_cover->Stop();
    // This also empties m_cover, so a second call returns at the test above.
    ResetSituation();
    if (list.IsEmpty()) {
        // Without an exit animation the leave event is sent directly, and no action is started.
        SendEvent(bsmGetHideoutLeaveEventId());
        return;
    }
    // The state change is announced before the action that plays in it. The first variant becomes
    // the sequence and the rest go along as candidates.
    SendEvent(bsmGetFloorHideoutExitEventId());
    bfsmPLAY_SEQUENCE play;
    play.sequence = list[0];
    for (int32_t i = 1; i < list.Count(); ++i)
        play.candidates.Push(list[i]);
    // The event gets a pointer to a local object, which is valid only until this function returns.
    SendEvent(bsmGetActionEventId(), &play);
}

// Starts a move to another cover; false means it was not completed. Kind 1 goes round a corner
// with the current table, kind 2 moves fast along the cover, and other kinds jump with a group
// chosen by distance.
bool bfsmFLOOR_HO_STATE::ChangeCover(int32_t kind, const std::shared_ptr<hoINTERACTION>& target)
{
    bfsmBODY_DATA* data = Data();
    if (!data || !target)
        return false;
    const animVARIANT_REFS* table = &SituationTable();
    dsSTRID group("change_corner");
    bool plainJump = false;
    if (kind != 1) {
        bfsmMOVER* mover = Mover();
        // The cover the mover holds is the starting point; the attached one serves when the mover
        // has none.
        hoINTERACTION* current = mover && mover->interaction ? mover->interaction.get() : m_cover.get();
        m3dV from, to, fromDir, targetDir, axis;
        if (!current || !current->QueryFrame(from, fromDir, axis) || !target->QueryFrame(to, targetDir, axis))
            return false;
        m3dV between = to - from;
        const float distance = between.Length();
        // Two covers at the same point give no direction to move in, so the change is refused.
        if (!between.Normalize())
            return false;
        // Moving against the direction the target faces counts as backward. That picks the left or
        // right tables, and the target's height, not the current one, picks sitting or standing.
        const bool backward = AngleBetween(between, targetDir) > 90.0f;
        const bool targetLow = !target->IsHigh();
        table = backward ? (targetLow ? &m_sitLeft : &m_stayLeft) : (targetLow ? &m_sitRight : &m_stayRight);
        if (kind == 2) {
            target->Refresh(!backward);
            group = dsSTRID("change_fast_along");
        } else {
            target->Refresh(backward);
            const bool shooting = AskAim() == 1;
            // A distance of 2.5 gives "short", 3.0 "middle" and 3.4 "long", so a jump of 3.0 looks
            // for "change_middle", or "change_shoot_blind_middle" while aiming.
            const char* length = distance < 2.6f ? "short" : (distance < 3.4f ? "middle" : "long");
            const char* form = shooting ? "change_shoot_blind_" : "change_";
            group = dsSTRID((std::string(form) + length).c_str());
            plainJump = target->IsHigh() && !shooting;
        }
    }
    dsVECTOR<animSEQ_REF> list;
    table->Collect(group, data->states.tool, list);
    // No event has been sent yet, so without an animation the character simply stays in its
    // present state.
    if (list.IsEmpty())
        return false;
    bfsmPLAY_SEQUENCE play;
    play.sequence = list[m3dSharedRand().NextIndex(list.Count() - 1)];
    const bool wounded = (data->states.flags & bfsmBODY_WOUNDED) != 0;
    // A jump to high cover without shooting takes no extra animations when the character holds a
    // grenade or the plain holster, unless the holster goes with a wound.
    const bool plainSkip = plainJump && (data->states.tool == kGrenade || (data->states.tool == kHolster && !wounded));
    if (!plainSkip) {
        const objBODY_SET* set = AnimationSet();
        const char* name = set ? set->SequenceName(play.sequence.index) : "";
        // The chosen sequence's name decides which set of extra animations goes with it.
        const bool roll = std::string_view(name).find("ROLL") != std::string_view::npos;
        table->Collect(dsSTRID(roll ? "change_aux_animation_roll" : "change_aux_animation"), HoldingKey(),
                       play.candidates);
    }
    // The order matters: first the change of state, then the action with its sequence, then the
    // attachment for that action.
    SendEvent(bsmGetFloorHideoutChangeEventId());
    SendEvent(bsmGetActionEventId(), &play);
    if (kind == 1) {
        // A corner change hands over the interaction alone, while the other kinds also need the
        // placement to arrive at.
        bfsmATTACH_ITRC_RECORD record;
        record.interaction = target;
        SendEvent(bsmGetActionAttachItrcEventId(), &record);
    } else {
        bfsmATTACH_RECORD record;
        if (!target->QueryPlacement(record.placement))
            return false;
        record.interaction = target;
        record.snapFlags = 0x62;
        SendEvent(bsmGetActionAttachEventId(), &record);
    }
    // The target becomes the shared interaction, which a translator state with useSharedItrc falls
    // back to when the mover has no valid cover of its own.
    data->states.interactions.shared = target;
    return true;
}

void bfsmAddFloorHoKind(fsmSTATE_FACTORY& registry)
{
    // The state, its description and the copy function are registered under one name, which keeps
    // the unchecked casts in Copy on matching types.
    registry.AddKind("floor_ho", &NewFloorHo, &NewFloorHoDesc, &bfsmFLOOR_HO_DESC::Copy);
}
