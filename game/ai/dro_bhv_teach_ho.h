// droBHV_TEACH_HO: the teaching cover behaviour (kind TEACH_HO 36), the
// engine cover behaviour (bhvHO: tag "HO", descriptor type "d_ho") of a
// unit whose hideout requests teach hideouts (motion flag 0x10000, the unit
// parameter "ManipOnlyRaise"). While it runs, a game AI unit (one whose
// class mask holds kv_brain's) cannot use its gravity strikes: its start
// disables "low_gravity_weak", "low_gravity_fast", "shockwave",
// "high_gravity_weak" and "shockwave_hig" in this order, its end enables
// them again in the same order. It cancels itself once the motion flag is
// cleared. The is-kind test answers true for TEACH_HO and HO.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/aibhv/ai_bhv_ho.h"

inline constexpr int32_t droBHV_TEACH_HO_KIND = 36;
// The strikes the teaching cover holds back, in order.
inline constexpr const char* droTEACH_HO_STRIKES[] = {"low_gravity_weak", "low_gravity_fast", "shockwave",
                                                      "high_gravity_weak", "shockwave_hig"};

class aiUNIT;

// Whether the unit's class mask holds kv_brain's (the five game AI unit
// classes; not the turret's brain).
bool droIsGameUnitClass(const aiUNIT& unit);

class droBHV_TEACH_HO : public bhvHO {
public:
    explicit droBHV_TEACH_HO(aiUNIT* owner) : bhvHO(owner) {}

    bool IsKind(int32_t kind) const override { return kind == droBHV_TEACH_HO_KIND || kind == bhvHO_KIND; }
    // The engine start, then the strikes disabled.
    void ApplyParams(const bhvPARAMS& params) override;
    // The strikes enabled again (once), then the engine end.
    void OnEnded() override;
    // The engine step; then, once the motion flag is cleared, the
    // behaviour cancels itself.
    void Tick(float dt) override;

private:
    bool m_strikesHeld = false;
};

bool droRegisterTeachHoBehaviour();
