#include "engine/phys/phys_body_set.h"

#include "engine/fio/fio_file.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_instance_side.h"
#include "engine/obj/obj_phys_bodies.h"
#include "engine/phys/phys_body.h"

namespace {

// Few instances carry bodies until the physics system keeps them on the
// instance.
objINSTANCE_SIDE_TABLE<physBODY_SET>& Sets()
{
    // The libraries below the physics layer see the sets from now on.
    static auto* sets = [] {
        auto* table = new objINSTANCE_SIDE_TABLE<physBODY_SET>();
        objSetPhysBodies(&physGetInstanceBodies());
        return table;
    }();
    return *sets;
}

// The size of one body's record in the saved state.
constexpr int32_t kBodyRecordSize = 12;

// The pre-order index of the object in the tree; -1 when it is not there.
int32_t NodeIndexOf(const dsVECTOR<m3dOBJECT*>& nodes, const m3dOBJECT* object)
{
    if (!object)
        return -1;
    for (int32_t i = 0; i < nodes.Count(); ++i)
        if (nodes[i] == object)
            return i;
    return -1;
}

}   // namespace

bool physBODY_SET::GetCenter(m3dV& out) const
{
    if (!m_instance)
        return false;
    m_instance->GetOBox().GetCenter(out);
    return true;
}

bool physBODY_SET::GetMainPartMatrix(m3dMATR& out) const
{
    if (!m_instance)
        return false;
    const physBODY* main = GetMainBody();
    m3dOBJECT* part = main ? main->GetLink().GetNode(0) : nullptr;
    if (!part || !part->GetWorldMatrix(m_instance, &out))
        m_instance->GetMatrix(out);
    return true;
}

physBODY_SET::~physBODY_SET()
{
    // The pair rules may know the set.
    physPairRulesChanged();
    dsVECTOR<physBODY*> bodies;
    for (physBODY* body : m_bodies) {
        bool listed = false;
        for (const physBODY* seen : bodies)
            listed = listed || seen == body;
        if (!listed)
            bodies.Push(body);
    }
    m_bodies.Clear();
    // The instance may be going away with its set: the bodies no longer
    // look for it.
    for (physBODY* body : bodies) {
        body->GetLink().SetOwner(nullptr);
        delete body;
    }
}

void physBODY_SET::Add(physBODY* body)
{
    if (!body)
        return;
    m_bodies.Push(body);
    // The new body may be the heaviest.
    m_runtimeFlags |= physSET_CHOOSE_MAIN_BODY;
}

void physBODY_SET::Remove(int32_t index)
{
    if (index < 0 || index >= m_bodies.Count())
        return;
    physBODY* body = m_bodies[index];
    RemoveBody(body);
    m_bodies.Erase(index);
    DropTarget(body);
    m_mainBody = -1;
    m_runtimeFlags |= physSET_CHOOSE_MAIN_BODY;
    delete body;
}

void physBODY_SET::RemoveBody(physBODY*) {}

void physBODY_SET::Forget(const physBODY* body)
{
    for (int32_t i = m_bodies.Count() - 1; i >= 0; --i)
        if (m_bodies[i] == body)
            m_bodies.Erase(i);
    DropTarget(body);
    // The main body is an index: it is chosen again.
    m_mainBody = -1;
    m_runtimeFlags |= physSET_CHOOSE_MAIN_BODY;
}

void physBODY_SET::SaveState(fioFILE* file, m3dOBJECT* root) const
{
    if (!file)
        return;
    dsVECTOR<m3dOBJECT*> nodes;
    m3dOBJECT::CollectTree(root, nodes);
    const uint32_t count = static_cast<uint32_t>(m_bodies.Count());
    file->WriteSwapped(&count, 4, 4);
    for (const physBODY* body : m_bodies) {
        const int32_t index = NodeIndexOf(nodes, body->GetLink().GetNode(0));
        const uint32_t flags = body->GetFlags();
        const float inverseMass = body->GetMirror() ? body->GetMirror()->GetInverseMass() : 0.0f;
        file->WriteSwapped(&index, 4, 4);
        file->WriteSwapped(&flags, 4, 4);
        file->WriteSwapped(&inverseMass, 4, 4);
    }
}

