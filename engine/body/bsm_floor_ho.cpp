#include "engine/body/bsm_floor_ho.h"

#include <algorithm>
#include <cmath>

#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/cover/ho_interaction.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

fsmSTATE* NewTranslator() { return new bfsmHO_TRANSLATOR_STATE(); }
fsmSTATE_DESC* NewTranslatorDesc() { return new bfsmHO_TRANSLATOR_DESC(); }

// Angles closer than this to a limit count as on it.
constexpr float kAngleTolerance = 1e-3f;

bool IdBelowValue(dsSTRID a, dsSTRID b) { return std::less<const char*>()(a.GetStr(), b.GetStr()); }

void InsertSorted(std::vector<dsSTRID>& list, dsSTRID id)
{
    const auto at = std::lower_bound(list.begin(), list.end(), id, IdBelowValue);
    if (at == list.end() || *at != id)
        list.insert(at, id);
}

// The angle between a and b in degrees (0 when either is zero).
float AngleBetween(m3dV a, m3dV b)
{
    if (!a.Normalize() || !b.Normalize())
        return 0.0f;
    return m3dV::AngleUnitDeg(a, b);
}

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
            const dsSTRID event = events.GetStrId(i, dsSTRID());
            if (!event.IsEmpty())
                InsertSorted(translateList, event);
        }
    }
    if (section.HasKey("translateWildCardList")) {
        const psARRAY texts = section.GetArray("translateWildCardList");
        translateWildCardList.assign(size_t(std::max(texts.Count(), 0)), std::string());
        for (int i = 0; i < texts.Count(); ++i)
            translateWildCardList[size_t(i)] = texts.GetString(i, dsSTRING()).CStr();
    }
    useSharedItrc = section.GetBoolDef("useSharedItrc", useSharedItrc ? 1 : 0) != 0;
    const dsSTRING onEnter = section.GetStringDef("eventOnEnter", dsSTRING());
    if (onEnter.CStr()[0] != 0)
        eventOnEnter = dsSTRID(onEnter.CStr());
    for (const dsSTRID& always :
         {bsmGetHideoutEnterEventId(), bsmGetHideoutEnterStandEventId(), bsmGetHideoutEnterBackEventId()})
        InsertSorted(translateList, always);
}

void bfsmHO_TRANSLATOR_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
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
    return own;
}

bool bfsmHO_TRANSLATOR_STATE::RefreshCover(bool minizoom)
{
    hoINTERACTION* cover = CurrentCover();
    if (!cover || !cover->IsValid())
        return false;
    cover->Refresh(minizoom);
    m_stay = cover->IsHigh();
    m_left = cover->GetSide() != 2;
    m_inner = cover->IsInnerCorner();
    return true;
}

void bfsmHO_TRANSLATOR_STATE::Raise(const char* event, const char* suffix, void* data)
{
    std::string name = event;
    name += '_';
    name += suffix;
    SendEvent(dsSTRID(name.c_str()), data);
}

void bfsmHO_TRANSLATOR_STATE::HandleEvent(dsSTRID eventId, void* data)
{
    bfsmBODY_STATE::HandleEvent(eventId, data);
    Translate(eventId, data);
}

void bfsmHO_TRANSLATOR_STATE::Translate(dsSTRID eventId, void* data)
{
    const bfsmHO_TRANSLATOR_DESC* desc = Desc();
    hoINTERACTION* cover = CurrentCover();
    if (!desc || !Data() || !cover || !cover->IsValid() || !eventId.IsValid())
        return;
    const char* text = eventId.GetStr();
    if (!desc->Translates(eventId)) {
        const auto match =
            std::find_if(desc->translateWildCardList.begin(), desc->translateWildCardList.end(),
                         [text](const std::string& wild) { return std::string_view(text).starts_with(wild); });
        if (match != desc->translateWildCardList.end())
            SendEvent(dsSTRID((std::string("ho_sit_") + text).c_str()), data);
        return;
    }
    RefreshCover(eventId == bsmGetAimingMinizoomEventId());
    if (m_stay)
        Raise(text,
              m_left ? (m_inner ? "stay_left_inner" : "stay_left") : (m_inner ? "stay_right_inner" : "stay_right"),
              data);
    else
        Raise(text, m_left ? "sit_left" : "sit_right", data);
    if (!GetParent())
        return;
    const LOOK_FRAME frame = ComputeLookFrame();
    m3dV point, direction{0.0f, 0.0f, 1.0f}, axis{0.0f, 1.0f, 0.0f};
    cover->QueryFrame(point, direction, axis);
    const bool facing = AngleBetween(frame.look, direction) > 90.0f + kAngleTolerance;
    if (m_stay)
        Raise(text, facing ? "stay_forward" : "stay_backward", data);
    else
        Raise(text, facing ? "sit_forward" : "sit_backward", data);
    if (m_left) {
        const float angle = m3dV::SignedAngleAroundAxisDeg(frame.forward, direction, axis);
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
    if (!GetParent() || !RefreshCover(false))
        return;
    RaiseProperty(m_left ? NameLeftOrient() : NameRightOrient());
    if (m_inner && m_stay)
        RaiseProperty(NameHoInner());
    m3dV point, direction{0.0f, 0.0f, 1.0f}, axis{0.0f, 1.0f, 0.0f};
    CurrentCover()->QueryFrame(point, direction, axis);
    const float angle = AngleBetween(ComputeLookFrame().look, direction);
    RaiseProperty(angle > 130.0f + kAngleTolerance ? NameAimHoFront() : NameAimHoBack());
}

void bfsmAddHoTranslatorKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("floor_ho_translator", &NewTranslator, &NewTranslatorDesc, &bfsmHO_TRANSLATOR_DESC::Copy);
}
