/*
 * Keeps a changing set of lightning bolts stretched from this entity to nearby targets and drives
 * a light from where they are. At random intervals Update collects candidates, either gravity
 * bodies or the ends of random rays, and SpawnBolt turns accepted ones into a bolt entity plus a
 * record in m_bolts. Every update then drops the bolts whose target is gone or out of bounds,
 * re-aims the rest and averages them for the light. The bolts are entities of their own, held by
 * weak references and ended through a queued message, so a record can outlive its bolt and the
 * reference must be tested on use.
 */
#include "game/fx/sfx_lightnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/fx/sfx_light.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "game/fx/dro_fx_registration.h"
#include "game/gravity/dro_gravity_mng.h"

dsCLASS_MASK droSFX_LIGHTNINGS::s_classMask;

namespace {

// Attached at start to an object within this distance.
constexpr float kLightningAttachRadius = 2.0f;
constexpr int32_t kLightningObjectTargets = 30;
// A random search casts this many rays and yields this many candidates, whether or not the rays
// hit.
constexpr int32_t kLightningRandomTargets = 50;
constexpr float kLightningConeDeg = 65.0f;
// Random mode keeps bolts within this angle of the gravity; object mode
// keeps them at least this far from it.
constexpr float kLightningRandomMaxDeg = 90.0f;
constexpr float kLightningObjectMinDeg = 60.0f;
// Bolts this long in total give the full light.
constexpr float kLightningFullLightLength = 10.0f;
// Light level lost per second, so a drop of 0.5 takes 2.5 seconds.
constexpr float kLightningLightFall = 0.2f;
// Hide bit of a node that is not drawn.
constexpr uint32_t kLightningNodeHidden = 0x8;

// What a bolt starts from and what the random search is cut by.
// The lightning's own instance and the target's never block.
class LIGHTNING_BOLT_FILTER : public cdtFILTER {
public:
    LIGHTNING_BOLT_FILTER(objINSTANCE* own, objINSTANCE* target)
        : cdtFILTER(CDTQ_STRICT_HIDDEN, 0xFFFFFFFFu, 0x000000C004000FBFull, own), m_target(target)
    {
    }
    // The base refuses the lightning's own instance and this override adds the target. With a null
    // target, as in the random search, the extra test lets every real instance through to the
    // base.
    bool AcceptInstance(objINSTANCE* instance) override
    {
        return instance != m_target && cdtFILTER::AcceptInstance(instance);
    }

private:
    objINSTANCE* m_target;
};

bool LightningFinite(float value) { return std::isfinite(value); }

// Removal is queued instead of done on the spot. An empty reference, or a bolt already ending, is
// skipped so that it is not asked to end twice.
void LightningQueueRemoval(entENTITY* bolt, iaOBJECT* sender)
{
    if (!bolt || (bolt->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED)))
        return;
    iaMANAGER::Get().QueueMessage(bolt, iaMSG_TERM, sender);
}

// A target object removed, waiting to be, or whose instance went.
bool LightningTargetGone(const droLIGHTNING_BOLT& record)
{
    if (!record.target.IsInstanceAlive())
        return true;
    // An empty entity reference has two meanings: the target never had an entity, or it had one
    // that is gone. The flag stored at spawn tells them apart, so a plain instance is not mistaken
    // for a removed object.
    if (!record.targetHasEntity)
        return false;
    const entENTITY* entity = record.targetEntity.Get();
    return !entity || (entity->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD)) != 0;
}

// The world position of the entity's follow target part, else its instance.
bool LightningStart(entENTITY& entity, m3dV& out)
{
    // Fails when there is no instance; the caller then makes no bolt.
    objINSTANCE* instance = entity.GetInstance();
    if (!instance)
        return false;
    const objATTACH& attach = entity.GetFollowLink().GetAttach();
    entENTITY* followed = entity.GetFollowLink().GetFollowedEntity();
    if (attach.IsSet() && followed && followed->GetInstance() && attach.GetObject()) {
        attach.GetObject()->GetCenter(out);
        return true;
    }
    instance->GetPos(out);
    return true;
}

}   // namespace

// --- droSFX_LIGHTNINGS_DESC ------------------------------------------------------------

bool droSFX_LIGHTNINGS_DESC::IsUsable() const
{
    // The finite tests are there for infinity, which would pass the comparisons alone; NaN fails
    // those anyway. A timer of 0 is allowed, a radius of 0 is not.
    return LightningFinite(searchRadius) && searchRadius > 0.0f && LightningFinite(searchTimer) && searchTimer >= 0.0f;
}

