/*
 * Drives the lifting grass from the simulation to the draw constants. Disturbances arrive through
 * a sink set in Init, Update follows the gravity domains and steps the float states, and
 * ApplyRequests copies these to the draw members and picks each active batch's render state.
 * FillAnimConstants reads only those copies, so ApplyRequests has to run before it for a frame to
 * show the latest step.
 */
#include "game/env/dro_grass.h"

#include <algorithm>

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/env/grs_disturb.h"
#include "engine/pass/vid_pass_grass.h"
#include "game/gravity/dro_gravity_domain.h"

namespace {

// Below this amount the grass counts as lying flat.
constexpr float kQuiet = 0.0001f;
constexpr float kNoScale = 0.01f;
// One row for the lifting state and two for each of the three disturbers: 1 + 3 x 2.
constexpr int32_t kDroRows = 7;

void TakeDisturbance(void* context, const m3dV& position, float radius)
{
    // The context is the raw pointer Init registered, so the sink must be cleared before the
    // object goes.
    static_cast<droGRASS*>(context)->AddDisturber(position, radius);
}

// (settleTime, phase x s, releaseAmount x s, amount x s).
void StateRow(const grsFLOAT_STATE& state, float s, float out[4])
{
    // A time, so unlike the other three values it is not scaled.
    out[0] = state.settleTime;
    out[1] = state.phase * s;
    out[2] = state.releaseAmount * s;
    out[3] = state.amount * s;
}

// The bounce test keeps grass lifted at the moment of a landing, when its amount is 0 but more
// bounces follow.
bool IsLifted(const grsFLOAT_STATE& state) { return state.amount >= kQuiet || state.bounces <= grsREST_BOUNCES; }

}   // namespace

droGRASS::droGRASS() = default;

// Also covers an object destroyed without Term, which would leave the sink pointing at freed
// memory.
droGRASS::~droGRASS() { grsSetDisturberSink(nullptr, nullptr); }

bool droGRASS::Init(intptr_t data)
{
    // The sink is set only once the base is ready, so a failed Init receives no disturbances.
    if (!grsGRASS::Init(data))
        return false;
    grsSetDisturberSink(&TakeDisturbance, this);
    return true;
}

void droGRASS::Term()
{
    // Cleared before the base shuts down, so no disturbance arrives halfway through.
    grsSetDisturberSink(nullptr, nullptr);
    grsGRASS::Term();
}

bool droGRASS::LevelStart()
{
    const bool started = grsGRASS::LevelStart();
    m_disturbers.Clear();
    return started;
}

void droGRASS::AddDisturber(const m3dV& position, float radius) { grsAddDisturberTo(m_disturbers, position, radius); }

void droGRASS::Update()
{
    grsGRASS::Update();
    // Without batches neither the domains are followed nor the states stepped; they stay frozen
    // until some exist.
    if (GetBatches().Count() == 0)
        return;
    // Comes first so that newly made domain states are stepped in the same update.
    FollowDomains();
    StepStates(gsFRAME_STATE::GetFrameTime());
}

void droGRASS::FollowDomains()
{
    const domGRAVITY_SYS* system = droGetGravityDomainSystem();
    const int32_t count = system ? system->GetGravityDomainCount() : 0;
    // Domains are compared by address and place in the list, so a mere change of order rebuilds
    // too. Rebuilt states start from their defaults and lose any lift in progress.
    bool same = m_domains.Count() == count;
    for (int32_t i = 0; same && i < count; ++i)
        same = m_domains[i].domain == system->GetGravityDomain(i);
    if (same)
        return;
    m_domains.Clear();
    for (int32_t i = 0; i < count; ++i) {
        domGRAVITY* domain = system->GetGravityDomain(i);
        grsDOMAIN_STATE& state = m_domains.PushDefault();
        state.domain = domain;
        state.CollectBatches(GetBatches(),
                             [domain](const m3dV& point) { return domain->GetVolume().ContainsPoint(point, nullptr); });
    }
}

void droGRASS::StepStates(float t)
{
    for (grsDOMAIN_STATE& state : m_domains)
        state.Step(t);
    grsStepDisturbers(m_disturbers, t);
    m_global.Step(t);
}

