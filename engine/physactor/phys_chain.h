// "phys_chain": an entity whose 3D instance is simulated as a ragdoll (the
// instance's ragdoll, physGetRagdoll): the instance's parts follow the
// ragdoll's bones. Beyond the plain entity it has a start pose, two script
// methods, an optional self-destruction when no player comes near, the
// saving of the chain's pose, and the ragdoll's leaving and joining the
// world when the entity is hidden and shown.
//
// Every change to the ragdoll is a physics operation without target
// (physCMD::SubmitNoTarget) that holds the ragdoll weakly: it applies only
// where physics objects may be touched, and does nothing once the ragdoll
// is gone (or when the instance had none when it was made).
//
// Class keys, after the entity's:
//   selfDestroy { timeLife radDestroy }   seconds unwatched before removal
//                                         and the player distance that
//                                         watches it (both -1: never)
//   constraint { namePivot }              the bone the chain hangs from:
//                                         it stays keyframed in the start
//                                         pose when the rest turns dynamic
//   nameStartAnim                         the animation whose first frame
//                                         is the start pose
// Script methods: "Activate()" wakes the ragdoll; "ApplyVelocity(nameDir :
// string, linVel : float, angVel : float)" pushes the root bone along the
// forward axis of the named node (up when it names none) with a random
// spin of the given size.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_string.h"

class m3dOBJECT;
class physRAGDOLL_BASE;

// The optional creation record of a chain (Init's data): the chain takes
// over the pose of the source node's instance.
struct entPHYS_CHAIN_CREATE {
    static constexpr uint8_t KIND = 0x40;
    static constexpr uint16_t SIZE = 12;
    uint8_t kind = KIND;
    uint16_t size = SIZE;
    // An object node of another instance; may be null.
    m3dOBJECT* sourceNode = nullptr;
    // Not read by the chain (the damage of the maker's script functions).
    int32_t unused = 0;
};

class entPHYS_CHAIN_DESC : public entity {
public:
    entPHYS_CHAIN_DESC() = default;
    entPHYS_CHAIN_DESC(const entPHYS_CHAIN_DESC&) = default;
    entPHYS_CHAIN_DESC& operator=(const entPHYS_CHAIN_DESC&) = default;
    ~entPHYS_CHAIN_DESC() override;

    // The mask of "phys_chain".
    void GetClassMask(dsCLASS_MASK& out) const override;
    // The entity binder, then once per description "Activate" and
    // "ApplyVelocity".
    bool RegisterScriptMethods() override;

    float GetTimeLife() const { return m_timeLife; }
    float GetRadDestroy() const { return m_radDestroy; }
    const dsSTRING& GetNamePivot() const { return m_namePivot; }
    const dsSTRING& GetNameStartAnim() const { return m_nameStartAnim; }
    void SetSelfDestroy(float timeLife, float radDestroy)
    {
        m_timeLife = timeLife;
        m_radDestroy = radDestroy;
    }
    void SetNameStartAnim(const dsSTRING& name) { m_nameStartAnim = name; }

    // All zero until the class is registered.
    static dsCLASS_MASK s_classMask;

protected:
    // The entity's fields, then the keys listed at the top (a missing key
    // keeps the inherited value).
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    float m_timeLife = -1.0f;
    float m_radDestroy = -1.0f;
    dsSTRING m_namePivot;
    dsSTRING m_nameStartAnim;
    bool m_methodsBound = false;
    int m_activateIndex = -1;
    int m_applyVelocityIndex = -1;
};

// Bits of the chain's flag byte.
enum : uint8_t {
    entPHYS_CHAIN_FIRST_PASS = 0x02,   // the first per-frame ragdoll pass has run
};

class entPHYS_CHAIN : public entENTITY {
public:
    entPHYS_CHAIN() = default;
    ~entPHYS_CHAIN() override;

    // The entity's start; then the start pose (from the creation record's
    // source node, else the start animation's first frame), and the
    // ragdoll enters the world in it, fully dynamic and asleep. False when
    // the entity's start fails.
    bool Init(intptr_t data) override;
    // The entity's update; then, with a ragdoll, the self-destruction test
    // (the removal is asked for when it answers yes) or the frame's ragdoll
    // pass: the pose follows the bones.
    void Update() override;
    // The entity's hide and show, then the ragdoll leaves or joins the
    // world.
    void Hide() override;
    void Show() override;
    // The entity's state, then one byte: 1 when the ragdoll is in the world,
    // followed by its bone transforms; else 0.
    void SaveState(fioFILE* file) override;
    // The entity's state, then the byte; after a 1 the bone transforms are
    // read (a record that does not cover every bone leaves the pose) and the
    // ragdoll posed from them and put to sleep.
    void LoadState(fioFILE* file) override;

    // Wakes the ragdoll.
    void Activate();
    // Pushes the root bone along the forward axis of the instance's node
    // named by direction (up when none) at linear speed, with a spin of the
    // angular speed about a random axis.
    void ApplyVelocity(const dsSTRING& direction, float linear, float angular);

    // The self-destruction test with frame time t (the timer is kept).
    bool TestSelfDestroy(float t);
    float GetTimer() const { return m_timer; }
    uint8_t GetChainFlags() const { return m_chainFlags; }
    void SetChainFlags(uint8_t bits) { m_chainFlags |= bits; }
    // The instance's ragdoll; null without one.
    physRAGDOLL_BASE* GetRagdoll() const;

private:
    const entPHYS_CHAIN_DESC* ChainDesc() const;
    void TakeSourcePose(m3dOBJECT* source);
    void PlayStartAnim(const dsSTRING& name);

    uint8_t m_chainFlags = 0;
    float m_timer = 0.0f;
};

// Registers "phys_chain" under "entity" in the actor brand: once, and its
// class bit once however often it is called. False without the brand or
// its "entity".
bool physRegisterChain();
