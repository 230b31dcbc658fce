// The developer fly camera: the properties "fly_camera" (flyCAMERA, under
// "prop_ent", found with propFindFlyCamera) and "fly_camera_dbg"
// (flyCAMERA_DBG, under "fly_camera"), registered by plrRegisterFlyCamera.
//
// While on, a fly camera moves a render camera (GetCamera: view 0) each
// frame with its owner's player input (plr_input): the look deltas turn it
// (vertical about its side axis, positive down; horizontal about the up
// axis, positive left), the move vector times the frame time moves it 10
// units a unit of input along its own axes (9 times as far while "accel" is
// held); its field of view becomes 60.
//
// The debug form is the camera entity "DbgCam" a player camera makes for
// its player (the description's "dbgCameraClass"). It flies the player's
// own view; "switch_fly_mode" of the player's debug context switches it on
// and off (firing "OnSwitchFlyMode" with "isOn"). On: the player's camera
// stops, the camera entity's input context takes over from the player's,
// the fly camera takes the player camera's up and the player is suspended
// (bit 1). Off: the reverse, and the player's machine is told
// "bfsm__set_pos_dir" with the view's position, its forward on the up plane
// and the up, so the player stands where the camera was; a player that is
// in no cover then (plrGetCoverInfo) has its machine reset.
// "dbg_activate_player_in_fly_mode" (debug context, while on) lets the
// player play while the camera stands still.
//
// Main thread only.
#pragma once

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_base.h"
#include "engine/cover/ho_interaction.h"
#include "engine/cover/ho_user.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_stand_in.h"

class iaIACTOR;
class m3dCAMERA;
class propFSM;

class flyCAMERA_DESC : public propENT_DESC {
public:
    // The mask of "fly_camera" (propKIND_FLY_CAMERA).
    const dsCLASS_MASK& GetClassMask() const override;
    // The base step, then the natives.
    bool BuildClass(bool argument, bool force) override;
    // Binds "Activate(isAct : bool)" once: it switches the first fly camera
    // of the script's entity (nothing without its argument). 1 when bound.
    int RegisterNatives(const sslCLASS_REF& cls) override;

    // The natives' member indices (-1: not bound).
    struct NATIVE_INDICES {
        int activate = -1;
    };
    NATIVE_INDICES natives;

private:
    bool m_nativesBound = false;
};

class flyCAMERA : public propENT {
public:
    void Update() override;

    // Switches the camera on or off (OnSwitchOn/OnSwitchOff on a change).
    void Activate(bool on);
    bool IsOn() const { return m_on; }
    const m3dV& GetUpAxis() const { return m_up; }

    // Turns and moves the camera of GetCamera (only while on): rotation
    // (vertical, horizontal, 0) in degrees, movement in input units.
    virtual void Move(const m3dV& rotation, const m3dV& movement);
    // The render camera it moves: view 0's.
    virtual m3dCAMERA* GetCamera();
    virtual void OnSwitchOn() {}
    virtual void OnSwitchOff() {}

protected:
    m3dV m_up = {0.0f, 1.0f, 0.0f};
    bool m_on = false;
};

class flyCAMERA_DBG_DESC : public flyCAMERA_DESC {
public:
    // Its own mask, which includes the fly camera's.
    const dsCLASS_MASK& GetClassMask() const override;

    static dsCLASS_MASK s_classMask;
};

// The cover information a body answers to "bfsm__get_ho_info".
using plrHO_INFO = hoBODY_COVER_INFO;

// Whether the player is in cover: its body answers a valid cover
// interaction, else (a body that answers none) the player's cover user in
// the hideout system is active and entering, in or leaving cover.
bool plrIsInCover(iaIACTOR* player, propFSM* body);

class flyCAMERA_DBG : public flyCAMERA {
public:
    // The player whose view it flies (the player camera sets it).
    void SetPlayer(iaIACTOR* player) { m_player.Set(player); }
    iaIACTOR* GetPlayer() const { return m_player.Get(); }
    bool IsPlayerActive() const { return m_playerActive; }

    void Move(const m3dV& rotation, const m3dV& movement) override;
    // The linked player's view camera; view 0's without a player.
    m3dCAMERA* GetCamera() override;
    void OnSwitchOn() override;
    void OnSwitchOff() override;
    // Takes the pause bit out of the owner's suspendable mask, so the debug
    // freeze never stops the camera that lifts it.
    bool AdjustSuspendableMask(uint32_t* mask) override;

    // The debug freeze, global to the program run: while set, the pending
    // mode word holds the pause bit.
    static bool IsFrozen() { return s_frozen; }
    static void SetFrozen(bool frozen) { s_frozen = frozen; }

private:
    static inline bool s_frozen = false;
    dsWEAK_REF<iaIACTOR> m_player;
    bool m_playerActive = false;
};

// The player's fly camera: one on its own entity, else the one on its
// player camera's debug camera ("DbgCam"); null when it has none.
flyCAMERA* plrFindPlayerFlyCamera(iaIACTOR* player);

// Registers "fly_camera" under "prop_ent" and "fly_camera_dbg" under it
// (kept when registered already).
bool plrRegisterFlyCameraClasses();
