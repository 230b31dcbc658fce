#include "engine/physactor/phys_shard.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/fx/sfx_update_list.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/obj_instance.h"

namespace {

// The update priority of shards unless their class section gives one.
constexpr int32_t kShardPriority = 40;
// The bounds of a drawn lifetime's lower end.
constexpr float kMaxLowerBound = 1000.0f;
// How much longer than its hide time a shard with a drawn lifetime lives.
constexpr float kHiddenLife = 15.0f;
constexpr float kHideGateShare = 0.9f;
// Spins of this magnitude or less (degrees per second) are not applied;
// either sense of a larger one is.
constexpr float kNoSpin = 1e-6f;

}   // namespace

dsCLASS_MASK entPHYS_SHARD_DESC::s_classMask;

entPHYS_SHARD_DESC::entPHYS_SHARD_DESC() { SetPriority(kShardPriority); }

entPHYS_SHARD_DESC::~entPHYS_SHARD_DESC() = default;

void entPHYS_SHARD_DESC::GetClassMask(dsCLASS_MASK& out) const { out = s_classMask; }

bool entPHYS_SHARD_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    // The entity's fields set its own priority; SetPriority keeps one the
    // class section gave.
    SetPriority(kShardPriority);
    return true;
}

entPHYS_SHARD::~entPHYS_SHARD() = default;

bool entPHYS_SHARD::Init(intptr_t data)
{
    const auto* record = reinterpret_cast<const physBODY_DESC*>(data);
    if (record && record->IsValid()) {
        // The extended fields are read only from a record that has them.
        if (record->size == physBODY_DESC::physEXTENDED_SIZE)
            m_record = *static_cast<const physBODY_DESC_EX*>(record);
        else
            static_cast<physBODY_DESC&>(m_record) = *record;
    }
    m_velocity = m_record.initialVelocity;
    const float lifetime = m_record.lifetime;
    if (lifetime > 0.0f) {
        // A spread that is not set ("-1") spreads nothing.
        const float spread = std::max(m_record.lifetimeSpread, 0.0f);
        const float lo = std::clamp(lifetime - spread, 0.0f, kMaxLowerBound);
        const float hi = std::max(lifetime + spread, lo);
        const float drawn = m3dSharedRand().NextFloatRange(lo, hi);
        m_hideGate = m_record.hideGateOverride > 0.0f ? m_record.hideGateOverride : drawn * kHideGateShare;
        m_hideTime = m_record.hideTimeOverride > 0.0f ? m_record.hideTimeOverride : drawn;
        m_lifetime = std::max(drawn, m_hideTime + kHiddenLife);
    }
    return entENTITY::Init(data);
}

void entPHYS_SHARD::Update()
{
    const float dt = gsFRAME_STATE::GetFrameTime();
    sfxUpdateList(GetEffects(), this, dt);
    iaIACTOR::Update();
    m_age += dt;
    if (m_lifetime < m_age) {
        iaMANAGER::Get().QueueMessage(this, iaMSG_TERM, this);
        return;
    }
    objINSTANCE* instance = GetInstance();
    if (!instance)
        return;
    // Set or cleared once a frame: other threads read the flag.
    if (instance->GetRootObject() && m_hideGate > 0.0f && m_age > m_hideTime) {
        instance->SetFlagsOn(objINST_DISABLED);
        return;
    }
    instance->SetFlagsOff(objINST_DISABLED);
    m_velocity.y -= m_record.gravity * dt;
    m3dMATR matrix;
    instance->GetMatrix(matrix);
    matrix.m[3][0] += m_velocity.x * dt;
    matrix.m[3][1] += m_velocity.y * dt;
    matrix.m[3][2] += m_velocity.z * dt;
    const m3dV& spin = m_record.angularSpeed;
    if (std::fabs(spin.x) > kNoSpin)
        matrix.RotateXDeg(spin.x * dt, 1);
    if (std::fabs(spin.y) > kNoSpin)
        matrix.RotateYDeg(spin.y * dt, 1);
    if (std::fabs(spin.z) > kNoSpin)
        matrix.RotateZDeg(spin.z * dt, 1);
    instance->SetMatrix(matrix);
}

bool physRegisterShard()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("entity"))
        return false;
    if (!brand->FindDesc("phys_shard"))
        BrandRegisterKindClass(brand, "phys_shard", "entity", &BrandCreateDesc<entPHYS_SHARD_DESC>,
                               &BrandCopyDesc<entPHYS_SHARD_DESC>, &iaCreateActorObject<entPHYS_SHARD>,
                               entPHYS_SHARD_DESC::s_classMask, &entity::ClassMask());
    return brand->FindDesc("phys_shard") != nullptr;
}
