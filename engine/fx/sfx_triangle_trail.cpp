// The triangle trail: its description, the pairs it records, their ageing
// and colour, and the ribbon built from them.
#include "engine/fx/sfx_triangle_trail.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/vid_imm_draw.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/ps/ps_section.h"

namespace {

// Divisors and lengths at or below this count as zero, so the divisions by a life, a fade distance
// or a squared radius never meet a vanishing denominator.
constexpr float kTriTrailTiny = 1e-6f;

// The live triangle trails, for the trail pass (under the streamer lock).
std::vector<sfx_triangle_trail*>& TriTrailLive()
{
    // Allocated once and never freed, so a trail destroyed during static teardown still finds a
    // list to remove itself from.
    static std::vector<sfx_triangle_trail*>* live = new std::vector<sfx_triangle_trail*>();
    return *live;
}

// Row 3 of the world matrix holds the translation, so this is the object's origin in world space.
m3dV TriTrailPosition(const m3dOBJECT* object)
{
    const m3dMATR& world = object->GetWorld();
    return m3dV{world.m[3][0], world.m[3][1], world.m[3][2]};
}

// Takes red, green, blue, alpha and packs alpha into the top byte, then red, green and blue.
// Channel bytes of 255, 128, 0 with alpha 64 give 0x40FF8000.
uint32_t TriTrailPack(const float c[4])
{
    return m3dCOLOR::ChannelByte(c[3]) << 24 | m3dCOLOR::ChannelByte(c[0]) << 16 | m3dCOLOR::ChannelByte(c[1]) << 8 |
           m3dCOLOR::ChannelByte(c[2]);
}

// Null comes back only for a null object. Otherwise a failed search falls back to the object
// itself, so a misspelt name still leaves something to sample.
m3dOBJECT* TriTrailBind(m3dOBJECT* object, const dsSTRING& name)
{
    if (!object || name.IsEmpty())
        return object;
    m3dOBJECT* found = m3dOBJECT::FindByPrefix(object, name.CStr(), int32_t(name.Length()));
    return found ? found : object;
}

}   // namespace

// --- the description -------------------------------------------------------------

sfxEFFECT* sfxTRIANGLE_TRAIL_DESC::CreateEffect(dsSTRID name) { return new sfx_triangle_trail(this, name); }

// Only a source of this same kind carries the point life and the two object names. From another
// kind just the trail's keys are taken, and those three fields keep their values.
void sfxTRIANGLE_TRAIL_DESC::AssignKeys(const sfxDESC& from)
{
    if (const auto* same = dynamic_cast<const sfxTRIANGLE_TRAIL_DESC*>(&from))
        *this = *same;
    else
        sfxTRAIL_DESC::AssignKeys(from);
}

void sfxTRIANGLE_TRAIL_DESC::Load(const psSECTION& section)
{
    // The rate is turned back into seconds to serve as the default for "timeLifeSeg", so a section
    // without the key keeps the current life. A rate of 0.25 reads back as 4 seconds and becomes
    // 0.25 again; a rate of 0 stays 0.
    const float life = pointLifeRate > kTriTrailTiny ? 1.0f / pointLifeRate : 0.0f;
    sfxTRAIL_DESC::Load(section);
    shape = sfxSHAPE_TRIANGLE;
    // No metre mode: the tail fade is a fraction of the length.
    distTranspMaxInMeters = false;
    // This and the two settings above follow the base Load, so they override whatever it read, and
    // they come before the null check, so they hold for a null section too.
    distTranspMax = std::clamp(distTranspMax, 0.0f, 1.0f);
    if (section.IsNull())
        return;
    // A life of 0 (or below) is kept as a rate of 0, which Age reads as
    // "gone at once", rather than as an infinite reciprocal.
    const float read = section.GetFloatDef("timeLifeSeg", life);
    pointLifeRate = read > kTriTrailTiny ? 1.0f / read : 0.0f;
    nameObj1 = section.GetStringDef("nameObj1", nameObj1);
    nameObj2 = section.GetStringDef("nameObj2", nameObj2);
}

dsCLASS_MASK& sfxTRIANGLE_TRAIL_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

bool sfxRegisterTriangleTrail()
{
    // The trail must register first; if that fails, the short circuit leaves this kind
    // unregistered and the result is false.
    return sfxRegisterTrail() && sfxRegisterKind<sfxTRIANGLE_TRAIL_DESC>("sfx_triangle_trail", "sfx_streamer",
                                                                         &sfxSTREAMER_DESC::ClassMask());
}

