// Procedural pivot controllers: the bones a character turns to follow a
// target (look and aim), one controller per bone and axis, grouped by the
// project's procedural-animation entries (animPROC_ANIM, anm_project.h).
//
// animPIVOT_SET belongs to a character: Load makes one group per entry and
// a controller per (bone, axis) the entries name (missing bones skipped),
// each group remembering, for the controllers it lists, a weight and a
// speed cap (the pivot's angle value, at most 90 with capSpeed, else at
// most 2,000,000). The group "OFF" is always there and always at the
// bottom of the group stack; SelectGroup puts one chosen group on top.
//
// UpdateAll moves every controller's angle toward the targets under the
// current group: a controller the valued group lists follows its target
// times its weight at its speed cap; one it does not list returns to 0 at
// 90 degrees a second; under "OFF" every controller follows the full
// targets at 90. Tilt (axis 0) follows the tilt target, pan (axis 1) the
// pan target within the pan limits, wrapping through 180 rather than
// turning the long way. The set's flags then tell whether every
// controller is at 0 (animPIVOT_ALL_ZERO) and whether every one reached
// its target (animPIVOT_ALL_REACHED). ApplyAll turns the bones.
//
// Controllers are kept tilt before pan, an ancestor bone before the bones
// below it. Main thread (the animation part's update).
#pragma once

#include <cstdint>

#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
struct animPROC_ANIM;

// The set's flag bits.
enum : uint32_t {
    animPIVOT_CONSTANT_SPEED = 0x4,   // set by the owner: angles move at their speed
    animPIVOT_ALL_ZERO = 0x8,         // every controller at 0 after the last update
    animPIVOT_ALL_REACHED = 0x10,     // every controller reached its target
};

// The bits of an update record's flags.
enum : uint32_t {
    animPIVOT_REC_CONSTANT = 0x1,
    animPIVOT_REC_AT_ZERO = 0x2,
    animPIVOT_REC_REACHED = 0x4,
};

// The pan limits of the update (degrees, in either order).
struct animPIVOT_LIMITS {
    float panMin = -180.0f;
    float panMax = 180.0f;
};

// One controller's update: the targets and offsets (degrees), the speed
// (degrees a second) and scale the group gives, the time step, the flags
// and the angle it ends with.
struct animPIVOT_UPDATE {
    const animPIVOT_LIMITS* limits = nullptr;
    float context = 0.0f;
    float panTarget = 0.0f;
    float tiltTarget = 0.0f;
    float panOffset = 0.0f;
    float tiltOffset = 0.0f;
    float speed = 2000000.0f;
    float dt = 0.0f;
    uint32_t flags = 0;
    float scale = 1.0f;
    float output = 0.0f;
};

// What turning a bone needs from the animation part: the reference node
// the bones' transforms are recomputed against (null: their own parents)
// and the character's forward and up directions (world space).
struct animPIVOT_APPLY {
    const m3dOBJECT* reference = nullptr;
    m3dV forward{0.0f, 0.0f, 1.0f};
    m3dV up{0.0f, 1.0f, 0.0f};
};

// Whether current reached target, moving it by the speed-dependent smooth
// approach (never beyond target).
bool animApproach(float target, float& current, float speed, float dt);

class animPIVOT_CTRL {
public:
    animPIVOT_CTRL(m3dOBJECT* bone, uint8_t kind);
    virtual ~animPIVOT_CTRL() = default;
    animPIVOT_CTRL(const animPIVOT_CTRL&) = delete;
    animPIVOT_CTRL& operator=(const animPIVOT_CTRL&) = delete;

    // Values are (pan, tilt): the controller's axis is one component.
    virtual void AddInput(const m3dV& value);
    virtual m3dV GetValue() const { return MakeValue(m_angle); }
    virtual m3dV MakeValue(float angle) const;
    // Recomputes the bone's transform, then turns it by the angle.
    virtual void Apply(const animPIVOT_APPLY& context);
    // Moves the angle; whether it is at 0 (within 1e-6).
    virtual bool Update(animPIVOT_UPDATE& record);

    m3dOBJECT* GetBone() const { return m_bone; }
    uint8_t GetKind() const { return m_kind; }
    float GetAngle() const { return m_angle; }
    void SetAngle(float angle) { m_angle = angle; }
    bool IsCentreRotation() const { return m_centreRotation; }

protected:
    // The approach of the angle to target (constant or smooth), the
    // record's reached and at-zero bits, its output.
    bool Finish(float target, animPIVOT_UPDATE& record);

    m3dOBJECT* m_bone;
    float m_angle = 0.0f;
    int32_t m_word = 0;
    bool m_centreRotation;   // the bone is "Up_Centr_rot"
    uint8_t m_kind;          // 0 tilt, 1 pan
};

