// The object emitter: its keys, the pool of pieces and their animation
// lists, the records that follow the particles, the posing, the camera
// placement and the split-screen duplicate.
#include "engine/fx/sfx_emitter_prop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_object.h"
#include "engine/actor/prop_find.h"
#include "engine/fx/sfx_part.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"

namespace {

constexpr float kEmitterPropZero = 1e-6f;

// The pre-order walk of a subtree, its start first.
template <class FUNC>
void EmitterPropWalk(m3dOBJECT* start, FUNC&& visit)
{
    if (!start)
        return;
    // The iterator's walk yields the objects after the start, so the start is visited by hand.
    visit(start);
    for (m3dOBJECT_ITER it(start); it.Next(), it.Current();)
        visit(it.Current());
}

// The channel and frames of the template part `name` that move `object`;
// a zero record when the template has no such part or channel.
sfxPIECE_ANIM EmitterPropFindAnim(m3dOBJECT* object, const char* name)
{
    sfxPIECE_ANIM anim;
    anim.object = object;
    const objINSTANCE* instance = object->instance;
    objTEMPLATE* tpl = instance ? instance->GetTemplateRef() : nullptr;
    if (!tpl || !tpl->anim || object->nodeId < 0)
        return anim;
    // An empty name takes the template's first part, if it has one; -1 marks that no part was
    // found.
    const int32_t part = *name ? tpl->FindPartByName(name) : (tpl->GetPartCount() > 0 ? 0 : -1);
    const objANIM_SEQUENCE* sequence = part >= 0 ? tpl->GetPart(part) : nullptr;
    // The part only supplies the frame range; the track itself is looked up by the object's node
    // id.
    const objTRACK* track = sequence ? tpl->anim->GetChannel(object->nodeId) : nullptr;
    if (!track)
        return anim;
    anim.track = track;
    anim.startFrame = sequence->startFrame;
    // Length in seconds. A range that ends before it starts gets 0, and PosePieces then holds the
    // piece's top object on its start frame.
    anim.length = std::max(0.0f, sequence->endFrame - sequence->startFrame) / sfxEMITTER_ANIM_FPS;
    return anim;
}

bool EmitterPropIsZero(const m3dV& v)
{
    return std::fabs(v.x) <= kEmitterPropZero && std::fabs(v.y) <= kEmitterPropZero &&
           std::fabs(v.z) <= kEmitterPropZero;
}

// The object's matrix from its animation at t seconds (its local matrix
// without one); the opacity follows a visibility channel.
m3dMATR EmitterPropAnimMatrix(const sfxPIECE_ANIM& anim, float t)
{
    // Without a track the opacity is left untouched as well.
    if (!anim.track)
        return anim.object->GetLocal();
    m3dMATR out;
    // t counts from the sequence's own start, so the start frame is added to reach the template's
    // timeline.
    const float frame = anim.startFrame + t * sfxEMITTER_ANIM_FPS;
    anim.track->SampleMatrix(frame, false, out);
    // Sampling also changes the object: a visibility of 0.5 sets opacity 127, since 127.5 is cut
    // to a whole number. The clamp keeps the cast within a byte.
    if (anim.track->flags & objTRACK_VIS)
        anim.object->SetOpacity(uint8_t(std::clamp(anim.track->SampleVisibility(frame), 0.0f, 1.0f) * 255.0f));
    return out;
}

// --- the script methods --------------------------------------------------------------------

template <bool OWNER_TREE>
void EmitterPropStartNative(int, dsDATA*, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    // A script call on an object for which no such property is found does nothing.
    if (auto* prop = propNativeTarget<sfxEMITTER_PROP, OWNER_TREE>(self, sfxEMITTER_PROP_DESC::s_classMask))
        prop->Start();
}

template <bool OWNER_TREE>
void EmitterPropStopNative(int, dsDATA*, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (auto* prop = propNativeTarget<sfxEMITTER_PROP, OWNER_TREE>(self, sfxEMITTER_PROP_DESC::s_classMask))
        prop->Stop();
}

void FillEmitterPropNatives(sslNATIVE_LIST& list)
{
    sslAddNative(list, &EmitterPropStartNative<true>, &EmitterPropStartNative<false>, 0, "Start()");
    sslAddNative(list, &EmitterPropStopNative<true>, &EmitterPropStopNative<false>, 0, "Stop()");
}

// constinit has the list ready before any dynamic initialiser runs; the function fills in the
// entries later.
constinit sslNATIVE_LIST gEmitterPropNatives{&FillEmitterPropNatives};

// Makes the second camera's emitter as an entity of the owner's class. Number 2 marks the copy,
// which ApplySplitScreen checks; an unmarked copy would take the first camera's path there and
// could make a copy of its own.
entENTITY* EmitterPropDuplicate(entENTITY* owner)
{
    entENTITY* copy = entCreateEntity(objGetScene(), owner->GetClassName().CStr(), "", nullptr, 0);
    if (!copy)
        return nullptr;
    auto* prop =
        dynamic_cast<sfxEMITTER_PROP*>(propFindByMask(copy->GetContainer(), sfxEMITTER_PROP_DESC::s_classMask));
    // A copy without this property is still returned, so the caller holds it and can let it go.
    if (prop)
        prop->SetCameraNumber(2);
    return copy;
}

// Shared by every emitter property, so replacing it changes how all of them are duplicated.
sfxEMITTER_PROP::DUPLICATE_FUNC gEmitterPropDuplicate = &EmitterPropDuplicate;

}   // namespace

