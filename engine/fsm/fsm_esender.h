// The kind "esender": tells its entity's "fsm" property when its state is
// entered and left, and lets the script intercept listed events while it
// is current.
//
// On "ent_hld" the state finds the entity's "fsm" property (depth-first in
// the entity's property tree). Enter notifies the property with
// "fsm__enter" and the state's name, Exit with "fsm__exit" (the property
// raises "OnEnterState" and "OnExitState"). CollectGoals, asked when an
// event reaches the machine while the state is current, answers false for
// an event not in "interceptEventList"; for a listed one it notifies the
// property with "fsm__call_intercept_tran_cb" and answers what the script's
// "InterceptEvent" made of it (true: the event makes no goals).
//
// Main thread.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_state.h"

class entENTITY;
class propFSM;

class fsmESENDER_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    dsVECTOR<dsSTRID> interceptEvents;
};

class fsmESENDER : public fsmSTATE_BASE {
public:
    void Enter() override;
    void Exit() override;
    bool CollectGoals(dsSTRID eventId, dsVECTOR<int>& goals) override;

    // "ent_hld": the entity's "fsm" property.
    void OnEntityHolder(entENTITY* entity);
    void SetProperty(propFSM* property) { m_property = property; }
    propFSM* GetProperty() const { return m_property; }

private:
    dsSTRID StateName() const;

    propFSM* m_property = nullptr;
};

// Enters the kind "esender" in `factory`.
void fsmAddEsenderKind(fsmSTATE_FACTORY& factory);
