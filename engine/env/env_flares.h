// The flare manager: lens flares loaded by description name, each switched
// on or off per view and placed in the world; the renderer's flare pass
// draws the flares that are on in its view.
//
// A flare loaded twice by one name is the same flare (it is counted). Its
// state per view: on (gsFLARE_ON) or off (gsFLARE_OFF); SetAllOff is the
// state 2 of every view at once. What a flare looks like (its description's
// sprites) belongs to the renderer's pass and is not read here.
//
// gsStartFlareManager (env_startup.h) makes the manager's one instance.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

enum gsFLARE_STATE : uint8_t { gsFLARE_ON = 1, gsFLARE_OFF = 2 };

class gsFLARE : public dsREF_COUNT {
public:
    static constexpr int32_t MAX_VIEWS = 4;

    explicit gsFLARE(const dsSTRING& name) : m_name(name) {}

    const dsSTRING& GetName() const { return m_name; }
    // Nothing for a view outside 0..MAX_VIEWS-1.
    void SetState(int32_t view, gsFLARE_STATE state);
    // Off in every view.
    void SetAllOff();
    // gsFLARE_OFF for a view outside the range.
    gsFLARE_STATE GetState(int32_t view) const;
    bool IsOn(int32_t view) const { return GetState(view) == gsFLARE_ON; }
    void SetPosition(const m3dV& position) { m_position = position; }
    const m3dV& GetPosition() const { return m_position; }

private:
    dsSTRING m_name;
    m3dV m_position = {0.0f, 0.0f, 0.0f};
    gsFLARE_STATE m_states[MAX_VIEWS] = {gsFLARE_OFF, gsFLARE_OFF, gsFLARE_OFF, gsFLARE_OFF};
};

class gsFLARE_MNG {
public:
    // The flare of the description name (".ps" file), off everywhere when
    // new; null for an empty name.
    dsREF_PTR<gsFLARE> LoadFlare(const char* name);
    // The flares loaded and still held by someone.
    int32_t Count();

private:
    // Flares nobody holds any more leave the list.
    void Prune();

    dsVECTOR<dsREF_PTR<gsFLARE>> m_flares;
};

// The one instance; null before gsStartFlareManager or after
// gsReleaseFlareManager.
gsFLARE_MNG* gsGetFlareManager();
// Makes the instance (once); true.
bool gsCreateFlareManager();
void gsReleaseFlareManager();