// --- the description ------------------------------------------------------------------------

dsCLASS_MASK sfxEMITTER_PROP_DESC::s_classMask;

void sfxEMITTER_PROP_DESC::ReadParams(const psSECTION& section, const char* context)
{
    // The base keys are read first, even for a null section. Each key below uses the current value
    // as its default, so a second read keeps whatever the section leaves out.
    propNATIVES_DESC<propENT_DESC>::ReadParams(section, context);
    if (section.IsNull())
        return;
    sfxName = section.GetStringDef("sfxName", sfxName);
    emitName = section.GetStringDef("emitName", emitName);
    objName = section.GetStringDef("objName", objName);
    isAlignSpeed = section.GetBoolDef("isAlignSpeed", isAlignSpeed) != 0;
    shuffleObj = section.GetBoolDef("shuffleObj", shuffleObj) != 0;
    attachToCam = section.GetBoolDef("attachToCam", attachToCam) != 0;
    isCycleAnim = section.GetBoolDef("isCycleAnim", isCycleAnim) != 0;
    minDistance = section.GetFloatDef("minDistance", minDistance);
    maxDistance = section.GetFloatDef("maxDistance", maxDistance);
    axisYOffset = section.GetFloatDef("axisYOffset", axisYOffset);
    DParticles::ReadValue(scale, section, "scale");
    DParticles::ReadValue(angleRot, section, "angleRot");
}

sslNATIVE_LIST& sfxEMITTER_PROP_DESC::Natives() const { return gEmitterPropNatives; }

// --- life -----------------------------------------------------------------------------------

sfxEMITTER_PROP::~sfxEMITTER_PROP() { BindEmitter(nullptr); }

void sfxEMITTER_PROP::SetDuplicateFunc(DUPLICATE_FUNC func)
{
    // Null restores the built-in function, so the pointer can be called without a test.
    gEmitterPropDuplicate = func ? func : &EmitterPropDuplicate;
}

// Null when the description is missing or of another class; callers have to test for it.
const sfxEMITTER_PROP_DESC* sfxEMITTER_PROP::Desc() const
{
    return dynamic_cast<const sfxEMITTER_PROP_DESC*>(GetDesc());
}

entENTITY* sfxEMITTER_PROP::Owner() const { return dynamic_cast<entENTITY*>(GetOwner()); }

// A missing piece holder makes this fail, but a missing emitter does not: the effect may create it
// later, and Update keeps looking for it.
bool sfxEMITTER_PROP::Init()
{
    if (!propENT::Init())
        return false;
    const sfxEMITTER_PROP_DESC* desc = Desc();
    entENTITY* owner = Owner();
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    if (!desc || !SetupPieces(instance ? instance->GetRootObject() : nullptr, *desc)) {
        std::fprintf(stderr, "obj_emitter: no object \"%.100s\" on %.100s\n", desc ? desc->objName.CStr() : "",
                     owner ? owner->GetName().CStr() : "?");
        return false;
    }
    // Without force, an emitter that is already bound and has other holders is not swapped for a
    // different one.
    BindEmitter(FindEmitter(), false);
    ReportBound();
    return true;
}

