// The game's alerts: the engine's full alerts (aiISA_FULL) with the
// gravity-link alert "GRAVLINK" (0x100000), enabled at the start (the
// enabled word 0x10010F). A GRAVLINK alert (OnFurtherKind) is raised as the
// engine's kinds are, with the record {GRAVLINK, the point, "GRAVLINK",
// told to the team, no random delay}; other further kinds are ignored.
// "enableAlert_GRAVLINK" switches it on above 0.5; "enableAllAlerts" sets it
// with the engine's five.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ai/ai_subsystems.h"
#include "engine/ds/ds_string.h"

inline constexpr uint32_t droALERT_GRAVLINK = 0x100000;
inline constexpr uint32_t droALERT_MASK = aiALERT_ALL | droALERT_GRAVLINK;

class droISA : public aiISA_FULL {
public:
    using aiISA_FULL::aiISA_FULL;
    void OnFurtherKind(uint32_t kind, const m3dV& point) override;
    void SetEnabled(uint32_t kind, bool on) override;
    bool IsEnabled(uint32_t kind) const override;
    bool SetParam(const char* name, float value) override;
    uint32_t GetEnabledKinds() const override
    {
        return aiISA_FULL::GetEnabledKinds() | (m_gravlink ? droALERT_GRAVLINK : 0u);
    }

private:
    bool m_gravlink = true;
};

class droAI_DESC;

// The alerts a unit of the class gets by its "isa" kind: NULL the engine's
// zero alerts (aiISA, "ISA: ZERO"), FULL the game's with the class's alert
// switches applied in order; null for another kind. `owner` may be null
// for a description's own look.
std::unique_ptr<aiISA> droMakeClassAlerts(const droAI_DESC& desc, aiUNIT* owner);
// The game's full alerts with the class's switches.
std::unique_ptr<droISA> droMakeGameAlerts(const droAI_DESC* desc, aiUNIT* owner);

// The names of the enabled kinds, in the order SEE HEAR DAMAGE PHYS_OBJ
// INTEROP SCRIPT GRAVLINK, separated by blanks ("SCRIPT" always).
dsSTRING droDescribeAlertKinds(const aiISA& alerts);
