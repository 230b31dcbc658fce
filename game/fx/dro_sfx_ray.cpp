/*
 * Turns an entity into a noisy curved beam by sampling a strand of points for each streamer effect
 * it owns and copying them into that streamer. Update drives this: BuildStrands calls
 * GeneratePoints once a streamer, which walks the curve with StepFrom and places each point with
 * PointOnBeam. SetTarget, MoveTip and SetTipPosition change where the tip is placed, and its world
 * position is read through TipPoint, which also remembers it for when the placement can no longer
 * be read. m_points is a single shared buffer, so after BuildStrands it holds the last strand
 * only.
 */
#include "game/fx/dro_sfx_ray.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_script.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_base.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_noise.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_section.h"
#include "game/fx/dro_fx_path_lock.h"
#include "game/fx/dro_fx_registration.h"

dsCLASS_MASK droSFX_RAY::s_classMask;

namespace {

// The least curve-parameter step: a beam has at most about 4,097 points.
constexpr float kLeastStep = 1.0f / 4096.0f;
// Keeps the division by the length in StepFrom finite. At this length the default minStepLength
// gives a first step of 0.2 / 0.01 = 20, so the beam is just two points.
constexpr float kShortestBeam = 0.01f;
constexpr float kLongestBeam = 10000.0f;
constexpr int32_t kReservedPoints = 64;

// The start, its direction and the tip of one strand.
struct BEAM {
    m3dV start;
    m3dV direction;
    m3dV tip;
    float length;
};

m3dV Position(const m3dMATR& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

// The point at curve parameter t of a strand whose noise reads `noiseTime`.
m3dV PointOnBeam(const droSFX_RAY_DESC& keys, const BEAM& beam, float noiseTime, float t)
{
    const m3dV p0 = beam.start;
    const m3dV p1 = beam.start + beam.direction * (keys.p2Dist * beam.length);
    const m3dV p2 = beam.tip - beam.direction * (keys.p3Dist * beam.length);
    const m3dV p3 = beam.tip;
    const float u = 1.0f - t;
    // The Bernstein form of a cubic Bezier. With the default keys and a length of 10, p1 lies 2
    // units ahead of the start and p2 lies 0.5 units before the tip, both measured along the start
    // direction.
    const m3dV base = p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) + p3 * (t * t * t);
    // The taper is 0 at t = 0 and t = 1, 0.5 at t = 0.25 and 1 at the middle. The early return
    // keeps both ends exactly on the curve.
    const float taper = 1.0f - 2.0f * std::fabs(t - 0.5f);
    if (taper <= 0.001f)
        return base;
    // The derivative of the curve with its weights multiplied out. Only its direction matters, and
    // where it vanishes the start direction stands in.
    m3dV tangent = p0 * (-3.0f * u * u) + p1 * (3.0f - 12.0f * t + 9.0f * t * t) + p2 * (6.0f * t - 9.0f * t * t) +
                   p3 * (3.0f * t * t);
    if (!tangent.Normalize())
        tangent = beam.direction;
    const m3dNOISE_GRAD* noise = m3dGlobalNoise();
    if (!noise)
        return base;
    // Subtracting the time term makes the pattern travel from start to tip: with the default speed
    // 3 and frequency 1.5, s drops by 4.5 each second. The two reads below follow different lines
    // through the noise, so the two sideways offsets differ.
    const float s = (beam.length * t - keys.noiseSpeed * noiseTime) * keys.noiseFreq;
    const float n1 = noise->Evaluate(m3dV{s, 0.0f, 0.0f});
    const float n2 = noise->Evaluate(m3dV{1.0f, s, 0.0f});
    // By default a beam of length 10 sways by a factor of 0.1, and the cap of 0.7 takes over from
    // length 70.
    const float amplitude = std::min(keys.noiseAmpMax, keys.noiseAmplMaxFromLen * beam.length);
    // A tangent along the Y axis makes this product vanish, so the X axis is used then. The test
    // must come before Normalize, while the length still tells the two cases apart. Both x and y
    // are perpendicular to the tangent, so noise moves points across the beam and not along it.
    m3dV x = m3dV::Cross(tangent, m3dV{0.0f, 1.0f, 0.0f});
    if (x.LengthSq() < 1e-6f)
        x = m3dV::Cross(tangent, m3dV{1.0f, 0.0f, 0.0f});
    m3dV y = m3dV::Cross(tangent, x);
    x.Normalize();
    y.Normalize();
    return base + x * (taper * n1 * amplitude) + y * (taper * n2 * amplitude);
}

// The step from curve parameter t: small at the ends, large in the middle.
float StepFrom(const droSFX_RAY_DESC& keys, float length, float t)
{
    const float middle = 1.0f - 2.0f * std::fabs(t - 0.5f);
    const float atEnds = keys.minStepLength / length;
    // With the default keys and a length of 10, atEnds is 0.02, and at t = 0.25 the step is 0.02 +
    // 0.13 * 0.5 = 0.085. Exactly in the middle neither branch runs and maxStepPercent stands.
    float step = keys.maxStepPercent;
    if (middle <= 0.0f)
        step = atEnds;
    else if (middle < 1.0f)
        step = atEnds + (keys.maxStepPercent - atEnds) * middle;
    // Written so that a NaN step also fails the test and becomes the least step; the loop in
    // GeneratePoints relies on every step being positive.
    return step >= kLeastStep ? step : kLeastStep;
}

// The kinds whose stored matrix MoveTip can shift; a tip of another kind, or one not yet placed,
// is left alone by it.
bool IsMatrixKind(gsOBJ_PATH::KIND kind)
{
    return kind == gsOBJ_PATH::KIND_POSITION || kind == gsOBJ_PATH::KIND_MATRIX ||
           kind == gsOBJ_PATH::KIND_INSTANCE_OFFSET || kind == gsOBJ_PATH::KIND_NODE_OFFSET;
}

}   // namespace

