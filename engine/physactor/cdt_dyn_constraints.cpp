/*
 * Remembers where announcing entities are and pushes points out of their oriented boxes.
 * Announcements from the hook and direct calls both end in cdtDynConstraintAdd, which keeps one
 * entry per entity; the two queries read the same list and prune it first. An entry with an object
 * can push, one without only marks its box. Until cdtInstallDynConstraints has made the list,
 * adding does nothing and the queries answer false.
 */
#include "engine/physactor/cdt_dyn_constraints.h"

#include "engine/actor/ent_entity.h"
#include "engine/anim/anm_dyn_constraint_hook.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

// Object hide bits that keep an object from pushing: hidden (0x1) and
// disabled (0x4).
constexpr uint32_t kObjectOff = 0x1 | 0x4;

struct DYN_ENTRY {
    dsWEAK_REF<entENTITY> entity;
    float stamp = 0.0f;
    m3dBOX box = {{0, 0, 0}, {0, 0, 0}};
    m3dOBJECT* object = nullptr;
};

// Made by cdtInstallDynConstraints and kept for the process's life.
dsVECTOR<DYN_ENTRY>* gDynConstraints = nullptr;

class DYN_HOOK final : public animDYN_CONSTRAINT_HOOK {
public:
    void Announce(entENTITY* entity) override { cdtDynConstraintAnnounce(entity); }
};

DYN_HOOK gDynHook;

}   // namespace

void cdtDynConstraintAdd(entENTITY* entity, m3dOBJECT* object)
{
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    if (!instance || !gDynConstraints)
        return;
    // Old entries go before one is added: announcements alone (without
    // queries) would grow the list without end.
    cdtDynConstraintsPrune();
    DYN_ENTRY* entry = nullptr;
    for (DYN_ENTRY& e : *gDynConstraints) {
        if (e.entity.Get() == entity) {
            entry = &e;
            break;
        }
    }
    if (!entry) {
        DYN_ENTRY fresh;
        fresh.entity = dsWEAK_REF<entENTITY>(entity);
        entry = &(*gDynConstraints)[gDynConstraints->Push(fresh)];
    }
    // A repeated announcement overwrites the whole entry, so its object becomes null when the
    // latest call passed none.
    entry->stamp = gsFRAME_STATE::GetGameTime();
    entry->box = instance->GetBox();
    entry->box.Inflate(cdtDYN_BOX_INFLATE);
    entry->object = object;
}

void cdtDynConstraintAnnounce(entENTITY* entity) { cdtDynConstraintAdd(entity, nullptr); }

void cdtDynConstraintsPrune()
{
    if (!gDynConstraints)
        return;
    const float now = gsFRAME_STATE::GetGameTime();
    // Walking backwards keeps the indices still to visit valid when an erase shifts later entries
    // down.
    for (int32_t i = gDynConstraints->Count() - 1; i >= 0; --i) {
        const DYN_ENTRY& e = (*gDynConstraints)[i];
        // An entry stamped 10.0 is kept up to and including game time 11.0.
        if (!e.entity.IsAlive() || now > e.stamp + cdtDYN_KEEP_TIME)
            gDynConstraints->Erase(i);
    }
}

bool cdtIsInDynConstraint(const m3dV& point)
{
    cdtDynConstraintsPrune();
    if (!gDynConstraints)
        return false;
    for (const DYN_ENTRY& e : *gDynConstraints) {
        if (point.x >= e.box.min.x && point.y >= e.box.min.y && point.z >= e.box.min.z && point.x <= e.box.max.x &&
            point.y <= e.box.max.y && point.z <= e.box.max.z)
            return true;
    }
    return false;
}

bool cdtDynConstraintPush(m3dV& outPush, const m3dV& point, const m3dV& downDir, float dt)
{
    outPush = m3dV{0, 0, 0};
    cdtDynConstraintsPrune();
    if (!gDynConstraints)
        return false;
    const float downSq = downDir.LengthSq();
    bool inside = false;
    for (const DYN_ENTRY& e : *gDynConstraints) {
        const m3dOBJECT* object = e.object;
        if (!object || (object->hideFlags & kObjectOff) || !object->instance)
            continue;
        m3dOBOX box;
        object->GetOBox(box);
        box.InflateV(m3dV{0.0f, cdtDYN_OBOX_GROW, 0.0f});
        if (!box.Contains(point))
            continue;
        inside = true;
        m3dV centre;
        box.GetCenter(centre);
        m3dV away = box.axis[0];
        // The box pushes towards the side of its centre the point is on; exactly level with the
        // centre the negative axis is taken.
        if (m3dV::Dot(away, point - centre) <= 0.0f)
            away = away * -1.0f;
        // Taking out the part along downDir keeps the push from lifting or sinking the character.
        // The division by the squared length allows a downDir that is not unit length; a zero one
        // skips the step.
        if (downSq > 0.0f)
            away = away - downDir * (m3dV::Dot(away, downDir) / downSq);
        // An axis parallel to downDir leaves nothing to normalise: that box adds no push but still
        // counts as inside. Otherwise it adds 0.3 units at a dt of 0.1.
        if (away.Normalize())
            outPush = outPush + away * (cdtDYN_PUSH_SPEED * dt);
    }
    return inside;
}

void cdtInstallDynConstraints()
{
    if (!gDynConstraints)
        gDynConstraints = new dsVECTOR<DYN_ENTRY>();
    animSetDynConstraintHook(&gDynHook);
}