// Reads the description without a test, so it may only be called once one is known to exist, as
// Init does.
void sfxEMITTER_PROP::ReportBound() const
{
    if (!osDebugOutputOn())
        return;
    const sfxEMITTER_PROP_DESC* desc = Desc();
    const entENTITY* owner = Owner();
    // The precisions in the formats cap the names, which keeps even the longest line within the
    // buffer.
    char line[320];
    const int32_t pieces = GetPieceCount();
    if (m_emitter)
        std::snprintf(line, sizeof(line), "obj_emitter: %.100s rides %.60s/%.60s with %d piece%s\n",
                      owner ? owner->GetName().CStr() : "?", desc->sfxName.CStr(), desc->emitName.CStr(), int(pieces),
                      pieces == 1 ? "" : "s");
    else
        std::snprintf(line, sizeof(line), "obj_emitter: %.100s binds no emitter %.60s/%.60s\n",
                      owner ? owner->GetName().CStr() : "?", desc->sfxName.CStr(), desc->emitName.CStr());
    osDebugPrint(line);
}

partEMITTER* sfxEMITTER_PROP::FindEmitter() const
{
    const sfxEMITTER_PROP_DESC* desc = Desc();
    entENTITY* owner = Owner();
    if (!desc || !owner)
        return nullptr;
    // Only an effect of the sfxPART class has emitter records; any other kind found under the name
    // counts as no match.
    auto* effect = dynamic_cast<sfxPART*>(sfxFindByName(owner, desc->sfxName.CStr()));
    if (!effect)
        return nullptr;
    for (int32_t i = 0; i < effect->GetRecordCount(); ++i) {
        partEMITTER* record = effect->GetRecord(i);
        // The comparison is exact and the first match wins, so of two emitters with the same name
        // the later one is never bound.
        if (record && !record->name.IsEmpty() && std::strcmp(record->name.GetStr(), desc->emitName.CStr()) == 0)
            return record;
    }
    return nullptr;
}

// Swaps the emitter this property follows, holding one reference and one listener entry for it.
// Null unbinds. Binding the emitter already held changes nothing, so the calls from Update do not
// add up references.
void sfxEMITTER_PROP::BindEmitter(partEMITTER* record, bool force)
{
    // Reference counts above 1 mean someone besides this property still holds the emitter; an
    // unforced call then leaves the binding alone.
    if (!force && m_emitter && m_emitter->GetRefCount() > 1 && record != m_emitter)
        return;
    if (record == m_emitter)
        return;
    if (m_emitter) {
        // The listener is removed while the reference still keeps the emitter alive; after Release
        // the pointer may no longer be valid.
        m_emitter->RemoveListener(this);
        m_emitter->Release();
        m_emitter = nullptr;
        // The records follow the old emitter's particles, so every piece goes back to the pool
        // before another emitter is bound.
        ReturnAll();
    }
    if (!record)
        return;
    // The reference is taken first, so the emitter cannot go away while this property is on its
    // listener list.
    record->AddRef();
    record->AddListener(this);
    m_emitter = record;
}

// --- the pool -------------------------------------------------------------------------------