// --- droSFX_RAY_DESC -------------------------------------------------------------------

droSFX_RAY_DESC::droSFX_RAY_DESC() { SetPriority(droSFX_RAY_PRIORITY); }

bool droSFX_RAY_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    SetPriority(droSFX_RAY_PRIORITY);
    // A class without a "ray" section is still valid and keeps the values its fields already hold.
    const psSECTION ray = section.GetSectionDef("ray");
    if (ray.IsNull())
        return true;
    ray.GetFloat("timeDeath", timeDeath);
    ray.GetFloat("dstNormPow", dstNormPow);
    ray.GetFloat("minStepLength", minStepLength);
    ray.GetFloat("maxStepPercent", maxStepPercent);
    ray.GetFloat("p2Dist", p2Dist);
    ray.GetFloat("p3Dist", p3Dist);
    ray.GetFloat("noiseSpeed", noiseSpeed);
    ray.GetFloat("noiseFreq", noiseFreq);
    ray.GetFloat("noiseAmpMax", noiseAmpMax);
    ray.GetFloat("noiseAmplMaxFromLen", noiseAmplMaxFromLen);
    ray.GetFloat("timeOffset", timeOffset);
    entTipName = ray.GetStringDef("entTipName", entTipName);
    return true;
}

// --- droSFX_RAY ------------------------------------------------------------------------

droSFX_RAY::droSFX_RAY() : noiseTime(m3dGlobalRand().NextFloatMax(10.0f)) { m_points.Reserve(kReservedPoints); }

// Falls back to a shared set of default keys when the description is missing or of another class,
// so callers need no null check.
const droSFX_RAY_DESC& droSFX_RAY::Keys() const
{
    static const droSFX_RAY_DESC defaults;
    const auto* keys = dynamic_cast<const droSFX_RAY_DESC*>(GetDesc());
    return keys ? *keys : defaults;
}

void droSFX_RAY::Update()
{
    entENTITY::Update();
    // The strands are built before the clocks advance, so the first frame shows the noise at its
    // random starting time.
    BuildStrands();
    const float dt = gsFRAME_STATE::GetFrameTime();
    noiseTime += dt;
    lifeTime += dt;
}

void droSFX_RAY::Term()
{
    entENTITY::Term();
    if (entENTITY* tip = m_tipEntity.Get())
        iaMANAGER::Get().QueueMessage(tip, iaMSG_TERM, this);
    // Clearing the reference keeps a second Term from queueing the message again.
    m_tipEntity.Set(nullptr);
}

m3dV droSFX_RAY::TipPoint() const
{
    m3dV point;
    // When the placement is unset or cannot give a position, the cached point is returned
    // unchanged; before the tip is first placed that is the origin.
    if (m_tip.GetKind() != gsOBJ_PATH::KIND_NONE && m_tip.GetPosition(point))
        m_lastTip = point;
    return m_lastTip;
}

