// The animation body part: the base of the category (bfsmANIM_PART, its
// seventeen operations), the kind "anim_simple" (bfsmANIM_SIMPLE), its
// look-at controller (bfsmLOOK_AT_CTRL). The part attaches to the character's
// animation set when its kind hosts one (objBODY_SET::HostsAttachedPart:
// PROPS_MNG, TRAN_CTRL_MNG, BANK_MNG, animPART_HOST_SET), which then calls
// it back (animATTACHED_PART).
//
// Frame order: the body calls Advance; under the instance's lock the part's
// set plays the control record's requests (PlayRequests), advances its
// layers by the frame time times the record's two scales, and releases the
// layers played last frame that this frame did not play. Advance then
// decides hand placement: on, unless control bit 3 or skip-once, when the
// sequence on layer 0 has no HAND_PLACEMENT; with HAND_PLACEMENT, as its
// passed events "hand_ik_on" and "hand_ik_off" last said (off before any).
// When the set then applies its pose, the part's Notify and Update run on
// the blended pose (unless the pose flags' bits 2 or 4 say no): the extra
// rotation of one bone, the look-at of the look bone (up to 50 or 40
// degrees by side, back to rest for a target more than 160 degrees away,
// at most 80 degrees a second), and the hand IK.
//
// PlayRequests takes, per layer, the newest request of the frame (an
// earlier one lends its mode when the newest has mode 0 and its own is
// neither 0 nor 3). Layer 0, "Facial" and "WeaponHolding" always play;
// another layer plays when the sequence now on layer 0 has
// ENABLE_ADDITIONAL_LAYERS, or the sequence on that layer carries
// "enable_layer_anim", or layer 0's has ENABLE_CHANGE_WPN and the request
// is a WPN_CHANNEL_ANIM animation. A request plays its first reference in
// its mode from its time; a layer-0 request of several references plays
// their mix (animCMD_MULTI_PLAY), the first reference weighted by the
// request's weight (0..1) and the others sharing the rest equally, so the
// default weight 1 plays the first alone. The requests stay on
// the record (the body's states clear them); requests queued while the
// set plays (a play callback's) are kept for the next frame, as the
// frame's choice is made before anything plays. Once its lists have grown,
// a frame of the part allocates nothing.
//
// The aim controller is a pivot set (anm_pivot.h) over the instance's
// bones, loaded at Bind from the procedural-animation entries of the
// instance's animation project (none without one: "OFF" only); its groups
// are the known aim templates. After the layers are evaluated the aim step
// makes the control record's aim template (else the body's, SetAimTemplate
// and bodyAimTemplate) the current one; under "OFF", an unknown template,
// body aim flag bit 1, control bit 1 or a look mode of 1 or 2 the offsets
// go to 0 and the aim is active until the pivots have settled at 0.
// Otherwise the offsets aim at aimTarget (pan and tilt from its forward
// and up frames, animPanTiltTargets; 0 while it is not valid), clamped to
// the yaw limits and to the pitch limits narrowed by the control record's.
// Update then steps the pivots toward the offsets and turns the bones.
//
// Main thread (the set's pose pass may run on the character's job).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/anim/anm_attached_part.h"
#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_body.h"
#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"

class animHAND_IK_PAIR;
class animPIVOT_SET;
class m3dOBJECT;
class objINSTANCE;

// Control record bits the part reads.
enum : uint32_t {
    bfsmCONTROL_AIM_OFF = 0x2,
    bfsmCONTROL_HANDS_OFF = 0x8,
};

// The aim controller's flags.
enum : uint32_t {
    bfsmAIM_YAW_CLAMPED = 0x1,
    bfsmAIM_PITCH_CLAMPED = 0x2,
    bfsmAIM_MIRRORED = 0x4,   // control flag bit 4 (0x10), copied
    bfsmAIM_SETTLED = 0x8,    // every pivot at 0 after the last step
    bfsmAIM_REACHED = 0x10,   // every pivot at its target after the last step
};