bool sfxEMITTER_PROP::SetupPieces(m3dOBJECT* root, const sfxEMITTER_PROP_DESC& desc)
{
    m3dOBJECT* holder = root ? m3dOBJECT::FindByName(root, desc.objName.CStr()) : nullptr;
    if (!holder)
        return false;
    // Cleared only after the holder is found, so a failed call keeps the earlier pool. Records and
    // lists point at the old objects and must go together with the pieces.
    m_records.Clear();
    m_pool.Clear();
    m_snapshots.Clear();
    m_animLists.clear();
    m_pieces.clear();
    for (m3dOBJECT* child = holder->firstChild; child; child = holder->NextChild(child)) {
        // Pieces start out hidden; PosePieces clears only the node bit, once a live particle takes
        // the piece.
        m3dOBJECT::SetFlagsOn(child, m3dHIDE_NODE | m3dHIDE_FROZEN);
        m_pool.Append(child);
        m_pieces.push_back(PIECE_ENTRY{{}, child});
        // Each piece may name its own template part; without the parameter the empty name selects
        // the first part.
        const dsSTRING animName = child->params.IsNull() ? dsSTRING() : child->params.GetStringDef("animName", "");
        sfxPIECE_ANIM_LIST list;
        // Entry 0 is the piece itself and the objects below it follow in walk order.
        // RecycleOldest, TakePiece and PosePieces all count on this.
        EmitterPropWalk(child,
                        [&](m3dOBJECT* object) { list.push_back(EmitterPropFindAnim(object, animName.CStr())); });
        m_animLists.push_back(std::move(list));
    }
    // A list fits a piece whose objects below it bear, in pre-order, the
    // names of the list's objects after the first (so every piece fits the
    // list made from it, whatever number of children it has).
    for (PIECE_ENTRY& entry : m_pieces) {
        // The piece's own name is left out, so pieces without children all fit one another's lists
        // and may trade animations.
        std::vector<const char*> names;
        for (m3dOBJECT_ITER it(entry.piece); it.Next(), it.Current();)
            names.push_back(it.Current()->GetName());
        for (size_t l = 0; l < m_animLists.size(); ++l) {
            const sfxPIECE_ANIM_LIST& list = m_animLists[l];
            // A piece with two objects below it needs a list of three, and names[0] is then
            // compared with list entry 1.
            bool fits = list.size() == names.size() + 1;
            for (size_t i = 0; fits && i < names.size(); ++i)
                fits = std::strcmp(names[i], list[i + 1].object->GetName()) == 0;
            if (fits)
                entry.lists.push_back(int32_t(l));
        }
    }
    return true;
}

// The piece goes to the back of the pool, so without shuffling the one that has rested longest is
// used next. Its pointer is read before the record is dropped.
void sfxEMITTER_PROP::RecycleOldest()
{
    if (m_records.IsEmpty())
        return;
    m_pool.Append(m_records.At(0).anim.front().object);
    m_records.DropFirst();
}

void sfxEMITTER_PROP::ReturnAll()
{
    while (!m_records.IsEmpty())
        RecycleOldest();
    // Snapshots are matched to records by index, so they are of no use once the records are gone.
    m_snapshots.Clear();
}

// Moves one piece from the pool into a new record at the end of m_records, which keeps the records
// ordered from oldest to newest.
void sfxEMITTER_PROP::TakePiece(const sfxEMITTER_PROP_DESC& desc)
{
    // With more particles than pieces the oldest record gives up its piece, even if its particle
    // is still alive.
    if (m_pool.IsEmpty())
        RecycleOldest();
    if (m_pool.IsEmpty())
        return;
    // Only the front entry is exchanged, so the draw costs one swap. A pool of one piece needs no
    // draw.
    if (desc.shuffleObj && m_pool.Count() > 1)
        std::swap(m_pool.At(0), m_pool.At(m_random.NextIndex(m_pool.Count() - 1)));
    m3dOBJECT* piece = m_pool.At(0);
    m_pool.DropFirst();
    const PIECE_ENTRY* entry = nullptr;
    for (const PIECE_ENTRY& candidate : m_pieces)
        if (candidate.piece == piece)
            entry = &candidate;
    if (!entry || entry->lists.empty())
        return;   // out of both pool and records: hidden for good
    // A piece with a single list uses no random number; otherwise any list that fits may be drawn,
    // not just the one made from the piece.
    const int32_t pick = entry->lists.size() == 1 ? 0 : m_random.NextIndex(int32_t(entry->lists.size()) - 1);
    sfxEMITTER_PIECE record;
    // A copy, because its object pointers are rewritten below while the shared list must stay
    // intact for other pieces.
    record.anim = m_animLists[size_t(entry->lists[size_t(pick)])];
    // The copy's objects become the piece's own, walked in the same order.
    size_t i = 0;
    EmitterPropWalk(piece, [&](m3dOBJECT* object) {
        if (i < record.anim.size())
            record.anim[i++].object = object;
    });
    // Drops entries that the walk did not reach, so no record keeps a pointer to another piece's
    // object.
    record.anim.resize(i);
    record.align = desc.isAlignSpeed;
    record.scaleCurve = desc.scale.spline.get();
    // Scale and angle are drawn once here and kept in the record, so a piece does not flicker
    // between frames.
    record.scale = desc.scale.value + m_random.NextFloatSym(desc.scale.disp);
    record.angle = desc.angleRot.value + m_random.NextFloatSym(desc.angleRot.disp);
    m_records.Append(record);
}

