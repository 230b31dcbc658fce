// The idle behaviours, which keep a unit busy when it has nothing to do:
//
// - bhvIDLE (kind 22, descriptor type "d_idle", parent "d_stay"): holds its
//   place and plays its idle event ("evIdle" of the descriptor) on the body
//   once per behaviour, however often it is suspended and resumed; then it
//   evaluates and applies its aim mode (0, 2, 3 and 4; mode 3 unevaluated
//   while the full-aim debug switch is on).
// - bhvIDLE_SMART (kind 23, descriptor type "d_idle_smart", parent
//   "d_smart"): the smart-object behaviour on an idle point of a smart
//   object; it finishes (a success) as soon as the unit has something
//   better to do: an enemy, or work of its task system.
//
// Both clear the shooting request bits 0x10000 and 0x20000. The unit's
// UseSmartIdleInstant (ai_unit_smart.cpp) sets the smart idle behaviour.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_simple.h"
#include "engine/aibhv/ai_bhv_smart.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"

class psSECTION;

// The layer the idle behaviour stands on: the stay behaviour's place.
using bhvIDLE_BASE = bhvSIMPLE;
using bhvIDLE_BASE_PARAMS = bhvSIMPLE_PARAMS;

class bhvIDLE_PARAMS : public bhvIDLE_BASE_PARAMS {
public:
    bhvIDLE_PARAMS() { kind = bhvIDLE_KIND; }
    // "evIdle" when the section has it (else the text is kept).
    void ReadFromDesc(const psSECTION& section, aiUNIT* unit) override;
    bool holdPoint = true;
    dsSTRING idleEvent;
};

class bhvIDLE : public bhvIDLE_BASE {
public:
    explicit bhvIDLE(aiUNIT* owner) : bhvIDLE_BASE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    void ApplyParams(const bhvPARAMS& params) override;
    // The idle event once; then the aim mode.
    void PoseStep() override;
    const char* DescTypeName() const override { return "d_idle"; }

    dsSTRID IdleEvent() const { return m_idleEvent; }
    bool PlayPending() const { return m_playPending; }
    bool HoldPoint() const { return m_holdPoint; }

private:
    dsSTRID m_idleEvent;
    bool m_playPending = true;
    bool m_holdPoint = true;
};

class bhvIDLE_SMART : public bhvSMART {
public:
    explicit bhvIDLE_SMART(aiUNIT* owner) : bhvSMART(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    void ApplyParams(const bhvPARAMS& params) override;
    // The smart behaviour's own, then the finish once the unit has
    // something better to do.
    void UpdateLate() override;
    void UpdateBackground() override;
    const char* DescTypeName() const override { return "d_idle_smart"; }

    // The unit has an enemy or its task system has work.
    bool UnitHasBetter() const;
};