// --- the effect ------------------------------------------------------------------

sfx_triangle_trail::sfx_triangle_trail(sfxTRIANGLE_TRAIL_DESC* desc, dsSTRID name) : sfxEFFECT(desc, name), m_desc(desc)
{
    // One generator per thread, so drawing a number needs no lock. The random start keeps trails
    // made together from scrolling their textures in step.
    static thread_local m3dRAND random{0x5454};
    m_scroll = random.NextFloat();
    // Written as a negated range test so that a NaN, which fails every comparison, is also
    // replaced by 0.
    if (!(m_scroll >= 0.0f && m_scroll < 1.0f))
        m_scroll = 0.0f;
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    TriTrailLive().push_back(this);
}

sfx_triangle_trail::~sfx_triangle_trail()
{
    // The trail pass holds this lock while it walks the list, so removal waits until no pass can
    // be using this trail's entry.
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    std::vector<sfx_triangle_trail*>& live = TriTrailLive();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void sfx_triangle_trail::OnAttach(entENTITY* owner, m3dOBJECT* root)
{
    sfxEFFECT::OnAttach(owner, root);
    if (m_desc && !m_desc->acquired)
        m_desc->AcquireResources();
    Init(GetNode() ? GetNode() : root);
}

// Keeps plain pointers that it does not own. If both names resolve to the same object, each pair's
// points coincide and the ribbon has no breadth.
void sfx_triangle_trail::Init(m3dOBJECT* object)
{
    m_object1 = TriTrailBind(object, m_desc ? m_desc->nameObj1 : dsSTRING());
    m_object2 = TriTrailBind(object, m_desc ? m_desc->nameObj2 : dsSTRING());
}

bool sfx_triangle_trail::IsEmpty() const
{
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    return m_points.IsEmpty();
}

void sfx_triangle_trail::Hide(int32_t view)
{
    (void)view;
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    // With no points left, the next two samples skip the distance test and the ribbon's length
    // starts again from 0.
    m_points.Clear();
}

int32_t sfx_triangle_trail::PointCount() const
{
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    return m_points.Count();
}

// Returns a copy, so the caller may use it after the lock is released. An index out of range gives
// a default point with length 0, width 1 and age 0.
sfxTRIANGLE_POINT sfx_triangle_trail::Point(int32_t i) const
{
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    return i >= 0 && i < m_points.Count() ? m_points.At(i) : sfxTRIANGLE_POINT();
}

void sfx_triangle_trail::Sample()
{
    // A stopped or suspended effect records nothing more, but Age does not test this, so the
    // existing ribbon still dies away.
    if (!IsRunning() || (flags & sfxFLAG_SUSPENDED) || !m_object1 || !m_object2 || !m_desc)
        return;
    const m3dV p1 = TriTrailPosition(m_object1);
    const m3dV p2 = TriTrailPosition(m_object2);
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    const int32_t count = m_points.Count();
    // The distance is measured to the newest recorded pair, which Age may have drifted since. The
    // strict comparison makes a maxSegLength of 0 record every time. With 0.5, moves of 0.6 and
    // 0.1 still record a pair, because both must fall short to skip it.
    if (count >= 4) {
        const sfxTRIANGLE_POINT& first = m_points.At(count - 2);
        const sfxTRIANGLE_POINT& second = m_points.At(count - 1);
        if ((p1 - first.position).Length() < m_desc->maxSegLength &&
            (p2 - second.position).Length() < m_desc->maxSegLength)
            return;
    }
    // The length accumulates along the pairs' midpoints: a previous length of 2 and a midpoint
    // move of 0.5 give 2.5. It is not rebased when old pairs drop off, so texture coordinates on
    // the surviving points do not jump.
    float length = 0.0f;
    if (count >= 2) {
        const sfxTRIANGLE_POINT& first = m_points.At(count - 2);
        const sfxTRIANGLE_POINT& second = m_points.At(count - 1);
        const m3dV before = (first.position + second.position) * 0.5f;
        length = first.length + ((p1 + p2) * 0.5f - before).Length();
    }
    // Both points go in with the same length and age, first object then second. Sample, Age and
    // BuildTriangles all rely on this pairing and order.
    sfxTRIANGLE_POINT point;
    point.length = length;
    point.position = p1;
    m_points.Append(point);
    point.position = p2;
    m_points.Append(point);
}

void sfx_triangle_trail::Age(float dt)
{
    if (!m_desc)
        return;
    const sfxTRIANGLE_TRAIL_DESC& desc = *m_desc;
    m_scroll += desc.speedTex * dt;
    // Only the fraction is kept, with its sign (1.3 becomes 0.3, -1.2 becomes -0.2), so the offset
    // does not lose precision as it grows. An infinite value turns into NaN here, and the next
    // test resets it.
    m_scroll -= std::trunc(m_scroll);
    if (!std::isfinite(m_scroll))
        m_scroll = 0.0f;
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    for (int32_t i = 0; i < m_points.Count(); ++i) {
        sfxTRIANGLE_POINT& p = m_points.At(i);
        // Age is a fraction of the life, capped at 1: a rate of 0.5 and a step of 0.1 seconds add
        // 0.05. A rate of 0 jumps straight to 1.
        p.age = desc.pointLifeRate > 0.0f ? std::min(1.0f, p.age + dt * desc.pointLifeRate) : 1.0f;
        p.position = p.position + desc.speed * dt;
        p.width = desc.width.Get() ? desc.width.Get()->Evaluate(p.age) : 1.0f;
    }
    // Points are appended at the back and age at one rate, so the front is always the oldest and
    // the loop can stop at the first live one. The last pair is cleared as a whole.
    while (!m_points.IsEmpty() && m_points.At(0).age > sfxTRAIL_DEAD_AGE) {
        if (m_points.Count() == 2) {
            m_points.Clear();
            break;
        }
        m_points.DropFirst();
    }
}

void sfx_triangle_trail::PointColour(int32_t i, const m3dV& camera, float out[4]) const
{
    // Opaque white is the answer for a bad index or a missing description, and the starting colour
    // when there is no curve.
    out[0] = out[1] = out[2] = out[3] = 255.0f;
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    if (!m_desc || i < 0 || i >= m_points.Count())
        return;
    const sfxTRIANGLE_TRAIL_DESC& desc = *m_desc;
    const sfxTRIANGLE_POINT& p = m_points.At(i);
    if (desc.color.Get())
        desc.color.Get()->Evaluate(p.age, out);
    // Fades use distances from the ribbon's two ends, since the lengths do not start at 0. With
    // ends at 2 and 12 and distTranspMax 0.25, the tail fade spans 2.5, so a point at 3 keeps 0.4.
    // Where head and tail fades overlap they multiply.
    const float s0 = m_points.At(0).length;
    const float s1 = m_points.Last().length;
    const float back = (s1 - s0) * desc.distTranspMax;
    float fade = 1.0f;
    if (desc.distTranspFront > kTriTrailTiny && s1 - p.length < desc.distTranspFront)
        fade *= std::clamp((s1 - p.length) / desc.distTranspFront, 0.0f, 1.0f);
    if (back >= kTriTrailTiny && p.length < s0 + back)
        fade *= std::clamp((p.length - s0) / back, 0.0f, 1.0f);
    if (desc.IsAdditive())
        out[0] *= fade, out[1] *= fade, out[2] *= fade;
    else
        out[3] *= fade;
    // Compares squared distance with squared radius, which avoids a root and makes the falloff
    // quadratic: at half the radius a quarter of the colour is left. Alpha is untouched.
    if (desc.degradationRadius2 > kTriTrailTiny) {
        const m3dV d = p.position - camera;
        const float closeness = std::clamp((d.x * d.x + d.y * d.y + d.z * d.z) / desc.degradationRadius2, 0.0f, 1.0f);
        out[0] *= closeness, out[1] *= closeness, out[2] *= closeness;
    }
}

float sfx_triangle_trail::PointTexLength(int32_t i) const
{
    const float texScale = m_desc ? m_desc->texScale : 0.0f;
    return Point(i).length * texScale + m_scroll;
}

bool sfx_triangle_trail::BuildTriangles(const m3dV& camera, sfxSTREAMER_BATCH& batch) const
{
    // PointColour and PointTexLength take this lock again for each point, which works only because
    // the mutex is recursive.
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    const int32_t count = m_points.Count() & ~1;
    if (count < 4)
        return false;
    const int32_t triangles = count - 2;
    // All limits are checked before anything is written, so a false return leaves the batch as it
    // was. Indices are 16 bits wide, so the highest usable vertex is 65535.
    if (batch.vertexCount + count > batch.vertexCapacity || batch.triangleCount + triangles > batch.triangleCapacity ||
        batch.vertexCount + count > 65536)
        return false;
    const int32_t base = batch.vertexCount;
    for (int32_t i = 0; i < count; ++i) {
        const sfxTRIANGLE_POINT& p = m_points.At(i);
        float c[4];
        PointColour(i, camera, c);
        sfxSTREAMER_VERTEX& v = batch.vertices[base + i];
        v.x = p.position.x, v.y = p.position.y, v.z = p.position.z;
        v.colour = TriTrailPack(c);
        v.v = float(i & 1);
        v.u = PointTexLength(i);
    }
    uint16_t* at = batch.indices + size_t(batch.triangleCount) * 3;
    // Each step joins two neighbouring pairs with two triangles of the same winding: from base 0
    // they are 0, 1, 2 and 2, 1, 3. Six points give two steps and four triangles, matching count -
    // 2.
    for (int32_t k = 0; 2 * k + 3 < count; ++k) {
        const int32_t a = base + 2 * k;
        const uint16_t strip[6] = {uint16_t(a),     uint16_t(a + 1), uint16_t(a + 2),
                                   uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 3)};
        std::copy(strip, strip + 6, at);
        at += 6;
    }
    batch.vertexCount += count;
    batch.triangleCount += triangles;
    return true;
}

