// Two-bone hand IK: a hand placed on a target after the animation by
// turning its forearm (the middle bone) and upper arm (the root bone).
//
// animHAND_IK_PAIR builds a limb for "HANDL" and one for "HANDR" (the end
// bone, its parent and its grandparent, found below the character's root;
// a missing bone leaves null bones and the limb never solves). A limb with
// a valid target (SetTargetRef) is enabled; Update blends it in (or out)
// over 0.2 s and solves: while blending, the point the hand goes to runs
// from where the hand was toward the target, and the weight of the target
// orientation follows the blend. An instant blend-in applies fully on the
// next frame. A blend-out that interrupts a blend-in continues from the
// same blend time.
//
// animSolveTwoBone bends the middle bone so that the limb reaches as far
// as the target is (straight for a target out of reach), turns the root
// bone so that the hand points at the target, and gives the end bone the
// target's orientation (by the weight). A chain with a zero-length bone or
// a target that is not a finite point cannot be solved: it answers false,
// the pose is left as animated, and the limb is disabled.
//
// Target changes take the character instance's lock (objINSTANCE::Lock);
// Apply takes none and runs on the thread that animates the character.
#pragma once

#include <cstdint>

#include "engine/actor/gs_obj_path.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
class objINSTANCE;

// The limb's flag bits.
enum : uint32_t {
    animLIMB_ENABLED = 0x1,   // a valid target is set
    animLIMB_ACTIVE = 0x2,
    animLIMB_BLEND_IN = 0x4,
    animLIMB_BLEND_OUT = 0x8,
};

// The end bone keeps its animated local matrix (node flag bit 23).
inline constexpr uint32_t animLIMB_KEEP_END = 0x800000;

struct animLIMB_CHAIN {
    m3dOBJECT* end = nullptr;
    m3dOBJECT* root = nullptr;
    m3dOBJECT* middle = nullptr;
};

// Per limb and frame: the weight of the target orientation (the blend
// writes it), the target (its translation row the point), blend in or
// out, whether the character's transforms are left unrefreshed, the frame
// time and the character's instance.
struct animLIMB_APPLY {
    float weight = 1.0f;
    m3dMATR target;
    bool on = true;
    bool skipRefresh = false;
    float dt = 0.0f;
    objINSTANCE* instance = nullptr;

    animLIMB_APPLY() { target.SetIdentity(); }
};

// Solves the chain toward the context's target; false (nothing changed)
// for a chain with a missing or zero-length bone or a target that is not
// finite.
bool animSolveTwoBone(animLIMB_APPLY& context, objINSTANCE* instance, const animLIMB_CHAIN& chain);

class animLIMB_IK {
public:
    // The limb of the end bone of that name below root (null: none).
    animLIMB_IK(m3dOBJECT* root, const char* endName, float blendDuration);

    // Under the instance's lock: stores the reference; a reference into
    // the character's own instance makes its node the target bone.
    // Enabled when the reference is valid (a reference without a weak
    // owner always is).
    void SetTargetRef(const gsOBJ_PATH& target, objINSTANCE* own);
    // Under the lock: no target, no flags.
    void ClearTarget(objINSTANCE* own);
    bool IsTargetMarked() const;
    // The target's world matrix; false when it does not resolve.
    bool GetTargetMatrix(m3dMATR& out);

    bool StartBlendIn(objINSTANCE* instance, bool instant);
    void StartBlendOut(objINSTANCE* instance, bool instant);
    void Apply(animLIMB_APPLY& context);
    void Update(animLIMB_APPLY& context);

    uint32_t GetFlags() const { return m_flags; }
    float GetBlendTime() const { return m_blendTime; }
    float GetBlendDuration() const { return m_blendDuration; }
    const animLIMB_CHAIN& GetChain() const { return m_chain; }
    const m3dV& GetStartPoint() const { return m_start; }
    m3dOBJECT* GetTargetBone() const { return m_targetBone; }

private:
    // The end bone's world position in the instance's space.
    m3dV EndInObjectSpace(objINSTANCE* instance) const;

    float m_blendDuration;
    float m_blendTime = 0.0f;
    animLIMB_CHAIN m_chain;
    uint32_t m_flags = 0;
    m3dV m_start{0.0f, 0.0f, 0.0f};
    gsOBJ_PATH m_target;
    m3dOBJECT* m_targetBone = nullptr;
};

class animHAND_IK_PAIR {
public:
    static constexpr float kBlendDuration = 0.2f;

    // The limbs of "HANDL" and "HANDR" below the character's root.
    explicit animHAND_IK_PAIR(m3dOBJECT* root);

    // An empty reference or one whose weak owner is gone changes nothing;
    // otherwise the right limb's target is replaced.
    void SetRightTarget(const gsOBJ_PATH& target, objINSTANCE* own);
    // Each enabled limb with its target matrix.
    void Update(const m3dMATR& leftTarget, const m3dMATR& rightTarget, objINSTANCE* instance, bool on, float dt);

    animLIMB_IK left;
    animLIMB_IK right;
};
