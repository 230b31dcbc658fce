// The video settings handler: turns the options system's events into work
// for the renderer.
//
// "gsUserConfigChanged" for the active user hands that user's video options
// to the video driver at once (which marks the gamma ramp for
// re-application). "gsCfgVarChanged" of section "Video" for the active user
// (or user -1): "Video.VIDEO_Brightness", "Video.VIDEO_Contrast" and
// "Video.VIDEO_Gamma" reach the driver at once, every other option sets the
// renderer's videoOptionsChanged, so that the next "prepare_render"
// applies the options and the mode (gsrRENDERER::ApplyPendingVideoChanges).
// "gsUserPrimaryChanged" sets videoOptionsChanged. Other sections and other
// users change nothing.
//
// The video start makes the handler and the video stop deletes it
// (gs_video); construction subscribes it to the three events, destruction
// unsubscribes it. Events are dispatched on the thread that subscribed it
// (the main thread).
#pragma once

#include <cstdint>

#include "engine/ds/ds_event.h"

class gsVideoSettingsHandler final : public dsEVENT_HANDLER {
public:
    // The active user's index; null: the primary user of the user manager
    // (gs_user_mng.h), 0 while there is none.
    using ACTIVE_USER = int32_t (*)();

    explicit gsVideoSettingsHandler(void* owner, ACTIVE_USER activeUser = nullptr);
    ~gsVideoSettingsHandler() override;
    gsVideoSettingsHandler(const gsVideoSettingsHandler&) = delete;
    gsVideoSettingsHandler& operator=(const gsVideoSettingsHandler&) = delete;

    void HandleEvent(const dsEVENT* event) override;

    void* GetOwner() const { return m_owner; }
    int32_t GetActiveUser() const;

private:
    void* m_owner;
    ACTIVE_USER m_activeUser;
};

// The handler's callbacks, one an event: "gsUserConfigChanged",
// "gsCfgVarChanged" and "gsUserPrimaryChanged" (above).
void gsVideoOnUserConfigChanged(gsVideoSettingsHandler& handler, const dsEVENT& event);
void gsVideoOnCfgVarChanged(gsVideoSettingsHandler& handler, const dsEVENT& event);
void gsVideoOnUserPrimaryChanged(gsVideoSettingsHandler& handler, const dsEVENT& event);