bool droSFX_LIGHTNINGS_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    // GetBool works on an int, so the flag passes through one. Its present value goes in first and
    // stays when the key is absent.
    int random = isRandom ? 1 : 0;
    section.GetBool("isRandom", random);
    isRandom = random != 0;
    sfxLightningEffect = section.GetStringDef("sfxLightningEffect", sfxLightningEffect);
    if (section.HasKey("sfxLightningTpls")) {
        // A list in the section replaces the inherited one instead of adding to it, and empty
        // names are dropped. Without the key the inherited list stays.
        sfxLightningTpls.clear();
        const psARRAY list = section.GetArray("sfxLightningTpls");
        for (int i = 0; i < list.Count(); ++i) {
            dsSTRING name = list.GetString(i, dsSTRING());
            if (!name.IsEmpty())
                sfxLightningTpls.push_back(name);
        }
    }
    section.GetFloat("searchRadius", searchRadius);
    section.GetFloat("searchTimer", searchTimer);
    // Bad values are reported but parsing still succeeds: the entity can exist, and Init leaves it
    // inactive.
    if (!IsUsable())
        std::fprintf(stderr,
                     "sfx_lightnings: %s: searchRadius %g must be above 0 and searchTimer %g not below 0; it makes "
                     "no bolt\n",
                     context ? context : "?", double(searchRadius), double(searchTimer));
    return true;
}

// --- droSFX_LIGHTNINGS -----------------------------------------------------------------

const droSFX_LIGHTNINGS_DESC& droSFX_LIGHTNINGS::Keys() const
{
    // Stands in when the description is of another kind, so callers get a valid reference without
    // testing for null.
    static const droSFX_LIGHTNINGS_DESC defaults;
    const auto* keys = dynamic_cast<const droSFX_LIGHTNINGS_DESC*>(GetDesc());
    return keys ? *keys : defaults;
}

// The result has unit length, or is straight down when there is no gravity manager or its vector
// cannot be normalized. The random search and the angle test in PruneBolts both take their axis
// from here.
m3dV droSFX_LIGHTNINGS::GravityDirAt(const m3dV& position) const
{
    const droGRAVITY* gravity = droGetGravity();
    m3dV direction = gravity ? gravity->GetGravityDirAt(position) : m3dV{0.0f, -1.0f, 0.0f};
    if (!direction.Normalize())
        direction = {0.0f, -1.0f, 0.0f};
    return direction;
}

// Two kinds of failure are kept apart. Bad keys or an unknown bolt class just clear m_active, and
// the entity goes on without bolts; a missing instance or no gravity object nearby makes Init
// itself fail.
bool droSFX_LIGHTNINGS::Init(intptr_t data)
{
    if (!entENTITY::Init(data))
        return false;
    const droSFX_LIGHTNINGS_DESC& keys = Keys();
    // The key is a head start on the first search, not an interval. Update compares the timer with
    // a random value between 1 and 2, so a key of 2 or more brings the first search on the first
    // update.
    m_searchTimer = keys.searchTimer;
    m_searchRadius = keys.searchRadius;
    m_lightLevel = 0.0f;
    m_active = keys.IsUsable();
    // With no templates the class is not checked, because SpawnBolt refuses every candidate in
    // that case.
    if (m_active && !keys.sfxLightningTpls.empty()) {
        BRAND_KIND* brand = iaGetActorBrand();
        if (!brand || keys.sfxLightningEffect.IsEmpty() || !brand->FindDesc(keys.sfxLightningEffect.CStr())) {
            std::fprintf(stderr, "sfx_lightnings: %s: the bolt class \"%s\" is not registered; it makes no bolt\n",
                         GetName().CStr(), keys.sfxLightningEffect.CStr());
            m_active = false;
        }
    }
    objINSTANCE* instance = GetInstance();
    if (!instance)
        return false;
    m3dV position;
    instance->GetPos(position);
    if (FindObjectTargets(1, position, kLightningAttachRadius) < 1) {
        std::fprintf(stderr, "sfx_lightnings: %s: no gravity object within 2 m; it does not start\n", GetName().CStr());
        return false;
    }
    // The search above leaves its result in m_candidates, and its count of at least 1 makes
    // front() valid.
    const droLIGHTNING_TARGET& first = m_candidates.front();
    entENTITY* carrier = first.instance ? first.instance->GetEntity() : nullptr;
    if (carrier && carrier != this) {
        entFOLLOW_LINK& link = GetFollowLink();
        // An entity already following this carrier at this part keeps its link as it is.
        const bool same = link.GetFollowedEntity() == carrier && link.GetAttach().GetObject() == first.part;
        if (!same)
            link.FollowEntity(carrier, first.part, true);
    }
    return true;
}

