/*
 * Holds the descriptions of streamer effects, the live static streamers and the calls that draw
 * them. A description is filled by AssignKeys and Load, then AcquireResources finds its texture
 * and material; CreateEffect makes a streamer that enters a shared live list until it is
 * destroyed. sfxDrawStreamers walks that list under sfxEffectsLock, whereas the point accessors of
 * a single streamer use its own m_lock. Points are set one by one, and Commit then works out the
 * length and each point's fraction along it.
 */
#include "engine/fx/sfx_static_streamer.h"

#include <cstring>
#include <strings.h>

#include "engine/actor/ent_entity.h"
#include "engine/fx/sfx_pointer.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_mtl_lib.h"

namespace {

// At or below this total length Commit treats the points as coincident and does not divide by the
// length.
constexpr float kNoLength = 0.000001f;

// The position in this table is the shape number that sfxFindShape returns, "cylinder" being 4, so
// the order must match the shape constants.
constexpr const char* kShapeNames[sfxSHAPE_COUNT] = {"cross", "star", "bb", "parts", "cylinder", "triangle"};

// Whether the keys' times never go back.
bool KeysInOrder(const m3dSPL& curve)
{
    // Equal neighbouring times pass: 0, 1, 1, 2 is accepted, while 0, 2, 1 is refused.
    for (int i = 1; i < curve.GetKeyCount(); ++i)
        if (curve.GetKeyTime(i) < curve.GetKeyTime(i - 1))
            return false;
    return true;
}

// Reads the curve of the key into the holder; a curve whose keys go back
// in time is refused with a line naming the description, and the holder
// keeps what it had.
template <class T>
void ReadCurve(const psSECTION& section, const char* key, dsREF_COUNT_PTR<T>& holder, const dsSTRING& descName,
               bool (psSECTION::*read)(const char*, dsREF_COUNT_PTR<T>&, int) const)
{
    // The curve is read into a temporary pointer, so a failed read or a refused curve cannot
    // disturb the holder.
    dsREF_COUNT_PTR<T> read_;
    if (!(section.*read)(key, read_, 0))
        return;
    if (!KeysInOrder(*read_.Get())) {
        osErrorOutput("sfx: %s: \"%s\" keys out of time order; the inherited curve is kept", descName.CStr(), key);
        return;
    }
    // Only the pointer is replaced; the former curve is not written to, so another description
    // that holds it is unaffected.
    holder = read_;
}

}   // namespace

// Guards the list of live streamers and the drawing. It is recursive so that a thread already
// holding it can still create or destroy a streamer, both of which take it again.
std::recursive_mutex& sfxEffectsLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// The index is the blend number stored in the description, "add" being 3, so inserting or moving a
// name changes what existing numbers mean.
const char* const sfxBLEND_NAMES[sfxBLEND_COUNT] = {
    "decal",    "dis_clr", "blend",   "add",         "add_no_a",  "mult",  "mul2x",
    "mulalpha", "muladd",  "addsmth", "blend_const", "blend_add", "black", "invalid",
};

// Case is ignored, so "ADD" also gives 3; a null or unknown name gives -1.
int32_t sfxFindBlend(const char* name)
{
    for (int32_t i = 0; name && i < sfxBLEND_COUNT; ++i)
        if (strcasecmp(name, sfxBLEND_NAMES[i]) == 0)
            return i;
    return -1;
}

// Unlike the blend lookup this one is case-sensitive: "star" gives 1, "Star" gives -1.
int32_t sfxFindShape(const char* text)
{
    for (int32_t i = 0; text && i < sfxSHAPE_COUNT; ++i)
        if (std::strcmp(text, kShapeNames[i]) == 0)
            return i;
    return -1;
}

// The base streamer kind has no effect of its own; derived descriptions override this to make one.
sfxEFFECT* sfxSTREAMER_DESC::CreateEffect(dsSTRID name)
{
    (void)name;
    return nullptr;
}

// A source of this class is copied whole, including its texture, material and acquired flag; for
// another kind just the base class's keys are taken.
void sfxSTREAMER_DESC::AssignKeys(const sfxDESC& from)
{
    if (const auto* same = dynamic_cast<const sfxSTREAMER_DESC*>(&from))
        *this = *same;
    else
        sfxDESC::AssignKeys(from);
}