class animPIVOT_TILT final : public animPIVOT_CTRL {
public:
    explicit animPIVOT_TILT(m3dOBJECT* bone) : animPIVOT_CTRL(bone, 0) {}
    void Apply(const animPIVOT_APPLY& context) override;
    bool Update(animPIVOT_UPDATE& record) override;
};

class animPIVOT_PAN final : public animPIVOT_CTRL {
public:
    explicit animPIVOT_PAN(m3dOBJECT* bone) : animPIVOT_CTRL(bone, 1) {}
    void Apply(const animPIVOT_APPLY& context) override;
    bool Update(animPIVOT_UPDATE& record) override;
};

// A group's handler: how its controllers are driven.
class animPIVOT_GROUP {
public:
    struct ENTRY {
        animPIVOT_CTRL* controller;
        float weight;
        float speed;
    };

    virtual ~animPIVOT_GROUP() = default;
    // Replaces the controller's entry or appends one (the default handler
    // keeps none).
    virtual void SetValue(animPIVOT_CTRL* controller, float weight, float speed);
    void ApplyController(animPIVOT_CTRL& controller, const animPIVOT_APPLY& context) { controller.Apply(context); }
    // Fills the record's scale and speed, then runs the controller's update.
    virtual bool UpdateController(animPIVOT_CTRL& controller, animPIVOT_UPDATE& record);
    // The controller's entry; null when the group does not list it.
    const ENTRY* Find(const animPIVOT_CTRL* controller) const;

protected:
    dsVECTOR<ENTRY> m_entries;
};

// The handler of a group of entries.
class animPIVOT_VALUED_GROUP final : public animPIVOT_GROUP {
public:
    void SetValue(animPIVOT_CTRL* controller, float weight, float speed) override;
    bool UpdateController(animPIVOT_CTRL& controller, animPIVOT_UPDATE& record) override;
};

class animPIVOT_SET {
public:
    // owner: the node whose tree the bones are found in (null: none).
    explicit animPIVOT_SET(m3dOBJECT* owner);
    ~animPIVOT_SET();
    animPIVOT_SET(const animPIVOT_SET&) = delete;
    animPIVOT_SET& operator=(const animPIVOT_SET&) = delete;

    // A valued group of that id at its sorted place; an id there already
    // keeps its handler.
    void AddGroup(dsSTRID id);
    void Load(const dsVECTOR<animPROC_ANIM>& entries, bool capSpeed);
    // The null id leaves "OFF" alone on the stack; the id of a group puts
    // it on top; any other id changes nothing.
    void SelectGroup(dsSTRID id);
    int32_t GetGroupIndex(dsSTRID id) const;
    int32_t GetCurrentGroupIndex() const;
    int32_t GetGroupCount() const { return m_groups.Count(); }
    dsSTRID GetGroupId(int32_t index) const;
    const animPIVOT_GROUP* GetGroup(int32_t index) const;

    void UpdateAll(const animPIVOT_LIMITS& limits, float context, float dt, float panTarget, float tiltTarget,
                   float panOffset, float tiltOffset);
    void ApplyAll(const animPIVOT_APPLY& context);

    // The controller of the bone and kind, made when missing (kinds 0 and
    // 1 only; null otherwise).
    animPIVOT_CTRL* GetOrCreate(m3dOBJECT* bone, uint8_t kind);
    animPIVOT_CTRL* Find(const m3dOBJECT* bone, uint8_t kind) const;
    int32_t GetControllerCount() const { return m_controllers.Count(); }
    animPIVOT_CTRL* GetController(int32_t index) const;

    uint32_t GetFlags() const { return m_flags; }
    void SetConstantSpeed(bool on);
    float panTarget = 0.0f;
    float tiltTarget = 0.0f;

private:
    struct GROUP {
        dsSTRID id;
        dsSHARED_PTR<animPIVOT_GROUP> handler;
    };
    animPIVOT_GROUP* CurrentHandler() const;

    m3dOBJECT* m_owner;
    dsVECTOR<GROUP> m_groups;                  // sorted by id value
    dsVECTOR<animPIVOT_CTRL*> m_controllers;   // owned
    dsVECTOR<dsSTRID> m_stack;                 // "OFF", then at most one
    uint32_t m_flags = 0;
};

// The set's pan and tilt targets (degrees) toward target from the forward
// frame (position, direction) and the up frame (position, direction).
void animPanTiltTargets(animPIVOT_SET& set, const m3dV& forwardPos, const m3dV& forwardDir, const m3dV& upPos,
                        const m3dV& upDir, const m3dV& target);