// Replaces the previous candidates and returns the new count. Entries that are skipped do not use
// up maxCount, so a limit of 1 takes the first usable hit in the order the gravity manager lists
// them.
int32_t droSFX_LIGHTNINGS::FindObjectTargets(int32_t maxCount, const m3dV& position, float radius)
{
    m_candidates.clear();
    droGRAVITY* gravity = droGetGravity();
    if (!gravity || maxCount <= 0)
        return 0;
    droBODY_HIT hits[droBODIES_IN_SPHERE_MAX];
    const int found = gravity->CollectBodiesInSphere(position, radius, hits);
    for (int i = 0; i < found && int32_t(m_candidates.size()) < maxCount; ++i) {
        if (!hits[i].body)
            continue;
        droLIGHTNING_TARGET target;
        target.instance = hits[i].instance ? hits[i].instance : hits[i].hit;
        // A body that moves no instance (an entity's default body) has no
        // place of its own: the object it stands for is the target.
        if (hits[i].instance)
            hits[i].body->GetPosition(target.point);
        else if (target.instance)
            target.instance->GetPos(target.point);
        else
            continue;
        m_candidates.push_back(target);
    }
    return int32_t(m_candidates.size());
}

int32_t droSFX_LIGHTNINGS::FindRandomTargets(const m3dV& position, float radius, const m3dV& gravityDir)
{
    m_candidates.clear();
    m3dRAND& random = m3dGlobalRand();
    LIGHTNING_BOLT_FILTER filter(GetInstance(), nullptr);
    for (int32_t i = 0; i < kLightningRandomTargets; ++i) {
        m3dV direction;
        random.NextDirInCone(gravityDir, kLightningConeDeg, direction);
        // About half the rays reach the full radius and the others stop at 0.3 to 0.7 of it, which
        // varies the bolt lengths: a radius of 10 gives 10 or something from 3 to 7.
        const float length = random.NextFloat() < 0.5f ? radius : radius * random.NextFloatRange(0.3f, 0.7f);
        droLIGHTNING_TARGET target;
        cdtRESULT hit;
        if (cdtWORLD::CastRay(position, direction, length, &filter, &hit) && hit.IsHit()) {
            target.point = *hit.GetPoint();
            target.instance = hit.GetInstance();
            target.part = hit.GetObject();
        } else {
            // A miss still makes a candidate, at the ray's end and without an instance, so its
            // bolt ends at a fixed point in the air.
            target.point = position + direction * length;
        }
        m_candidates.push_back(target);
    }
    return kLightningRandomTargets;
}

namespace {

// The bolt's end: the candidate's point, held in the frame of the part it
// was found on (so it follows that part as it moves and turns), else of its
// instance, else fixed in the world.
void LightningAimAt(gsOBJ_PATH& target, const droLIGHTNING_TARGET& candidate)
{
    // Set first as the fallback: without an instance the point simply stays fixed in the world.
    target.SetPosition(candidate.point);
    if (!candidate.instance)
        return;
    m3dMATR partWorld;
    if (candidate.part && candidate.part->GetWorldMatrix(candidate.instance, &partWorld)) {
        m3dMATR at, offset;
        at.SetTranslation(candidate.point.x, candidate.point.y, candidate.point.z);
        // Expresses the point in the part's own frame by taking the part's world matrix out of it.
        m3dMATR::MulInverse(at, partWorld, offset);
        target.SetNodeOffset(candidate.instance, offset, candidate.part);
        return;
    }
    target.AttachKeepPlacement(candidate.instance);
}

}   // namespace