void sfxSTREAMER_DESC::Load(const psSECTION& section)
{
    sfxDESC::Load(section);
    // A description that does not say it is one is no distortion streamer.
    isDistortion = false;
    if (section.IsNull())
        return;
    loadedFrom = dsSTRING(section.GetName().GetStr());
    // The flag may have been copied from a parent, and the keys read below can call for other
    // resources.
    acquired = false;
    // Kept before the key is read, because nameTex is overwritten on the next line and the
    // comparison needs the old name.
    const dsSTRING inherited = nameTex;
    nameTex = section.GetStringDef("nameTex", nameTex);
    // A texture of the parent's name is not this one's.
    if (!(nameTex == inherited))
        texture.Release();
    isDistortion = section.GetBoolDef("isDistortion", 0) != 0;
    texScale = section.GetFloatDef("texScale", texScale);
    colorIntensity = section.GetFloatDef("colorIntensity", colorIntensity);
    material = section.GetStringDef("material", material);
    // A missing or unknown name gives -1 and keeps the inherited blend; the shape below follows
    // the same rule.
    const int32_t blendIndex = sfxFindBlend(section.GetStringDef("blend", dsSTRING()).CStr());
    if (blendIndex >= 0)
        blend = uint8_t(blendIndex);
    const int32_t shapeValue = sfxFindShape(section.GetStringDef("shape", dsSTRING()).CStr());
    if (shapeValue >= 0)
        shape = shapeValue;
    segSubdivs = section.GetIntDef("segSubdivs", segSubdivs);
}

// Ends in one of three states: texture and material resolved, material resolved without a texture,
// or nothing to draw with. It can run again after ReleaseResources, which leaves the names in
// place.
void sfxSTREAMER_DESC::AcquireResources()
{
    acquired = true;
    if (nameTex.IsEmpty()) {
        texture.Release();
        return;
    }
    // A texture already held, for instance one copied from a parent with the same name, is not
    // looked up again; just the material is resolved.
    if (!texture) {
        txmMANAGER* manager = txmGetManager();
        // A missing manager is handled like a missing texture, so past the test below the manager
        // is known to exist.
        txmTEXTURE* found = manager ? manager->GetTexture(nameTex.CStr(), 0) : nullptr;
        if (!found) {
            osErrorOutput("sfx: %s: \"nameTex\" names no texture \"%s\"; the streamer draws nothing", loadedFrom.CStr(),
                          nameTex.CStr());
            // Clears a material that may have been copied from a parent, which would otherwise
            // outlive the failed lookup.
            materialKind = sfxMATERIAL_NONE;
            materialRecord.Reset();
            return;
        }
        // Effects are acquired after the level's texture step and the
        // renderer binds only loaded textures: the picture loads now. A
        // texture without a picture it can read (one that only names its
        // materials) draws as white.
        if (!manager->RequestLoad(found) || (found->flags & txmFLAG_MISSING)) {
            ResolveMaterial();
            return;
        }
        texture.Assign(found);
    }
    ResolveMaterial();
}

void sfxSTREAMER_DESC::ReleaseResources()
{
    texture.Release();
    materialRecord.Reset();
    materialKind = sfxMATERIAL_NONE;
    acquired = false;
}

void sfxSTREAMER_DESC::OnTextureReloaded(txmTEXTURE* reloaded)
{
    // The null test matters: without it, a null argument would match a description that holds no
    // texture.
    if (reloaded && reloaded == texture.Get())
        ResolveMaterial();
}

void sfxSTREAMER_DESC::ResolveMaterial()
{
    vidMTL_PASS_LIST passes;
    vidMTL_LIB::Get().GetEffectMaterial(nameTex.CStr(), material.CStr(), passes);
    TakeMaterial(passes);
}

// The first pass alone decides. An empty list counts as kind -1, which, like any kind other than
// plain or effect, leaves no material.
void sfxSTREAMER_DESC::TakeMaterial(const vidMTL_PASS_LIST& passes)
{
    const int32_t kind = passes.IsEmpty() ? -1 : passes[0].pass;
    if (kind == sfxMATERIAL_PLAIN || kind == sfxMATERIAL_EFFECT) {
        materialKind = uint8_t(kind);
        materialRecord = passes[0];
    } else {
        materialKind = sfxMATERIAL_NONE;
        materialRecord.Reset();
    }
}