// What the body writes when asked for the aim target: the forward frame
// (the point the aim starts from and its forward direction), the up frame
// (the point the tilt is measured from and the up direction) and the point
// aimed at; not valid: no target (the offsets stay 0).
struct bfsmAIM_TARGET {
    m3dV forwardPos{0.0f, 0.0f, 0.0f};
    m3dV forwardDir{0.0f, 0.0f, 1.0f};
    m3dV upPos{0.0f, 0.0f, 0.0f};
    m3dV upDir{0.0f, 1.0f, 0.0f};
    m3dV point{0.0f, 0.0f, 0.0f};
    bool valid = false;
};

// The hand-placement state byte.
enum : uint8_t {
    bfsmHANDS_ON = 0x1,
    bfsmHANDS_SOLVED = 0x4,
    bfsmHANDS_DECIDED = 0x8,
};

// What hears a character's animation (a sound listener): told each
// frame while in range.
class bfsmANIM_LISTENER {
public:
    virtual ~bfsmANIM_LISTENER() = default;
    virtual void OnAnimated(objINSTANCE* instance) = 0;
};

// Whether a listener at that squared distance hears the character
// (0 <= d <= 225: within 15 units).
bool bfsmListenerInRange(float squaredDistance);

class bfsmANIM_SIMPLE;

// The base of the animation category: every operation does nothing (or
// answers 0, false, the null id).
class bfsmANIM_PART : public bfsmPART {
public:
    bfsmANIM_PART();
    ~bfsmANIM_PART() override;
    bfsmANIM_PART* AsAnimPart() final { return this; }
    // The part as "anim_simple" (null for another kind): a dynamic_cast's
    // answer for a virtual call.
    virtual bfsmANIM_SIMPLE* AsAnimSimple() { return nullptr; }
    const bfsmANIM_SIMPLE* AsAnimSimple() const { return const_cast<bfsmANIM_PART*>(this)->AsAnimSimple(); }

    virtual void Notify(objINSTANCE*) {}
    virtual void Update(objINSTANCE*) {}
    virtual void Bind() {}
    virtual void Advance() {}
    virtual void SetAimTemplate(dsSTRID) {}
    virtual void SetHandTargets(const m3dMATR*, const m3dMATR*) {}
    virtual uint32_t GetAimFlags() const { return 0; }
    virtual void GetAimDirection(m3dV&) const {}
    // Detaches from the set (under the instance's lock).
    virtual void Attach(objBODY_SET* set);
    virtual void OnDetach() {}
    virtual void SetListenerDistanceSq(float) {}
    virtual bool IsAnimated() const { return false; }
    virtual void GetAimAngles(float& yaw, float& pitch) const { yaw = pitch = 0.0f; }
    virtual dsSTRID GetAimTemplate() const { return dsSTRID(); }
    virtual void SetListener(bfsmANIM_LISTENER*) {}
    virtual bool HasWeaponHolder() const { return false; }

    bfsmPART_CONTROL& GetControl() { return *m_control; }
    float frameTime = 0.0f;
    uint8_t aimActive = 0;
    uint8_t hands = 0;
    m3dMATR aimMatrices[2];
    m3dMATR leftTarget;
    m3dMATR rightTarget;

protected:
    std::unique_ptr<bfsmPART_CONTROL> m_control;
};

// The look-at of one bone: idle, active or releasing, with its current
// rotation (in the bone's frame).
class bfsmLOOK_AT_CTRL {
public:
    enum STATE : int32_t { IDLE = 0, ACTIVE = 1, RELEASING = 2 };

    explicit bfsmLOOK_AT_CTRL(m3dOBJECT* bone) : m_bone(bone) {}
    // One frame with the look mode (1 and 2 look), the target and the
    // frame time; applies the rotation to the bone's local matrix.
    void Update(int32_t mode, const m3dV& target, float dt, const objINSTANCE* instance);

    STATE GetState() const { return m_state; }
    const m3dQUAT& GetRotation() const { return m_rotation; }
    m3dOBJECT* GetBone() const { return m_bone; }

private:
    STATE m_state = IDLE;
    m3dQUAT m_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    m3dOBJECT* m_bone;
};

