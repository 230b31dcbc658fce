// The running body: a state's settings applied to the mover's current
// parts, the frame's update with the bone buffer and the root matrices, the
// root offset and the link to the floor object.
#include "engine/actor/ent_instance_of.h"
#include "engine/anim/anm_body_set.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_part_set.h"
#include "engine/body/bsm_rag_parts.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/physactor/prop_floor_info.h"

uint32_t bfsmBODY::ApplySettings(const bfsmBODY_SETTINGS& settings, dsSTRID weaponType, uint32_t request)
{
    // A name not set keeps the category's part; so does the name applied last.
    auto changes = [&](bfsmPART_CATEGORY category) {
        const dsSTRID& name = settings.parts[category];
        return name.IsValid() && !(name == m_settings.parts[category]);
    };
    bfsmMOVER& mover = *m_mover;
    uint32_t changed = 0;
    if (changes(bfsmPART_ANIM)) {
        mover.anim = GetNamedPart(bfsmPART_ANIM, settings.parts[bfsmPART_ANIM]);
        objINSTANCE* instance = GetInstance();
        objBODY_SET* set = instance ? anmGetBodySet(instance) : nullptr;
        if (auto* part = bfsmAnimPartOf(mover.anim.Get());
            part && set && set->HostsAttachedPart() && bfsmAttachedAnimPart(set) != part)
            part->Attach(set);
        changed |= bfsmBODY_CHANGED_ANIM;
    }
    if (changes(bfsmPART_COLLISION)) {
        // The part given up may leave a frame the next one is placed by.
        bfsmSTATE_BLOCK& states = state.states;
        if (mover.collision && mover.collision->GetStoredFrame(states.cdtFrame))
            states.flags |= bfsmBODY_CDT_FRAME;
        else
            states.flags &= ~bfsmBODY_CDT_FRAME;
        mover.collision = GetNamedCollisionPart(settings.parts[bfsmPART_COLLISION]);
        // The collision sub-object lets go of the part it fed.
        if (mover.cdt.GetPart() != mover.collision.Get())
            mover.cdt.Detach();
        changed |= bfsmBODY_CHANGED_CDT;
    }
    if (changes(bfsmPART_MOVEMENT)) {
        mover.movement = GetNamedPart(bfsmPART_MOVEMENT, settings.parts[bfsmPART_MOVEMENT]);
        changed |= bfsmBODY_CHANGED_CS;
    }
    if (changes(bfsmPART_RAGDOLL)) {
        dsSHARED_PTR<bfsmPART> next = GetNamedPart(bfsmPART_RAGDOLL, settings.parts[bfsmPART_RAGDOLL]);
        // The part given up lets go of the ragdoll; the new one reads this
        // body's pose (the ragdoll states start it).
        if (next.Get() != mover.ragdoll.Get()) {
            if (auto* old = bfsmRagdollPartOf(mover.ragdoll.Get()))
                old->Stop();
            if (auto* part = bfsmRagdollPartOf(next.Get()))
                part->SetPoseSource(&pose);
            mover.ragdoll = next;
        }
    }

    uint32_t refresh = 0;
    if (changed & bfsmBODY_CHANGED_ANIM)
        refresh |= bfsmREFRESH_WEAPON_HOLDER;
    if (changed & bfsmBODY_CHANGED_CDT) {
        refresh |= bfsmREFRESH_COLLISION;
        if (request & bfsmBODY_REQUEST_RAISED_SPHERE)
            refresh |= bfsmREFRESH_RAISED_SPHERE;
        if (request & bfsmBODY_REQUEST_FLOOR_LINK)
            refresh |= bfsmREFRESH_FLOOR_LINK;
    }
    if (changed & bfsmBODY_CHANGED_CS)
        refresh |= bfsmREFRESH_MOVER_PART;
    if (refresh)
        mover.Refresh(*this, weaponType, refresh);

    // The parts named stay current until another name comes.
    for (int32_t category = 0; category < bfsmPART_CATEGORY_COUNT; ++category)
        if (settings.parts[category].IsValid())
            m_settings.parts[category] = settings.parts[category];
    m_settings.proc = settings.proc;
    m_settings.isClear = settings.isClear;
    m_settings.isSetCdtSphere = settings.isSetCdtSphere;
    m_settings.cdtSpherePos = settings.cdtSpherePos;
    return changed;
}

void bfsmBODY::Update(float dt)
{
    // The object under the character, as its floor property saw it last.
    UpdateFloorLink();
    // The bones as the frame found them, before the mover moves the
    // character: the stored world matrices (a ragdoll writes its bones'
    // there, so they are not recomputed from the node tree).
    objINSTANCE* instance = GetInstance();
    if (instance && anmGetBodySet(instance)) {
        const int32_t count = instance->GetObjectCount();
        m_bones.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            const m3dOBJECT* node = instance->GetObject(i);
            if (node)
                m_bones[size_t(i)] = node->GetWorld();
            else
                m_bones[size_t(i)].SetIdentity();
        }
        m_bonesFilled = true;
    }
    m_mover->Update(dt, *this);
    state.states.moverState = m_mover->GetStateWord();
    StoreRootMatrices();
}

void bfsmBODY::SetRootOffset(const m3dV& offset)
{
    m_rootOffset.offset = offset;
    if (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f) {
        m_rootOffset.undo = m3dV{-offset.x, -offset.y, -offset.z};
        m_rootOffset.last = offset;
    }
}

void bfsmBODY::UpdateFloorLink(const gsOBJ_PATH& reference)
{
    objINSTANCE* instance = GetInstance();
    if (!instance)
        return;
    const bool set =
        reference.GetKind() != gsOBJ_PATH::KIND_NONE && (!reference.HasWeakOwner() || reference.IsInstanceAlive());
    if (set) {
        m3dMATR world, frame;
        instance->GetMatrix(world);
        gsOBJ_PATH target = reference;
        if (!target.GetMatrix(frame))
            frame.SetIdentity();
        m_floorLink.target = target;
        m3dMATR::MulInverse(world, frame, m_floorLink.offset);
        m_floorLink.attached = true;
        m_floorLink.fresh = false;
        ++m_floorLink.counter;
        return;
    }
    if (m_floorLinkDone)
        return;
    m_floorLink.target.Reset();
    m_floorLink.offset.SetIdentity();
    m_floorLink.attached = false;
    m_floorLink.fresh = true;
    m_floorLink.counter = 0;
}

void bfsmBODY::UpdateFloorLink()
{
    gsOBJ_PATH reference;
    if (const propFLOOR_INFO* floor = GetFloorInfo()) {
        const entHIT_INFO& hit = floor->GetRecord().floorHit;
        if (objINSTANCE* under = hit.GetInstance()) {
            if (m3dOBJECT* node = hit.GetObject())
                reference.SetObjectNode(under, node);
            else
                reference.SetObject(under);
        }
    }
    UpdateFloorLink(reference);
}

bool bfsmBODY::GetFloorLinkMatrix(m3dMATR& out)
{
    m3dMATR frame;
    if (!m_floorLink.attached || !m_floorLink.target.GetMatrix(frame))
        return false;
    m3dMATR::Mul(m_floorLink.offset, frame, out);
    return true;
}

propFLOOR_INFO* bfsmBODY::GetFloorInfo() const
{
    const entENTITY* entity = dynamic_cast<const entENTITY*>(m_owner);
    return entity ? entity->GetFloorInfo() : nullptr;
}