// One mask object exists per class, and registration passes this one on as the parent mask of the
// static streamer.
dsCLASS_MASK& sfxSTREAMER_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

sfxEFFECT* sfxSTATIC_STREAMER_DESC::CreateEffect(dsSTRID name) { return new sfx_static_streamer(this, name); }

// Tries the most derived class first. From a plain streamer description the shared streamer fields
// are copied, and the fields added by this class keep their values.
void sfxSTATIC_STREAMER_DESC::AssignKeys(const sfxDESC& from)
{
    if (const auto* same = dynamic_cast<const sfxSTATIC_STREAMER_DESC*>(&from))
        *this = *same;
    else
        sfxSTREAMER_DESC::AssignKeys(from);
}

void sfxSTATIC_STREAMER_DESC::Load(const psSECTION& section)
{
    // The base must load first: it sets loadedFrom, which ReadCurve prints when it refuses a
    // curve.
    sfxSTREAMER_DESC::Load(section);
    if (section.IsNull())
        return;
    speedTexU = section.GetFloatDef("speedTexU", speedTexU);
    speedTexV = section.GetFloatDef("speedTexV", speedTexV);
    scaleTexU = section.GetFloatDef("scaleTexU", scaleTexU);
    scaleTexV = section.GetFloatDef("scaleTexV", scaleTexV);
    offsetTexU = section.GetFloatDef("offsetTexU", offsetTexU);
    offsetTexV = section.GetFloatDef("offsetTexV", offsetTexV);
    ReadCurve(section, "width", width, loadedFrom, &psSECTION::GetSpline);
    ReadCurve(section, "color", color, loadedFrom, &psSECTION::GetColorSpline);
    transpStart = section.GetFloatDef("transpStart", transpStart);
    transpEnd = section.GetFloatDef("transpEnd", transpEnd);
}

dsCLASS_MASK& sfxSTATIC_STREAMER_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

namespace {

// The live static streamers, under the streamer lock.
dsVECTOR<sfx_static_streamer*>& LiveStreamers()
{
    // Allocated once and never deleted, so a streamer destroyed late in program exit can still
    // take itself off the list.
    static dsVECTOR<sfx_static_streamer*>* live = new dsVECTOR<sfx_static_streamer*>();
    return *live;
}

}   // namespace

// m_streamerDesc is null when the description is of another kind, as the cast then fails.
sfx_static_streamer::sfx_static_streamer(sfxDESC* desc, dsSTRID name)
    : sfxEFFECT(desc, name), m_streamerDesc(dynamic_cast<const sfxSTATIC_STREAMER_DESC*>(desc))
{
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    LiveStreamers().Push(this);
}

sfx_static_streamer::~sfx_static_streamer()
{
    // Drawing holds the same lock for its whole walk, so a streamer cannot leave the list in the
    // middle of it.
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    dsVECTOR<sfx_static_streamer*>& live = LiveStreamers();
    for (int32_t i = 0; i < live.Count(); ++i)
        if (live[i] == this) {
            // The last entry fills the gap, which avoids shifting but changes the order: removing
            // A from A, B, C leaves C, B.
            live[i] = live.Last();
            live.Pop();
            break;
        }
}

void sfxDrawStreamers(const sfxSTREAMER_PASS& pass, float timeStep)
{
    // Held across both calls, so the streamers and the pointers are drawn without the live list
    // changing in between.
    std::lock_guard<std::recursive_mutex> hold(sfxEffectsLock());
    sfx_static_streamer::DrawLive(LiveStreamers(), pass, timeStep);
    sfxDrawPointers(pass, timeStep);
}

bool sfxShowTracer(const entENTITY* owner, const m3dV& from, const m3dV& to, float seconds)
{
    // The cast also covers an effect named "tracer" of another class: it yields null and the
    // caller gets false, as for a missing effect.
    auto* tracer = dynamic_cast<sfx_static_streamer*>(sfxFindByName(owner, "tracer"));
    if (!tracer)
        return false;
    tracer->ShowSegment(from, to, seconds);
    return true;
}

void sfx_static_streamer::Render(int32_t view)
{
    // The range test must precede the shift, since shifting by a negative count is undefined. For
    // view 3 the bit tested here and set below has the value 8.
    if (view < 0 || view >= 16 || ((hiddenInViews >> view) & 1u))
        return;
    Update();
    drawnViews |= 1u << view;
}

