// The user-interface observer that keeps the navigation indicators: an
// actor of class "ui_observer" with which world objects register the
// indicators the user interface draws for them.
//
// An indicator is registered with a parameter list: "nameInst" (the scene
// instance it marks), "type" (the indicator kind, "NavObjIndicator" for
// navigation aids), "onlyInViewFrustum" and "onlyWithObjectives". The
// observer keeps one indicator per instance name: registering a name that
// already has one replaces its parameters. Removing takes a list whose
// "nameInst" names the instance.
//
// Main thread only.
#pragma once

#include "engine/actor/ia_object.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class plrUI_OBSERVER : public iaOBJECT {
public:
    plrUI_OBSERVER() = default;
    ~plrUI_OBSERVER() override;

    // Keeps a copy of the parameters as the indicator of the instance named
    // by "nameInst". False (nothing kept) when the list has no non-empty
    // "nameInst".
    bool RegisterNavIndicator(const dsPARAM_LIST_VIEW& params);
    // Drops the indicator of the instance named by "nameInst". False when
    // there is none.
    bool RemoveNavIndicator(const dsPARAM_LIST_VIEW& params);

    // The indicators in registration order.
    int GetNavIndicatorCount() const { return m_indicators.Count(); }
    const dsVECTOR_PARAM_LIST& GetNavIndicator(int index) const { return m_indicators[index]; }
    // The index of the indicator of that instance (letter case ignored), or -1.
    int FindNavIndicator(const char* nameInst) const;

private:
    dsVECTOR<dsVECTOR_PARAM_LIST> m_indicators;
};

// The observer that keeps the navigation indicators; null when there is none.
plrUI_OBSERVER* plrGetUiObserver();
// Makes `observer` the one that keeps the navigation indicators (null: none).
// The caller keeps ownership; the actor manager owns a started observer.
void plrSetUiObserver(plrUI_OBSERVER* observer);
