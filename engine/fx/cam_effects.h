// The camera effects player of one camera (gsCAM_EFFECTS) and the shake
// presets of a camera description (gsCAM_SHAKE_PRESETS).
//
// Presets ("shakes" of a camera description): one sub-section per preset,
// its name the section's, with "isAutoStop" (bool), "nameFFPreset" (the
// force-feedback preset) and "time_limits" {growTime keepTime reduceTime
// delayStart} (defaults 0, -1, 0, 0: the shake keeps until stopped).
//
// The player keeps the shakes started on it (by preset name, or custom),
// ages them with the frame time through the shake envelope (cam_shake.h)
// and drops those whose envelope has ended; stopping by name or label ends
// them at once. A request with flag bit 1 runs on its preset's own
// "time_limits", without it on the request's. The mode shake is the one
// shake a camera mode carries: SetModeShake, called every frame, keeps the
// last (mode, shake) pair and on a change ends the previous mode's shake
// (label "cammode_shake_label_" + mode name) when its preset is unknown or
// auto-stopping, then starts the new one under its mode's label. Its view
// and aim offsets are the identity: the shake signals and their force
// feedback are not built yet.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/fx/cam_shake.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_stand_in.h"

class cdtFILTER;
class iaIACTOR;
class m3dCAMERA;
class psSECTION;

// The time limits of a preset when none are given: grow 0, keep -1 (for
// ever), reduce 0, no delay.
camSHAKE_TIMES camDefaultShakeTimes();
// "growTime", "keepTime", "reduceTime" and "delayStart" of the section over
// times, each keeping its value when missing; a null section changes
// nothing.
void camReadShakeTimes(const psSECTION& section, camSHAKE_TIMES& times);

struct gsCAM_SHAKE_PRESET {
    dsSTRID name;
    dsSTRID nameFFPreset;
    camSHAKE_TIMES times = camDefaultShakeTimes();
    bool isAutoStop = false;
};

class gsCAM_SHAKE_PRESETS {
public:
    // Every sub-section of the section is one preset; a later one of a
    // name replaces the earlier.
    void Read(const psSECTION& section);
    // The preset of the name, or null.
    const gsCAM_SHAKE_PRESET* Find(dsSTRID name) const;
    int32_t Count() const { return m_presets.Count(); }
    const gsCAM_SHAKE_PRESET& operator[](int32_t i) const { return m_presets[i]; }

private:
    dsVECTOR<gsCAM_SHAKE_PRESET> m_presets;
};

// A shake to start: a preset of the table by name, with its own limits.
struct gsCAM_SHAKE_REQUEST {
    dsSTRID name;
    const gsCAM_SHAKE_PRESETS* presets = nullptr;
    camSHAKE_TIMES times = camDefaultShakeTimes();
    uint8_t flags = 0;
    dsSTRID label;
    float scale = 1.0f;
};

TVX_STAND_IN("gsCAM_EFFECTS", "the camera effects player keeps and ages its shakes; their signals, force feedback "
                              "and the view and aim offsets are not built (offsets are the identity)");
class gsCAM_EFFECTS {
public:
    // One kept shake.
    struct SHAKE {
        dsSTRID name;   // the preset's; null for a custom shake
        dsSTRID label;
        camSHAKE_TIMES times;
        float scale = 1.0f;
        float age = 0.0f;
        bool customVibration = false;
    };

    // False, starting nothing, when the name is not in the request's table.
    bool StartShake(const gsCAM_SHAKE_REQUEST& request);
    void StartCustomShake(float scale, const camSHAKE_TIMES& times, uint8_t flags, bool customVibration, dsSTRID label);
    // Ends every shake of that preset name or label; the number ended.
    int32_t StopShake(dsSTRID nameOrLabel);
    // Ends every shake and forgets the mode shake, so that the current
    // mode's shake starts again on the next SetModeShake.
    void StopAllShakes();
    // The current mode's shake (see the top); an empty or null shake name
    // starts nothing.
    void SetModeShake(dsSTRID modeName, dsSTRID shakeName, const gsCAM_SHAKE_PRESETS* presets,
                      const camSHAKE_TIMES& times, uint8_t flags, float scale);
    // The label of a mode's shake: "cammode_shake_label_" + the mode name.
    static dsSTRID ModeShakeLabel(dsSTRID modeName);

    void SetOwner(iaIACTOR* owner) { m_owner = owner; }
    iaIACTOR* GetOwner() const { return m_owner; }
    // Ages the shakes by the frame time; ended ones leave.
    void Update(float frameTime, m3dCAMERA* camera, iaIACTOR* owner, cdtFILTER* filter, const m3dV& point,
                const gsCAM_SHAKE_PRESETS* presets);
    // The matrix times the view offset, or the aim offset: the identity.
    void ApplyViewOffset(m3dMATR& matrix) const { (void)matrix; }
    void ApplyAimOffset(m3dMATR& matrix) const { (void)matrix; }
    void SetLookInput(const m3dV& input) { m_lookInput = input; }

    int32_t GetShakeCount() const { return m_shakes.Count(); }
    const SHAKE& GetShake(int32_t i) const { return m_shakes[i]; }

private:
    dsVECTOR<SHAKE> m_shakes;
    dsSTRID m_modeName;
    dsSTRID m_modeShake;
    iaIACTOR* m_owner = nullptr;
    m3dV m_lookInput = {0.0f, 0.0f, 0.0f};
};