bool physBODY_SET::LoadState(fioFILE* file, int32_t end, m3dOBJECT* root)
{
    if (!file)
        return false;
    uint32_t count = 0;
    if (end - file->GetPosition() < 4 || file->Read(&count, 4, 4) != 4)
        return false;
    if (count > static_cast<uint32_t>((end - file->GetPosition()) / kBodyRecordSize))
        return false;
    dsVECTOR<m3dOBJECT*> nodes;
    m3dOBJECT::CollectTree(root, nodes);
    dsVECTOR<uint8_t> named;
    named.Resize(m_bodies.Count(), 0);
    for (uint32_t r = 0; r < count; ++r) {
        int32_t index = -1;
        uint32_t flags = 0;
        float inverseMass = 0.0f;
        if (file->Read(&index, 4, 4) != 4 || file->Read(&flags, 4, 4) != 4 || file->Read(&inverseMass, 4, 4) != 4)
            return false;
        const m3dOBJECT* object = index >= 0 && index < nodes.Count() ? nodes[index] : nullptr;
        for (int32_t b = 0; b < m_bodies.Count(); ++b) {
            if (named[b] || m_bodies[b]->GetLink().GetNode(0) != object)
                continue;
            m_bodies[b]->SetFlags(flags);
            if (physBODY_MIRROR* mirror = m_bodies[b]->GetMirror())
                mirror->SetInverseMass(inverseMass);
            named[b] = 1;
            break;
        }
    }
    // A body listed twice goes with either entry: the unnamed ones are
    // found first, then deleted.
    dsVECTOR<physBODY*> unnamed;
    for (int32_t b = 0; b < m_bodies.Count(); ++b)
        if (!named[b])
            unnamed.Push(m_bodies[b]);
    for (physBODY* body : unnamed)
        for (int32_t b = 0; b < m_bodies.Count(); ++b)
            if (m_bodies[b] == body) {
                Remove(b);
                break;
            }
    return true;
}

physBODY_SET* physGetBodySet(const objINSTANCE* instance) { return Sets().Get(instance); }

void physAttachBodySet(objINSTANCE* instance, physBODY_SET* set)
{
    Sets().Attach(instance, set);
    physPairRulesChanged();
}

bool physHasBody(const objINSTANCE* instance)
{
    const physBODY_SET* set = physGetBodySet(instance);
    return set && set->Count() > 0;
}

void physMarkBodyAwake(physBODY& body, bool awake)
{
    if (((body.GetFlags() & physBODY_AWAKE) != 0) == awake)
        return;
    physBODY_SET* set = physGetBodySet(body.GetLink().GetOwner());
    if (awake) {
        body.SetFlagBits(physBODY_AWAKE);
        if (set)
            set->SetRuntimeFlags((set->GetRuntimeFlags() | physSET_BODIES_CHANGED) & ~physSET_ASLEEP);
    } else {
        body.ClearFlagBits(physBODY_AWAKE);
        if (set)
            set->SetRuntimeFlags(set->GetRuntimeFlags() | physSET_ASLEEP | physSET_MOTION_AGAIN);
    }
}

bool physTeleport(objINSTANCE* instance, const m3dMATR& matrix)
{
    if (!physHasBody(instance))
        return false;
    // The bodies go by the change that takes the instance's matrix to the
    // new one, so that the instance following its main body stays there.
    m3dMATR old;
    instance->GetMatrix(old);
    m3dMATR inverse;
    if (old.Invert(inverse)) {
        m3dMATR change;
        m3dMATR::Mul(inverse, matrix, change);
        const physBODY_SET* set = physGetBodySet(instance);
        for (int32_t i = 0; i < set->Count(); ++i) {
            physBODY* body = set->At(i);
            m3dMATR placed;
            body->GetTransform(placed);
            m3dMATR::Mul(placed, change, placed);
            body->SetTransform(placed);
        }
    }
    instance->SetMatrix(matrix, 0);
    return true;
}