// Moves the bolt's first animation to a random time, so bolts made in the same search do not play
// in step. An instance without a body set, or a part without a positive duration, is left as it
// is.
void droLightningRandomPhase(objINSTANCE* boltInstance)
{
    objBODY_SET* set = boltInstance ? anmGetBodySet(boltInstance) : nullptr;
    if (!set || set->GetPartsCount() < 1)
        return;
    const objBODY_KEY first{0, -1};
    const m3dANIM_RANGE* range = set->FindPart(first);
    if (!range || !(range->duration > 0.0f))
        return;
    set->Apply(animCMD_SET_TIME(objBODY_SET_ALL_PARTS, first, m3dGlobalRand().NextFloatRange(0.0f, range->duration)));
}

bool droSFX_LIGHTNINGS::SpawnBolt(const droLIGHTNING_TARGET& candidate)
{
    if (!m_active || int32_t(m_bolts.size()) > droLIGHTNING_MAX_BOLTS)
        return false;
    // Refuses a candidate too close to the end of an existing bolt. Each accepted bolt is recorded
    // at once, so candidates of the same search are also kept apart from each other. The gone test
    // runs before GetPosition because a removed target's instance may be freed.
    for (droLIGHTNING_BOLT& record : m_bolts) {
        m3dV at;
        if ((!record.onObject || !LightningTargetGone(record)) && record.target.GetPosition(at) &&
            (at - candidate.point).LengthSq() < droLIGHTNING_MIN_GAP_SQ)
            return false;
    }
    m3dV start;
    if (!LightningStart(*this, start))
        return false;
    // A bolt blocked on its way starts at the blocker and hangs on it.
    LIGHTNING_BOLT_FILTER filter(GetInstance(), candidate.instance);
    cdtRESULT blocked;
    objINSTANCE* blocker = nullptr;
    m3dOBJECT* blockerPart = nullptr;
    if (cdtWORLD::CastSegment(candidate.point, start, &filter, &blocked) && blocked.IsHit()) {
        // From here on the bolt covers just the stretch from the blocker to the target, and its
        // length is measured from the new start.
        start = *blocked.GetPoint();
        blocker = blocked.GetInstance();
        blockerPart = blocked.GetObject();
    }
    const m3dV span = candidate.point - start;
    const float length = span.Length();
    // A bolt without length has no direction to build a matrix from. Written this way round, the
    // test also rejects NaN.
    if (!(length > 0.0f))
        return false;
    const droSFX_LIGHTNINGS_DESC& keys = Keys();
    if (keys.sfxLightningTpls.empty())
        return false;
    entINST_PARAMS params;
    params.matrix.SetDirUp(start, span);
    // With three templates a draw of 0.5 picks index 1. A draw of exactly 1 would give 3, which
    // the clamp brings back to 2.
    const size_t pick = std::min(size_t(m3dGlobalRand().NextFloat() * float(keys.sfxLightningTpls.size())),
                                 keys.sfxLightningTpls.size() - 1);
    entENTITY* bolt =
        entCreateEntity(objGetScene(), keys.sfxLightningEffect.CStr(), keys.sfxLightningTpls[pick].CStr(), &params, 0);
    if (!bolt)
        return false;
    if (objINSTANCE* boltInstance = bolt->GetInstance()) {
        boltInstance->SetMatrix(params.matrix);
        // The scale is the length in metres on all three axes, so a bolt model one unit long spans
        // the gap and grows thicker as it grows longer.
        boltInstance->SetScale(length, length, length, false);
    }
    // A blocker without an entity cannot be followed; such a bolt still starts at the blocker but
    // follows this entity.
    entENTITY* holder = blocker ? blocker->GetEntity() : nullptr;
    if (holder && holder != bolt)
        bolt->GetFollowLink().FollowEntity(holder, blockerPart, true);
    else if (bolt->GetFollowLink().GetFollowedEntity() != this)
        bolt->GetFollowLink().FollowEntity(this, nullptr, true);

    droLIGHTNING_BOLT record;
    record.bolt.Set(bolt);
    record.onObject = candidate.instance != nullptr;
    LightningAimAt(record.target, candidate);
    if (candidate.instance) {
        // The weak reference lets later frames notice the target's removal without keeping it
        // alive.
        record.targetEntity.Set(candidate.instance->GetEntity());
        record.targetHasEntity = candidate.instance->GetEntity() != nullptr;
    }
    m_bolts.push_back(record);
    droLightningRandomPhase(bolt->GetInstance());
    if (candidate.instance && osDebugOutputOn()) {
        char line[128];
        std::snprintf(line, sizeof line, "sfx_lightnings: bolt to %s\n", candidate.instance->GetName().CStr());
        osDebugPrint(line);
    }
    return true;
}