// Takes the emitter's particles, gives the new ones pieces and copies what PosePieces needs, so
// posing does not read the ring itself.
void sfxEMITTER_PROP::Notify(const partPARTICLE_RING& particles, int32_t emitted)
{
    const sfxEMITTER_PROP_DESC* desc = Desc();
    if (!desc)
        return;
    const int32_t count = particles.count;
    // Holds the reported number to what the ring contains, so no record is made for a particle
    // that is not there.
    const int32_t n = std::clamp(emitted, 0, count);
    // Makes room so that records never outnumber particles: with 5 records, 6 particles and 2 of
    // them new, one record is recycled, and 4 + 2 = 6.
    while (!m_records.IsEmpty() && m_records.Count() + n > count)
        RecycleOldest();
    for (int32_t k = 0; k < n; ++k)
        TakePiece(*desc);
    m_snapshots.Clear();
    // When pieces are scarce the last particles in the ring get them: 6 particles and 4 records
    // give first = 2, so particles 2 to 5 match records 0 to 3.
    const int32_t first = std::max(0, count - m_records.Count());
    for (int32_t i = first; i < count; ++i) {
        const partPARTICLE& particle = particles.At(i);
        sfxPARTICLE_SNAPSHOT snapshot;
        snapshot.velocity = particle.velocity;
        snapshot.position = particle.position;
        snapshot.age = particle.age;
        // The age is a fraction of the lifetime: an inverse life of 0.5 means 2 seconds, so age
        // 0.25 is 0.5 seconds elapsed before the time factor. A zero inverse life gives 0 rather
        // than a division by zero.
        const float life = particle.inverseLife > 0.0f ? 1.0f / particle.inverseLife : 0.0f;
        snapshot.elapsed = particle.age * life * particle.timeFactor;
        // An expired particle still gets its snapshot, since leaving it out would shift the later
        // ones onto the wrong records.
        snapshot.expired = particle.age > 1.0f;
        m_snapshots.Append(snapshot);
    }
}

// --- posing ---------------------------------------------------------------------------------

void sfxEMITTER_PROP::ComputeMatrix(sfxEMITTER_PIECE& piece, const m3dV& v, float a)
{
    // The curve, sampled at the particle's age, takes the place of the drawn scale.
    float scale = piece.scaleCurve ? piece.scaleCurve->Evaluate(a) : piece.scale;
    // Written negated so that a NaN scale also becomes the minimum.
    if (!(scale >= sfxEMITTER_MIN_SCALE))
        scale = sfxEMITTER_MIN_SCALE;
    m3dMATR& m = piece.matrix;
    m = partIDENTITY;
    // A particle at rest has no direction to align with, so its piece is only scaled.
    if (!piece.align || EmitterPropIsZero(v)) {
        m.m[0][0] = m.m[1][1] = m.m[2][2] = scale;
    } else {
        m3dV z = v;
        z.Normalize();
        // Any axis across the velocity will do. A velocity along X gives a zero product, so Y is
        // used then: (5, 0, 0) yields z = (1, 0, 0) and x = (0, 0, 1).
        m3dV x = m3dV::Cross(z, m3dV{1.0f, 0.0f, 0.0f});
        if (EmitterPropIsZero(x))
            x = m3dV::Cross(z, m3dV{0.0f, 1.0f, 0.0f});
        x.Normalize();
        // z and x are unit vectors at right angles, so y already has length 1.
        const m3dV y = m3dV::Cross(z, x);
        const m3dV rows[3] = {x, y, z};
        for (int r = 0; r < 3; ++r) {
            m.m[r][0] = rows[r].x * scale;
            m.m[r][1] = rows[r].y * scale;
            m.m[r][2] = rows[r].z * scale;
        }
    }
    m.RotateZDeg(piece.angle, 1);
}