void sfx_triangle_trail::Draw(void* passContext, void* argument, float timeStep)
{
    (void)argument;
    const auto* pass = static_cast<const sfxSTREAMER_PASS*>(passContext);
    if (!pass || !m_desc)
        return;
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    const int32_t frame = gsFRAME_STATE::GetFrameCounter();
    // Remembering the frame keeps several cameras from ageing the points more than once. A hidden
    // trail still ages and samples; only the drawing is skipped.
    const bool first = frame != m_agedFrame;
    if (first) {
        m_agedFrame = frame;
        Age(timeStep);
    }
    if (pass->driver && pass->camera && !(flags & sfxFLAG_HIDDEN) && m_desc->materialKind != sfxMATERIAL_NONE) {
        // Built straight where the device draws it.
        const vidREND_DRIVER::SCRATCH scratch =
            pass->driver->BeginScratchDraw(vidFORMAT_COLOURED, vidFORMAT_COLOURED_VARIANT);
        sfxSTREAMER_BATCH batch;
        batch.vertices = reinterpret_cast<sfxSTREAMER_VERTEX*>(scratch.vertices);
        batch.indices = scratch.indices;
        batch.vertexCapacity = scratch.vertexBytes / int32_t(sizeof(sfxSTREAMER_VERTEX));
        // A triangle takes three 16-bit indices, hence 6 bytes.
        batch.triangleCapacity = scratch.indexBytes / 6;
        const bool built = batch.vertices && batch.indices && BuildTriangles(pass->camera->GetPosition(), batch);
        // Reached even when nothing was built, with zero counts, so every scratch draw begun above
        // is also ended.
        sfxEndStreamerBatch(*pass->driver, *m_desc, built ? batch.vertexCount : 0, built ? batch.triangleCount : 0,
                            vidMakeTag("SFXT"), true);
    }
    // Sampling follows the drawing, so a new pair first shows on a later frame, after an Age step.
    // With a life of 0 that step removes it before it is ever drawn.
    if (first)
        Sample();
}

int32_t sfxTriangleTrailRender(const sfxSTREAMER_PASS& pass, float timeStep)
{
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    int32_t drawn = 0;
    // By index, with no copy of the list: a draw makes or ends no trail,
    // and a trail made under it (the list growing and moving) leaves every
    // index good.
    const std::vector<sfx_triangle_trail*>& live = TriTrailLive();
    for (size_t i = 0; i < live.size(); ++i) {
        sfx_triangle_trail* trail = live[i];
        const sfxTRIANGLE_TRAIL_DESC* desc = trail->TriangleDesc();
        if (!desc || desc->isDistortion != pass.distortion)
            continue;
        // The cast only satisfies Draw's untyped parameter; Draw reads the pass as const.
        trail->Draw(const_cast<sfxSTREAMER_PASS*>(&pass), nullptr, timeStep);
        ++drawn;
    }
    return drawn;
}