// Fills the gap with the last record instead of shifting the others: removing index 1 from A, B,
// C, D leaves A, D, C. The order changes, and the caller must look at the same index again.
void droSFX_LIGHTNINGS::RemoveBolt(size_t index)
{
    LightningQueueRemoval(m_bolts[index].bolt.Get(), this);
    m_bolts[index] = m_bolts.back();
    m_bolts.pop_back();
}

void droSFX_LIGHTNINGS::PruneBolts()
{
    objINSTANCE* instance = GetInstance();
    if (!instance)
        return;
    m3dV position;
    instance->GetPos(position);
    const m3dV gravityDir = GravityDirAt(position);
    const bool random = Keys().isRandom;
    for (size_t i = 0; i < m_bolts.size();) {
        droLIGHTNING_BOLT& record = m_bolts[i];
        // The gone test comes first: a removed object's instance is freed.
        m3dV at{0.0f, 0.0f, 0.0f};
        bool remove = record.onObject && LightningTargetGone(record);
        // Once the target is known to be gone, its position is not read. A target that can give no
        // position is dropped as well, and so is one beyond the distance limit, compared as
        // squares.
        remove = remove || !record.target.GetPosition(at) || (at - position).LengthSq() > droLIGHTNING_MAX_DIST_SQ;
        if (!remove) {
            const float angle = m3dV::AngleDeg(gravityDir, at - position);
            // The two modes keep different directions. A target straight along gravity is at 0
            // degrees, so random mode keeps it and object mode drops it; one at 100 degrees is
            // kept in object mode and dropped in random mode.
            remove = random ? angle > kLightningRandomMaxDeg : angle < kLightningObjectMinDeg;
        }
        if (remove)
            RemoveBolt(i);
        else
            ++i;
    }
}

// The start is read from the bolt's own instance, since whatever it hangs on may have carried it
// along. Length and direction are then computed anew towards the target's present position.
void droSFX_LIGHTNINGS::UpdateBolt(droLIGHTNING_BOLT& record)
{
    entENTITY* bolt = record.bolt.Get();
    objINSTANCE* instance = bolt ? bolt->GetInstance() : nullptr;
    m3dV target;
    if (!instance || (record.onObject && LightningTargetGone(record)) || !record.target.GetPosition(target))
        return;
    m3dV start;
    instance->GetPos(start);
    const m3dV span = target - start;
    const float length = span.Length();
    if (!(length > 0.0f))
        return;
    instance->SetScale(length, length, length, false);
    m3dMATR world;
    world.SetDirUp(start, span);
    entFOLLOW_LINK& link = bolt->GetFollowLink();
    if (link.IsSet()) {
        // Carried along by what it hangs on: the aim goes into the offset.
        link.SetOffsetFromMatrix(world);
        link.RefreshIfFollowing();
    } else {
        instance->SetMatrix(world);
    }
}