void sfxEMITTER_PROP::PosePieces()
{
    const sfxEMITTER_PROP_DESC* desc = Desc();
    // Without a description the animation loops.
    const bool cycle = !desc || desc->isCycleAnim;
    // Pieces that came back to the pool since the last pose are hidden here, as recycling does not
    // do it. Testing the bit first avoids setting it again every frame.
    for (int32_t i = 0; i < m_pool.Count(); ++i)
        if (m3dOBJECT* piece = m_pool.At(i); !(piece->hideFlags & m3dHIDE_NODE))
            m3dOBJECT::SetFlagsOn(piece, m3dHIDE_NODE);
    bool anyLive = false;
    // The counts can differ, for instance when a piece without a fitting list got no record; the
    // smaller one keeps both indices in range.
    const int32_t count = std::min(m_records.Count(), m_snapshots.Count());
    for (int32_t j = 0; j < count; ++j) {
        sfxEMITTER_PIECE& record = m_records.At(j);
        const sfxPARTICLE_SNAPSHOT& snapshot = m_snapshots.At(j);
        m3dOBJECT* piece = record.anim.front().object;
        if (snapshot.expired) {
            if (!(piece->hideFlags & m3dHIDE_NODE))
                m3dOBJECT::SetFlagsOn(piece, m3dHIDE_NODE);
            continue;
        }
        anyLive = true;
        if (piece->hideFlags & m3dHIDE_NODE)
            m3dOBJECT::SetFlagsOff(piece, m3dHIDE_NODE);
        // The curve is the description's as it is now (a reload may have
        // replaced the one the record was made with).
        if (desc)
            record.scaleCurve = desc->scale.spline.get();
        ComputeMatrix(record, snapshot.velocity, snapshot.age);
        const sfxPIECE_ANIM& head = record.anim.front();
        float t = snapshot.elapsed;
        // With a length of 2 and 5 seconds elapsed, a looping piece is posed at 1 and a
        // non-looping one holds at 2. A zero length stays at 0 instead of wrapping in an empty
        // range.
        if (head.track)
            t = cycle ? (head.length > 0.0f ? m3dWrap(t, 0.0f, head.length) : 0.0f) : std::clamp(t, 0.0f, head.length);
        m3dMATR& world = piece->AllocWorldMatrix();
        // A top object without a track starts from identity, not from its local matrix, so where
        // it was placed in the model does not offset it from its particle.
        world = head.track ? EmitterPropAnimMatrix(head, t) : partIDENTITY;
        world.Combine(record.matrix, 1);
        // The position is added after the combine, so the piece's scale and rotation do not affect
        // it.
        world.m[3][0] += snapshot.position.x;
        world.m[3][1] += snapshot.position.y;
        world.m[3][2] += snapshot.position.z;
        // The further objects in the order the walk below the piece meets them.
        size_t next = 1;
        for (m3dOBJECT_ITER it(piece); it.Next(), it.Current() && next < record.anim.size();) {
            m3dOBJECT* object = it.Current();
            const sfxPIECE_ANIM& anim = record.anim[next];
            // An object that is not the next list entry is passed over and keeps its matrix, while
            // the entry waits for its own object.
            if (anim.object != object)
                continue;
            ++next;
            float at = snapshot.elapsed;
            if (anim.track && cycle)
                at = anim.length > 0.0f ? m3dWrap(at, 0.0f, anim.length) : 0.0f;
            m3dMATR& objectWorld = object->AllocWorldMatrix();
            objectWorld = EmitterPropAnimMatrix(anim, at);
            // The walk reaches parents before their children, so the parent's world matrix is
            // already this frame's.
            if (object->parent)
                objectWorld.Combine(object->parent->GetWorld(), 2);
        }
    }
    // Posing changes matrices and hide bits directly, so the instance has to be told. With no live
    // piece this is skipped.
    if (anyLive)
        if (entENTITY* owner = Owner())
            if (objINSTANCE* instance = owner->GetInstance())
                instance->SetDirty(objDIRTY_HIDE_BITS | objDIRTY_BOUNDS);
}

