// The floor cover translator "floor_ho_translator" (bfsmHO_TRANSLATOR_STATE):
// while the character is in floor cover it turns chosen events into the
// cover's own forms and raises them on the machine, and keeps the cover's
// orientation properties raised every frame. It plays nothing.
//
// The current cover: the mover's interaction when it is valid; else, with
// "useSharedItrc", the body's shared one when that is valid; else the
// mover's as it is. Without a valid cover nothing is translated (the
// generic handlers still run).
//
// An event of "translateList" (which always holds "hideout__enter",
// "hideout__enter_stand" and "hideout__enter_back") refreshes the cover
// (minizoom for "aiming__minizoom") and raises, in this order:
// - the situation form: EVENT_stay_left[_inner], EVENT_stay_right[_inner],
//   EVENT_sit_left or EVENT_sit_right (high cover: stay; low: sit);
// - with a parent, the facing form: EVENT_stay_forward / EVENT_sit_forward
//   when the look is more than 90 degrees from the cover's direction, else
//   the _backward one;
// - at the left end, EVENT_stay_left_angle / EVENT_sit_left_angle when the
//   model's forward is at least 80 and below 160 degrees from the cover's
//   direction about its axis;
// - on high cover, outside an inner corner and not facing,
//   EVENT_stay_left_backward or EVENT_stay_right_backward.
// Another event whose text begins with a text of "translateWildCardList"
// is raised as "ho_sit_" + EVENT. The data goes with every form.
//
// Each update (with a parent and a valid cover) raises `left_orient` or
// `right_orient`, `ho_inner` in a high inner corner, and `aim_ho_front`
// when the look is more than 130 degrees from the cover's direction, else
// `aim_ho_back`. "eventOnEnter" is translated on entry.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/body/bsm_state_base.h"

class hoINTERACTION;

class bfsmHO_TRANSLATOR_DESC : public bfsmBODY_STATE_DESC {
public:
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);
    bool Translates(dsSTRID event) const;

    std::vector<dsSTRID> translateList;   // sorted by the id's value
    std::vector<std::string> translateWildCardList;
    dsSTRID eventOnEnter;
    bool useSharedItrc = false;
};

class bfsmHO_TRANSLATOR_STATE : public bfsmBODY_STATE {
public:
    void HandleEvent(dsSTRID eventId, void* data) override;
    void Update(float dt) override;
    void Enter() override;

    bool IsStay() const { return m_stay; }
    bool IsLeft() const { return m_left; }
    bool IsInner() const { return m_inner; }

private:
    const bfsmHO_TRANSLATOR_DESC* Desc() const { return static_cast<const bfsmHO_TRANSLATOR_DESC*>(GetDescription()); }
    hoINTERACTION* CurrentCover() const;
    // Refreshes the current cover and takes its orientation; false when
    // there is no valid cover.
    bool RefreshCover(bool minizoom);
    void Translate(dsSTRID eventId, void* data);
    void Raise(const char* event, const char* suffix, void* data);

    bool m_stay = false;
    bool m_left = false;
    bool m_inner = false;
};

void bfsmAddHoTranslatorKind(fsmSTATE_FACTORY& registry);
