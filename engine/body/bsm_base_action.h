// The action state with the base's behaviour: the root of the body states
// that play one action and also do what a state of the type "base" does
// (bsm_base_state.h), the cover system's weightless states among them.
//
// Its description (bfsmBASE_ACTION_DESC) reads the action's keys, then the
// base's ("body", "properties", "propertiesOnFinish", "skipSyncList",
// "keepAimed", "isCdtStay", "isControlGroupActionClampMode"). Its map is
// the action's with the base's handlers; its state (bfsmBASE_ACTION_STATE)
// runs the action's operations and then the base's duties in each of
// Enter, Update, ApplyFrame and Poll, and the base's before the action's in
// Exit.
//
// Main thread only.
#pragma once

#include "engine/body/bsm_anim_states.h"
#include "engine/body/bsm_base_state.h"

class bfsmBASE_ACTION_DESC : public bfsmACTION_DESC, public bfsmBASE_PARAMS {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);
};

class bfsmBASE_ACTION_STATE : public bfsmACTION_STATE {
public:
    void Enter() override;
    void Exit() override;
    void Update(float dt) override;
    void ApplyFrame() override;
    bool Poll() override;

    bool IsPlacedReported() const { return m_duties.IsPlacedReported(); }

protected:
    void DescriptionChanged() override;

private:
    const bfsmBASE_PARAMS* Params() const { return m_params; }

    bfsmBASE_DUTIES m_duties;
    // bfsmBaseParamsOf the description, kept when it is set.
    const bfsmBASE_PARAMS* m_params = nullptr;
};