void droSFX_RAY::SetTarget(propBASE* source, const entHIT_INFO& hit, m3dOBJECT* node)
{
    // A dead entity is treated as no entity, which also leaves the instance null and sends the tip
    // down the fixed branch below.
    entENTITY* entity = hit.IsValid() && !hit.IsEntityDead() ? hit.GetEntity() : nullptr;
    objINSTANCE* instance = entity ? hit.GetInstance() : nullptr;
    if (instance && !node)
        node = hit.GetObject();
    const m3dV point = *hit.GetPoint();
    m3dMATR at;
    at.SetTranslation(point.x, point.y, point.z);
    m3dMATR world;
    m3dMATR inverse;
    // The offset is the hit placement times the inverse of the node's matrix, so multiplying by
    // the node's current matrix gives the world placement. For an unrotated node at (10, 0, 0) and
    // a hit at (12, 0, 0) the offset is (2, 0, 0); once the node is at (15, 0, 0) the tip is at
    // (17, 0, 0). A matrix that cannot be inverted leaves the tip fixed in the world.
    if (instance && node && node->GetWorldMatrix(instance, &world) && world.Invert(inverse)) {
        m3dMATR offset;
        m3dMATR::Mul(at, inverse, offset);
        m_tip.SetNodeOffset(instance, offset, node);
    } else {
        m_tip.SetMatrix(at);
    }
    m_lastTip = point;

    const dsSTRING& tipClass = Keys().entTipName;
    // A hit without a live instance skips this block, so an earlier tip entity stays as it is.
    if (!tipClass.IsEmpty() && instance) {
        // One tip entity a ray: the one before goes.
        if (entENTITY* old = m_tipEntity.Get())
            iaMANAGER::Get().QueueMessage(old, iaMSG_TERM, this);
        entINST_PARAMS params;
        params.matrix = at;
        entENTITY* tip = entCreateEntity(objGetScene(), tipClass.CStr(), nullptr, &params, 0);
        m_tipEntity.Set(tip);
        if (tip) {
            tip->GetFollowLink().FollowEntity(entity, node, true);
            // Scaled as its script class says.
            const m3dBOX box = instance->GetBox();
            // The scale is the box diagonal: a box of 3 by 4 by 12 gives 13.
            entCallScript(*tip, entMEMBER_SET_SCALE, nullptr, (box.max - box.min).Length());
        }
    }
    m_source.Set(source);
}

void droSFX_RAY::MoveTip(const m3dV& offset)
{
    // A tip on an entity that is gone stays where it was last seen.
    const m3dV last = TipPoint();
    // Turned into a plain world position first, so that the shift below applies to that point and
    // not to an offset from something gone. The kind is read after this for the same reason.
    if (m_tip.GetInstance() && !m_tip.IsInstanceAlive())
        m_tip.SetPosition(last);
    const gsOBJ_PATH::KIND kind = m_tip.GetKind();
    if (!IsMatrixKind(kind))
        return;
    m3dMATR shift;
    shift.SetTranslation(offset.x, offset.y, offset.z);
    m3dMATR moved;
    // With the shift in front, the offset is turned by the stored matrix's rotation before it is
    // added. For a tip set on a node, that rotation carries a world offset into the node's frame
    // as it stood when the tip was set.
    m3dMATR::Mul(shift, m_tip.GetStoredMatrix(), moved);
    // Each kind goes back through its own setter, so a tip attached to a node or instance stays
    // attached. The default case can only be the node offset, as IsMatrixKind has let no other
    // kind through.
    switch (kind) {
    case gsOBJ_PATH::KIND_POSITION: m_tip.SetPosition(Position(moved)); break;
    case gsOBJ_PATH::KIND_MATRIX: m_tip.SetMatrix(moved); break;
    case gsOBJ_PATH::KIND_INSTANCE_OFFSET: m_tip.SetObjectOffset(m_tip.GetInstance(), moved); break;
    default: m_tip.SetNodeOffset(m_tip.GetInstance(), moved, m_tip.GetNode()); break;
    }
    // Called for its side effect: m_lastTip takes the moved place, in case the entity goes before
    // the next read.
    TipPoint();
}

void droSFX_RAY::SetTipPosition(const m3dV& point)
{
    // This drops any attachment to a node; the source and the tip entity are untouched.
    m_tip.SetPosition(point);
    m_lastTip = point;
}

m3dV droSFX_RAY::GetTargetPoint() const { return TipPoint(); }

