// The camera post-effect actor "effect" (class `effect` under `iactor`):
// the one actor that runs the depth of field of the game cameras (gsDOF,
// cam_dof.h) and carries the script methods that switch the camera
// post-effects on and off (cam_effect_natives.h). It draws nothing: every
// effect goes to the post-processing store (engine/postproc) as one record
// per kind and camera slot.
//
// Its class file "effect.cls" (section "effect") holds, besides the actor
// keys, "dofParams" (the depth-of-field preset sets, cam_dof.h) and
// "zoomingMBlurParams" { scale zooming time } (defaults 0.5, 0.98, 3),
// which the description keeps for the weapon zoom.
//
// Lifecycle: Create (game start-up) registers the class, makes the actor,
// names it "effect", starts it (Init: the depth-of-field states, then the
// fade and desaturation libraries) and gives it update priority 84, after
// the entities and domains and before the scripts and the renderer. Each
// level start selects the level's preset set and applies "ingame" to both
// cameras; each frame rebuilds the states when a camera was added, then
// runs the depth of field. Destroy removes it. Get is null outside its life.
//
// Its synchronisation object is registered as "effect" under a farm id:
// every machine makes the actor at start-up in the same order, so the id
// names the same actor everywhere. In an online co-op game the host's
// script calls of the effect methods go through it to the other machines'
// actor (cam_effect_natives.h), where they run with "SyncContext" "sync".
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/fx/cam_dof.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/mpactor/mp_ssl_sync_object.h"

class gsEFFECT_DESC : public iactor {
public:
    // The actor keys, then "dofParams" and "zoomingMBlurParams".
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The actor's methods, then (once per description) the effect methods.
    bool RegisterScriptMethods() override;
    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK s_classMask;

    bool nativesBound = false;
    gsDOF_PRESETS dofPresets;
    float zoomScale = 0.5f;
    float zooming = 0.98f;
    float zoomTime = 3.0f;
};

class gsEFFECT_ACTOR : public iaIACTOR {
public:
    static constexpr int32_t UPDATE_PRIORITY = 84;

    ~gsEFFECT_ACTOR() override;

    // Registers the class and makes and starts the actor (once); true while
    // the actor runs, and true without the actor registry (nothing made).
    static bool Create();
    // Removes the actor; nothing when there is none.
    static void Destroy();
    // The actor; null outside its life.
    static gsEFFECT_ACTOR* Get() { return s_instance; }

    // Suspension by bit 0x2 never suspends it.
    uint32_t GetSuspendableMask() const override { return 0xA1; }
    bool Init(intptr_t data) override;
    void Update() override;
    void OnLevelStarted() override;
    // The depth of field lets go of the class's presets.
    void Term() override;

    // A vignette command to both camera slots (the pain effects call it;
    // switching off is a command with enable false).
    static void SetVignette(bool enable, float transTime, float fadeSize, float fade, float blurSize, float blur);

    // The synchronisation object "effect"; its script object is the actor's.
    mpSYNC_STATE& GetSyncObject() { return m_sync; }

private:
    class SYNC final : public mpSYNC_STATE, public mpSCRIPT_EVENT_TARGET {
    public:
        explicit SYNC(gsEFFECT_ACTOR& owner) : m_owner(owner) {}
        sslOBJ_REF GetScriptObject() const override { return m_owner.GetSslObj(); }
        // Every machine has the actor: it takes a farm id.
        bool GetRegistrationOption() const override { return true; }

    private:
        gsEFFECT_ACTOR& m_owner;
    };

    void ReleasePresets();
    // Leaves the network manager's map once (nothing when already gone).
    void UnregisterSync();

    SYNC m_sync{*this};

    static gsEFFECT_ACTOR* s_instance;
};

// Registers and starts the effect actor (gsEFFECT_ACTOR::Create), and
// removes it (gsEFFECT_ACTOR::Destroy): the game's start-up and shut-down.
bool effectRegister();
void effectUnregister();