void droGRASS::ApplyRequests()
{
    grsGRASS::ApplyRequests();
    m_drawGlobal = m_global;
    m_drawDomains = m_domains;
    m_drawDisturbers = m_disturbers;
    // The global state must be both low and at rest; a low amount alone may be a bounce.
    const bool quiet = m_drawGlobal.amount < kQuiet && m_drawGlobal.IsResting();
    const bool idle = m_drawDisturbers.Count() == 0 && m_drawDomains.Count() == 0 && quiet;
    grsBATCH_LIST& batches = GetBatches();
    // Active batches form a list linked by index, ended by a negative one.
    for (int32_t i = GetFirstActive(); i >= 0; i = batches[i].link.next) {
        grsBATCH& batch = batches[i];
        bool interactive = false;
        if (!idle && batch.droScale > kNoScale) {
            // A moving global state already settles the answer for every scaled batch, and both
            // searches below are skipped.
            interactive = !quiet;
            const m3dV centre = {batch.sphere[0], batch.sphere[1], batch.sphere[2]};
            for (int32_t d = 0; !interactive && d < m_drawDisturbers.Count(); ++d) {
                const grsDISTURBER& disturber = m_drawDisturbers[d];
                const float reach = disturber.radius * disturber.radius + batch.sphere[3] * batch.sphere[3];
                interactive = reach > (disturber.position - centre).LengthSq();
            }
            for (int32_t d = 0; !interactive && d < m_drawDomains.Count(); ++d)
                interactive = IsLifted(m_drawDomains[d]) && m_drawDomains[d].Lists(batch.renderObject);
        }
        // Called for unaffected batches as well, which returns them to the plain state once the
        // grass has settled.
        SwitchRenderState(batch, 0, interactive);
    }
}

int32_t droGRASS::FillAnimConstants(const grsBATCH& batch, float (*out)[4])
{
    const float s = batch.droScale;
    if ((batch.flags & grsBATCH_VOLUME) || s <= 0.0f)
        return grsGRASS::FillAnimConstants(batch, out);
    const grsFLOAT_STATE* state = &m_drawGlobal;
    // The first domain listing the batch wins when several do; the global state serves a batch in
    // none.
    for (const grsDOMAIN_STATE& domain : m_drawDomains)
        if (domain.Lists(batch.renderObject)) {
            state = &domain;
            break;
        }
    StateRow(*state, s, out[0]);
    for (int32_t k = 0; k < grsMAX_DISTURBERS; ++k) {
        // Disturber 0 fills rows 1 and 2, disturber 2 rows 5 and 6, so out must have room for
        // seven rows.
        float* sphere = out[1 + 2 * k];
        float* row = out[2 + 2 * k];
        // Cleared first so that a missing disturber does not leave old buffer contents behind.
        std::fill(sphere, sphere + 4, 0.0f);
        std::fill(row, row + 4, 0.0f);
        if (k < m_drawDisturbers.Count()) {
            const grsDISTURBER& disturber = m_drawDisturbers[k];
            sphere[0] = disturber.position.x;
            sphere[1] = disturber.position.y;
            sphere[2] = disturber.position.z;
            sphere[3] = disturber.radius;
            StateRow(disturber, s, row);
        }
    }
    return kDroRows;
}

bool droRegisterGrassClasses()
{
    BRAND_KIND* brand = iaGetActorBrand();
    // The parent class has to exist before "dro_grass" is registered under it.
    if (!brand || !grsRegisterGrassClass())
        return false;
    // The lookup makes repeated calls harmless: a class already present is not registered again.
    if (!brand->FindDesc(droGRASS_CLASS))
        BrandRegisterKindClass(brand, droGRASS_CLASS, grsGRASS_CLASS, &BrandCreateDesc<grsGRASS_DESC>,
                               &BrandCopyDesc<grsGRASS_DESC>, &iaCreateActorObject<droGRASS>, entity::ClassMask(),
                               &iactor::ClassMask());
    return brand->FindDesc(droGRASS_CLASS) != nullptr;
}