m3dOBJECT* droSFX_RAY::GetTargetNode() const
{
    return m_tip.GetKind() == gsOBJ_PATH::KIND_NODE_OFFSET && m_tip.IsNodeAlive() ? m_tip.GetNode() : nullptr;
}

void droSFX_RAY::GeneratePoints()
{
    m_points.Clear();
    BEAM beam;
    beam.tip = TipPoint();
    beam.direction = m3dV{0.0f, 0.0f, 1.0f};
    const auto* source = dynamic_cast<const droRAY_SOURCE*>(m_source.Get());
    if (source) {
        source->GetRayStart(beam.start, beam.direction);
    } else {
        m3dMATR matrix;
        matrix.SetIdentity();
        if (objINSTANCE* instance = GetInstance())
            instance->GetMatrix(matrix);
        beam.start = Position(matrix);
    }
    const m3dV unset{0.0f, 0.0f, 1.0f};
    // The direction (0, 0, 1) stands for none given: anything within about 1.7e-6 of it is
    // replaced by the line from start to tip. If those two coincide, Normalize fails and (0, 0, 1)
    // stays.
    if ((beam.direction - unset).LengthSq() <= 3e-12f) {
        m3dV along = beam.tip - beam.start;
        if (along.Normalize())
            beam.direction = along;
    }
    beam.length = std::clamp((beam.start - beam.tip).Length(), kShortestBeam, kLongestBeam);
    // The negated test is also true for NaN, so the length is a usable number from here on.
    if (!(beam.length >= kShortestBeam))
        beam.length = kShortestBeam;

    const droSFX_RAY_DESC& keys = Keys();
    float t = 0.0f;
    m_points.Push(droRAY_POINT{PointOnBeam(keys, beam, noiseTime, t), t});
    // The first point is pushed before the loop and the loop runs at least once, so there are
    // always two points or more. With the default keys and length 10 the parameters begin 0, 0.02,
    // 0.0452.
    while (t < 1.0f) {
        t += StepFrom(keys, beam.length, t);
        // The last parameter may pass 1; its point is the tip all the same.
        m_points.Push(droRAY_POINT{PointOnBeam(keys, beam, noiseTime, std::min(t, 1.0f)), t});
    }
}

void droSFX_RAY::BuildStrands()
{
    const auto* effects = dynamic_cast<const sfxENTITY_EFFECTS*>(GetEffects());
    if (!effects)
        return;
    // The strands are path point lists: rebuilt under the effect path lock.
    std::lock_guard<std::recursive_mutex> hold(droEffectPathLock());
    // Strands differ only in noiseTime: starting from 4.0 with the default offset of 1.5, three
    // streamers read 4.0, 5.5 and 7.0. Restoring the value afterwards keeps these offsets from
    // adding up frame after frame. Effects that are not streamers use up no offset.
    const float kept = noiseTime;
    for (int32_t i = 0; i < effects->Count(); ++i) {
        auto* strand = dynamic_cast<sfx_static_streamer*>(effects->At(i));
        if (!strand)
            continue;
        GeneratePoints();
        noiseTime += Keys().timeOffset;
        float length = 0.0f;
        // The length is the sum of the straight pieces between points, noise included, so it is
        // usually more than the distance from start to tip.
        for (int32_t k = 1; k < m_points.Count(); ++k)
            length += (m_points[k].position - m_points[k - 1].position).Length();
        strand->ChangePoints([this](dsVECTOR<sfxSTREAMER_POINT>& points) {
            points.Resize(m_points.Count());
            for (int32_t k = 0; k < m_points.Count(); ++k)
                points[k] = sfxSTREAMER_POINT{m_points[k].position, m_points[k].t};
        });
        strand->SetLength(length);
    }
    noiseTime = kept;
}

bool droRegisterSfxRay()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return true;
    // The "entity" class named as the parent below has to be registered first.
    if (!entRegisterEntityClasses())
        return false;
    if (!brand->FindDesc(droSFX_RAY_CLASS))
        BrandRegisterKindClass(brand, droSFX_RAY_CLASS, "entity", &BrandCreateDesc<droSFX_RAY_DESC>,
                               &BrandCopyDesc<droSFX_RAY_DESC>, &iaCreateActorObject<droSFX_RAY>,
                               droSFX_RAY::s_classMask, &entity::ClassMask());
    // Looking the class up again turns a failed registration into false, while a repeated call
    // finds it present and succeeds.
    return brand->FindDesc(droSFX_RAY_CLASS) != nullptr;
}