void sfx_static_streamer::Update() {}

int32_t sfx_static_streamer::PointCount() const
{
    m_lock.Enter();
    const int32_t count = m_points.Count();
    m_lock.Leave();
    return count;
}

void sfx_static_streamer::Resize(int32_t count)
{
    // A negative count empties the list.
    ChangePoints([count](dsVECTOR<sfxSTREAMER_POINT>& points) { points.Resize(count < 0 ? 0 : count); });
}

void sfx_static_streamer::SetPosition(int32_t i, const m3dV& position)
{
    ChangePoints([&](dsVECTOR<sfxSTREAMER_POINT>& points) {
        // The index is checked inside the callback, against the very vector about to be written;
        // an index out of range changes nothing.
        if (i >= 0 && i < points.Count())
            points[i].position = position;
    });
}

void sfx_static_streamer::SetAlong(int32_t i, float along)
{
    ChangePoints([&](dsVECTOR<sfxSTREAMER_POINT>& points) {
        if (i >= 0 && i < points.Count())
            points[i].along = along;
    });
}

sfxSTREAMER_POINT sfx_static_streamer::GetPoint(int32_t i) const
{
    m_lock.Enter();
    // An index out of range gives a default point, and the copy stays valid after the lock is
    // left.
    const sfxSTREAMER_POINT point = i >= 0 && i < m_points.Count() ? m_points[i] : sfxSTREAMER_POINT{};
    m_lock.Leave();
    return point;
}

// Call it after the positions are set. For points at 0, 1 and 4 on a line the segments are 1 and 3
// and the length is 4, so the fractions become 0, 0.25 and 1.
void sfx_static_streamer::Commit()
{
    ChangePoints([this](dsVECTOR<sfxSTREAMER_POINT>& points) {
        const int32_t count = points.Count();
        m_length = 0.0f;
        if (count == 0)
            return;
        float total = 0.0f;
        // The total has to be known before any fraction can be formed, hence two passes over the
        // segments.
        for (int32_t i = 1; i < count; ++i)
            total += (points[i].position - points[i - 1].position).Length();
        m_length = total;
        points[0].along = 0.0f;
        if (total > kNoLength) {
            float along = 0.0f;
            for (int32_t i = 1; i < count; ++i) {
                along += (points[i].position - points[i - 1].position).Length();
                points[i].along = along / total;
            }
        } else if (count > 1) {
            // Coincident points still get the ends 0 and 1, without a division by a length near
            // zero.
            points[count - 1].along = 1.0f;
        }
    });
}

// The value holds until the next Commit, which overwrites it with the measured length.
void sfx_static_streamer::SetLength(float length)
{
    m_lock.Enter();
    m_length = length;
    m_lock.Leave();
}

float sfx_static_streamer::GetLength() const
{
    m_lock.Enter();
    const float length = m_length;
    m_lock.Leave();
    return length;
}

// Returns a copy, so the caller can walk the points without holding the lock.
dsVECTOR<sfxSTREAMER_POINT> sfx_static_streamer::Points() const
{
    dsVECTOR<sfxSTREAMER_POINT> copy;
    m_lock.Enter();
    copy.Assign(m_points);
    m_lock.Leave();
    return copy;
}

bool sfxRegisterStreamer()
{
    return sfxRegisterKind<sfxSTREAMER_DESC>("sfx_streamer", "sfx_base", &sfxDESC::ClassMask());
}

bool sfxRegisterStaticStreamer()
{
    // The parent class must be registered first; if that fails, the static streamer is not
    // attempted.
    return sfxRegisterStreamer() && sfxRegisterKind<sfxSTATIC_STREAMER_DESC>("sfx_static_streamer", "sfx_streamer",
                                                                             &sfxSTREAMER_DESC::ClassMask());
}

// Gives null for a null argument, for an entity whose effects are absent or of another type, and
// when Find has no match.
sfxEFFECT* sfxFindByName(const entENTITY* entity, const char* name)
{
    if (!entity || !name)
        return nullptr;
    const auto* effects = dynamic_cast<const sfxENTITY_EFFECTS*>(entity->GetEffects());
    return effects ? effects->Find(dsSTRID(name)) : nullptr;
}