class bfsmANIM_SIMPLE : public bfsmANIM_PART, public animATTACHED_PART {
public:
    explicit bfsmANIM_SIMPLE(bfsmBODY& body);
    ~bfsmANIM_SIMPLE() override;
    bfsmANIM_SIMPLE* AsAnimSimple() final { return this; }

    void Notify(objINSTANCE* instance) override;
    // The procedural corrections on the applied pose: the extra rotation,
    // the aim, the look-at and the hands. The pose may be applied more than
    // once a frame (a part of it made dirty again, a chain taking the
    // pose): only the first application after the layers' evaluation
    // steps the aim, look-at and hands by the frame time (StepTime), a
    // later one applies them again as they stand (time 0).
    void Update(objINSTANCE* instance) override;
    // The hand solver of the instance's "HANDL" and "HANDR", the look-at of
    // the bone lookBone names (none for null), the aim controller, the
    // layers "WeaponHolding" and "Facial"; "Facial" and "RagdollPose" join
    // the set's skipped parts (objBODY_SET::SkipPart).
    void Bind() override { BindBones(nullptr, nullptr, nullptr); }
    void BindBones(const char* lookBone, const char* extraBone, const char* extraChild);
    void Advance() override;
    // Attaches to a set whose kind hosts a part (any other is let go). A
    // set it was not bound to binds the part (Bind) to it and its instance
    // (the same set taken back after a pause does not), and the debug
    // output says what was bound: "body: NAME's animation part binds N aim
    // pivots (templates: ...), hands: HANDL and HANDR" (or one, or none).
    void Attach(objBODY_SET* set) override;
    void SetListenerDistanceSq(float squaredDistance) override { m_inRange = bfsmListenerInRange(squaredDistance); }
    bool IsAnimated() const override { return true; }
    void GetAimAngles(float& yaw, float& pitch) const override;
    void SetListener(bfsmANIM_LISTENER* listener) override { m_listener = listener; }
    // The set is going (or, paused, it will not take the part back): the
    // part forgets it.
    void OnDetach() override
    {
        m_set = nullptr;
        m_pausedOn = nullptr;
    }
    // The ragdoll has the bones: the hands let their targets go (the
    // ragdoll's arms no longer reach for them) until new ones are set.
    void OnRagdollTakeOver() override;
    void SetHandTargets(const m3dMATR* left, const m3dMATR* right) override;
    // A known aim template becomes the first of the current list.
    void SetAimTemplate(dsSTRID id) override;
    // bodyAimFlags, plus 3 for a yaw clamped while positive (1 clamped
    // otherwise), 4 for a clamped pitch, 0x80 unless the pivots reached
    // their targets.
    uint32_t GetAimFlags() const override;
    // The instance's forward direction turned by the yaw offset about its
    // up axis and the pitch offset about its side axis.
    void GetAimDirection(m3dV& out) const override;
    // The current aim template (the last of the list); null when none.
    dsSTRID GetAimTemplate() const override;

    // Steps the pivots toward the offsets (at the negated turn rate) and
    // turns the bones.
    virtual void UpdateAim(float dt);
    // The time the current Update steps by: frameTime in the first one after
    // the layers' evaluation, 0 in a later one.
    float StepTime() const { return m_stepTime; }
    // The body's turn the aim counters, in degrees.
    virtual float GetTurnRate() { return 0.0f; }
    // The aim controller's yaw offset and whether it was clamped this frame.
    void SetAimYaw(float yaw, bool clamped)
    {
        m_yaw = yaw;
        m_yawClamped = clamped;
    }
    bool IsAimYawClamped() const { return m_yawClamped; }
    // The parent of the extra-rotation bone (null: none).
    m3dOBJECT* GetExtraBone() const { return m_extraBone; }
    // Plays the control record's requests on the set; the layers played
    // (other than 0 and "Facial") are added to played, sorted.
    void PlayRequests(objBODY_SET& set, std::vector<int32_t>& played) override;
    // Releases the layers played last frame and not in played, then keeps
    // played as last frame's.
    void AfterEvaluation(objBODY_SET& set, std::vector<int32_t>& played) override;
    // The set's pause: disabled and detached, the set remembered; its
    // resume: attached to that set again (Attach, which enables the part),
    // or enabled where the part is still on a set.
    void PauseOn(objBODY_SET& set) override;
    void Resume() override;