// Works from the visible bolts. The offsets are summed as vectors for the light's place, and their
// lengths are summed separately for its strength.
void droSFX_LIGHTNINGS::UpdateLight()
{
    objINSTANCE* instance = GetInstance();
    if (!instance)
        return;
    m3dV position;
    instance->GetPos(position);
    m3dV sum{0.0f, 0.0f, 0.0f};
    float total = 0.0f;
    // Starts at 1, so the entity's own position counts as a sample. That avoids dividing by zero
    // without bolts and draws the light inwards: one bolt centred 4 m away puts it 2 m away.
    int32_t samples = 1;
    for (droLIGHTNING_BOLT& record : m_bolts) {
        entENTITY* bolt = record.bolt.Get();
        objINSTANCE* boltInstance = bolt ? bolt->GetInstance() : nullptr;
        m3dOBJECT* end = boltInstance ? boltInstance->FindObject("lghtn") : nullptr;
        if (!end || (end->hideFlags & kLightningNodeHidden))
            continue;
        m3dV centre;
        end->GetCenter(centre);
        const m3dV offset = centre - position;
        sum = sum + offset;
        total += offset.Length();
        ++samples;
    }
    const m3dV average = sum * (1.0f / float(samples));
    float level = droLIGHTNING_IDLE_LIGHT;
    if (total >= kLightningFullLightLength)
        level = 1.0f;
    else if (total > 0.0f)
        level = m3dLerpRange(droLIGHTNING_IDLE_LIGHT, 1.0f, 0.0f, kLightningFullLightLength, total);
    // The light rises at once but falls slowly, and not below the new level. From 1.0 towards 0.4,
    // a frame of 0.1 s gives 0.98.
    if (level > m_lightLevel)
        m_lightLevel = level;
    else
        m_lightLevel = std::max(level, m_lightLevel - kLightningLightFall * gsFRAME_STATE::GetFrameTime());
    m_lightOffset = average;
    sfxEFFECT* effect = sfxFindByName(this, "light");
    // The level and offset above are kept up to date even when there is no light to apply them to.
    if (!effect)
        return;
    const float strength = Keys().isRandom ? m_lightLevel * 0.5f : m_lightLevel;
    if (auto* light = dynamic_cast<sfxLIGHT*>(effect)) {
        if (objLIGHT* lamp = light->GetLight(); lamp && lamp->desc) {
            lamp->desc->intensity[0] = strength;
            lamp->desc->intensity[1] = strength;
        }
    }
    m3dOBJECT* source = instance->FindObject("sfx_source_pt2");
    if (!source)
        return;
    effect->SetNode(source);
    m3dMATR inverse;
    instance->GetInverseMatrix(inverse);
    m3dV local = average;
    // The average is an offset in world axes, so it is just rotated into the instance's frame; the
    // instance's position was already subtracted.
    inverse.RotateVector(local);
    m3dMATR& matrix = source->AllocLocalMatrix();
    matrix.m[3][0] = local.x;
    matrix.m[3][1] = local.y;
    matrix.m[3][2] = local.z;
    // The translation was written straight into the matrix, so the node has to be told that it
    // changed.
    source->MarkMatrixChanged();
}

void droSFX_LIGHTNINGS::Update()
{
    entENTITY::Update();
    objINSTANCE* instance = GetInstance();
    if (!instance)
        return;
    if (m_active) {
        m_searchTimer += gsFRAME_STATE::GetFrameTime();
        // Drawn anew on every update, so the wait between searches varies: no search happens until
        // the timer has passed 1 second, and one is certain once it is above 2.
        const float threshold = m3dGlobalRand().NextFloatRange(1.0f, 2.0f);
        if (threshold < m_searchTimer) {
            m_searchTimer = 0.0f;
            m3dV position;
            instance->GetPos(position);
            if (Keys().isRandom)
                FindRandomTargets(position, m_searchRadius, GravityDirAt(position));
            else
                FindObjectTargets(kLightningObjectTargets, position, m_searchRadius);
            // The loop runs over a copy, so it stays valid even if m_candidates changes while
            // SpawnBolt creates entities.
            const std::vector<droLIGHTNING_TARGET> found = m_candidates;
            for (const droLIGHTNING_TARGET& candidate : found)
                SpawnBolt(candidate);
        }
    }
    // Runs before the re-aiming and also when the entity is inactive. New bolts pass through it
    // too: SpawnBolt tests neither angle nor the distance limit, so one outside them is queued for
    // removal in the same update.
    PruneBolts();
    for (droLIGHTNING_BOLT& record : m_bolts)
        UpdateBolt(record);
    UpdateLight();
}

// The bolts would not end with this entity by themselves, so each one still alive is queued for
// removal before the records are dropped.
void droSFX_LIGHTNINGS::Term()
{
    entENTITY::Term();
    for (droLIGHTNING_BOLT& record : m_bolts)
        LightningQueueRemoval(record.bolt.Get(), this);
    m_bolts.clear();
}

bool droRegisterSfxLightnings()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return true;
    // The parent class "entity" has to exist before a class can be registered under it.
    if (!entRegisterEntityClasses())
        return false;
    // A second call finds the class and registers nothing. The final lookup, not the registration
    // call, decides the result.
    if (!brand->FindDesc(droSFX_LIGHTNINGS_CLASS))
        BrandRegisterKindClass(brand, droSFX_LIGHTNINGS_CLASS, "entity", &BrandCreateDesc<droSFX_LIGHTNINGS_DESC>,
                               &BrandCopyDesc<droSFX_LIGHTNINGS_DESC>, &iaCreateActorObject<droSFX_LIGHTNINGS>,
                               droSFX_LIGHTNINGS::s_classMask, &entity::ClassMask());
    return brand->FindDesc(droSFX_LIGHTNINGS_CLASS) != nullptr;
}