void sfxEMITTER_PROP::PlaceAtCamera(const m3dCAMERA& camera)
{
    const sfxEMITTER_PROP_DESC* desc = Desc();
    if (!desc || !m_emitter)
        return;
    const m3dV p = camera.GetPosition();
    const m3dV f = camera.GetDirection();
    const m3dV d = m_emitter->GetWorldDirection();
    // dot -1 gives maxDistance, +1 minDistance.
    const float u = (std::clamp(m3dV::Dot(d, f), -1.0f, 1.0f) + 1.0f) * 0.5f;
    // Directions at right angles give u = 0.5, so minDistance 10 and maxDistance 30 set w to 20.
    const float w = desc->maxDistance + (desc->minDistance - desc->maxDistance) * u;
    // The emitter is set back by w against its own direction and moved ahead along the view in X
    // and Z. Its height is just the camera's plus axisYOffset, so looking up or down does not lift
    // it.
    const m3dV at{p.x - d.x * w + f.x * sfxEMITTER_CAMERA_AHEAD, p.y + desc->axisYOffset,
                  p.z - d.z * w + f.z * sfxEMITTER_CAMERA_AHEAD};
    m_emitter->SetPlacement(&at, nullptr, nullptr);
    // The attachment node gets the same position, so node and emitter agree; only the translation
    // is written.
    if (m3dOBJECT* node = m_emitter->attachment) {
        m3dMATR& world = node->AllocWorldMatrix();
        world.m[3][0] = at.x;
        world.m[3][1] = at.y;
        world.m[3][2] = at.z;
    }
}

void sfxEMITTER_PROP::ApplySplitScreen(int32_t cameraCount)
{
    const bool two = cameraCount == 2;
    if (m_camera == 2) {
        // The duplicate ends itself once split screen is over.
        if (!two)
            if (entENTITY* owner = Owner())
                iaMANAGER::Get().QueueMessage(owner, iaMSG_TERM, nullptr);
        return;
    }
    // The duplicate is tried once on each change to two cameras. If it cannot be made, the attempt
    // is not repeated every frame, since m_sawTwoCameras is set below.
    if (two && !m_sawTwoCameras && m_duplicate.IsNull())
        if (entENTITY* owner = Owner())
            m_duplicate.Set(gEmitterPropDuplicate(owner));
    // Only the handle is dropped here; the duplicate asks for its own end in the branch above.
    if (!two)
        m_duplicate.Release();
    m_sawTwoCameras = two;
}

void sfxEMITTER_PROP::Update()
{
    propENT::Update();
    // Without a description nothing is bound, posed or placed.
    const sfxEMITTER_PROP_DESC* desc = Desc();
    if (!desc)
        return;
    // The effect let its emitter go: the pieces come home.
    if (m_emitter && (m_emitter->flags2 & partFLAG2_RELEASE))
        BindEmitter(nullptr);
    // An effect that makes its emitters at its first start is bound then.
    if (!m_emitter && !m_pieces.empty())
        BindEmitter(FindEmitter());
    // Split screen matters only to an emitter that follows the camera; one fixed in the world
    // needs no copy for the second view.
    if (desc->attachToCam)
        ApplySplitScreen(gsGetCameraCount());
    // Uses the snapshots left by the last Notify, so moving the emitter afterwards does not shift
    // pieces already in flight.
    PosePieces();
    // m_camera counts from 1 and the camera list from 0, so the duplicate with number 2 reads
    // entry 1. A camera that is not there leaves the emitter where it was.
    if (desc->attachToCam)
        if (const m3dCAMERA* camera = gsGetCamera(m_camera - 1)) {
            PlaceAtCamera(*camera);
            if (entENTITY* owner = Owner())
                if (objINSTANCE* instance = owner->GetInstance())
                    instance->Update(objDIRTY_TREE);
        }
}

// The request is recorded even when no emitter is bound yet.
void sfxEMITTER_PROP::Start()
{
    if (m_emitter)
        m_emitter->Start();
    m_started = true;
}

void sfxEMITTER_PROP::Stop()
{
    if (m_emitter)
        m_emitter->Stop();
    m_started = false;
}

// True does not prove that the kind exists: without a brand, or without "prop_ent" to derive from,
// nothing is registered and the result is still true. False means the registration was tried and
// did not take.
bool sfxRegisterEmitterProp()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand || !brand->FindDesc("prop_ent"))
        return true;
    // Looking the name up first makes a repeated call harmless, as the kind is registered once per
    // brand.
    if (!brand->FindDesc("obj_emitter"))
        RegisterKindClass<sfxEMITTER_PROP_DESC, sfxEMITTER_PROP>(
            "obj_emitter", "prop_ent", brand, sfxEMITTER_PROP_DESC::s_classMask, &propENT_DESC::s_classMask);
    return brand->FindDesc("obj_emitter") != nullptr;
}