    bool IsDisabled() const { return m_disabled; }
    void SetDisabled(bool disabled) { m_disabled = disabled; }
    bool IsListenerInRange() const { return m_inRange; }
    objBODY_SET* GetSet() const { return m_set; }
    animHAND_IK_PAIR* GetHands() const { return m_hands.get(); }
    bfsmLOOK_AT_CTRL* GetLookAt() const { return m_lookAt.get(); }
    bfsmBODY& GetBody() const { return m_body; }
    int32_t GetWeaponLayer() const { return m_weaponLayer; }
    int32_t GetFacialLayer() const { return m_facialLayer; }
    void SkipHandsOnce() { m_skipOnce = true; }
    // Whether hand placement is on for the sequence now on layer 0.
    bool DecideHandPlacement() const;
    // The aim step of the post-evaluation: the current template, the
    // offsets, aimActive.
    void AimStep();
    animPIVOT_SET* GetAim() const { return m_aim.get(); }
    uint32_t GetAimControllerFlags() const { return m_aimFlags; }
    bool IsAimOff() const { return m_aimOff; }

    // Written by the body: its aim template and flags, the aim target and
    // the limits (degrees; 0 until set).
    dsSTRID bodyAimTemplate;
    uint32_t bodyAimFlags = 0;
    bfsmAIM_TARGET aimTarget;
    float yawMin = 0.0f;
    float yawMax = 0.0f;
    float pitchMin = 0.0f;
    float pitchMax = 0.0f;

private:
    void ReportBinding() const;
    bool LayerMayPlay(const objBODY_SET& set, int32_t layer, const objBODY_KEY& request, bool& checked,
                      bool& layersAllowed, bool& changeAllowed) const;

    bool m_disabled = false;
    bfsmBODY& m_body;
    objBODY_SET* m_set = nullptr;
    objBODY_SET* m_pausedOn = nullptr;   // the set whose pause took the part off it
    uint32_t m_boundSetId = 0;           // the set Attach last bound to (objBODY_SET::GetId)
    std::unique_ptr<animHAND_IK_PAIR> m_hands;
    std::unique_ptr<bfsmLOOK_AT_CTRL> m_lookAt;
    m3dOBJECT* m_extraBone = nullptr;
    m3dOBJECT* m_extraChild = nullptr;
    bool m_skipOnce = false;
    bool m_stepDue = false;   // the layers were evaluated since the last Update
    float m_stepTime = 0.0f;
    int32_t m_weaponLayer = -1;
    int32_t m_facialLayer = -1;
    void SetCurrentAimTemplate(dsSTRID id);

    std::unique_ptr<animPIVOT_SET> m_aim;
    std::vector<dsSTRID> m_aimTemplates;   // the last is the current one
    uint32_t m_aimFlags = 0;
    bool m_aimOff = true;
    float m_yaw = 0.0f;
    bool m_yawClamped = false;
    float m_pitch = 0.0f;
    bfsmANIM_LISTENER* m_listener = nullptr;
    bool m_inRange = false;
    // PlayRequests' choice of the frame: the newest request of each layer,
    // by layer (kept for its room).
    struct PLAY_ENTRY {
        int32_t layer;
        bfsmANIM_REQUEST request;
    };
    std::vector<PLAY_ENTRY> m_playScratch;
};

// The "anim_simple" part attached to a set; null when none is.
bfsmANIM_SIMPLE* bfsmAttachedAnimPart(const objBODY_SET* set);
// The set of the body's first "anim_simple" part (what its movers and
// its camera link read); null without one.
const objBODY_SET* bfsmFirstAnimSet(const bfsmBODY& body);

// Adds "anim_simple" to the animation table of the part kinds.
void bfsmRegisterAnimKinds();
