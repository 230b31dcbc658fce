#include "engine/body/bsm_part_lists.h"

#include "engine/body/bsm_body_data.h"
#include "engine/body/bsm_part_set.h"
#include "engine/cover/ho_interaction.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"

namespace {

// The goal distance within which the body has arrived.
constexpr float kArrivedDistance = 0.05f;

size_t GroupBound(const std::vector<bfsmPART_GROUP>& groups, dsSTRID group)
{
    const auto at = std::lower_bound(groups.begin(), groups.end(), group,
                                     [](const bfsmPART_GROUP& g, dsSTRID key) { return bfsmIdBelow(g.group, key); });
    return size_t(at - groups.begin());
}

size_t PairBound(const std::vector<bfsmPART_PAIR>& pairs, dsSTRID part)
{
    const auto at = std::lower_bound(pairs.begin(), pairs.end(), part,
                                     [](const bfsmPART_PAIR& p, dsSTRID key) { return bfsmIdBelow(p.part, key); });
    return size_t(at - pairs.begin());
}

// The part pointer of a category's first entry; null for an empty list.
template <class PART>
dsSHARED_PTR<PART> First(const bfsmPART_LIST<PART>& list)
{
    return list.Count() > 0 ? list.At(0).part : dsSHARED_PTR<PART>();
}

}   // namespace

// --- the part table ---------------------------------------------------------------------

int32_t bfsmPART_TABLE::FindGroup(dsSTRID group) const
{
    const size_t at = GroupBound(groups, group);
    return at < groups.size() && groups[at].group == group ? int32_t(at) : -1;
}

int32_t bfsmPART_TABLE::FindOrAddGroup(dsSTRID group)
{
    const size_t at = GroupBound(groups, group);
    if (at == groups.size() || groups[at].group != group)
        groups.insert(groups.begin() + std::ptrdiff_t(at), bfsmPART_GROUP{group, {}});
    return int32_t(at);
}

int32_t bfsmPART_TABLE::FindPair(const bfsmPART_GROUP& group, dsSTRID part)
{
    const size_t at = PairBound(group.pairs, part);
    return at < group.pairs.size() && group.pairs[at].part == part ? int32_t(at) : -1;
}

void bfsmPART_TABLE::SetPair(bfsmPART_GROUP& group, dsSTRID part, dsSTRID kind)
{
    const size_t at = PairBound(group.pairs, part);
    if (at < group.pairs.size() && group.pairs[at].part == part)
        group.pairs[at].kind = kind;
    else
        group.pairs.insert(group.pairs.begin() + std::ptrdiff_t(at), bfsmPART_PAIR{part, kind});
}

void bfsmPART_TABLE::ErasePairs(bfsmPART_GROUP& group, int32_t position, int32_t n)
{
    const int32_t count = int32_t(group.pairs.size());
    if (position < 0 || position >= count || n <= 0)
        return;
    const int32_t end = n > count - position ? count : position + n;
    group.pairs.erase(group.pairs.begin() + position, group.pairs.begin() + end);
}

void bfsmPART_TABLE::TruncateGroups(int32_t n)
{
    if (n >= 0 && n < Count())
        groups.erase(groups.begin() + n, groups.end());
}

void bfsmPART_TABLE::Set(dsSTRID group, dsSTRID part, dsSTRID kind)
{
    static const dsSTRID empty("empty");
    if (kind == empty) {
        const int32_t at = FindGroup(group);
        if (at >= 0)
            ErasePairs(groups[size_t(at)], FindPair(groups[size_t(at)], part), 1);
        return;
    }
    SetPair(groups[size_t(FindOrAddGroup(group))], part, kind);
}

dsSTRID bfsmPART_TABLE::Kind(dsSTRID group, dsSTRID part) const
{
    const int32_t at = FindGroup(group);
    if (at < 0)
        return dsSTRID();
    const bfsmPART_GROUP& g = groups[size_t(at)];
    const int32_t pair = FindPair(g, part);
    return pair >= 0 ? g.pairs[size_t(pair)].kind : dsSTRID();
}

void bfsmPART_TABLE::Read(const psSECTION& body)
{
    if (body.IsNull())
        return;
    for (int32_t category = 0; category < bfsmPART_CATEGORY_COUNT; ++category) {
        const dsSTRID group = bfsmPartGroupName(category);
        psSECTION parts;
        if (!body.ReadSection(group.GetStr(), parts) || parts.IsNull())
            continue;
        FindOrAddGroup(group);
        for (int i = 0; i < parts.Count(); ++i) {
            const dsSTRID part = parts.GetKeyName(i);
            dsSTRING kind;
            if (part.IsValid() && dsDataToString(parts.GetValueAt(i), kind) && kind.Length() > 0)
                Set(group, part, dsSTRID(kind));
        }
    }
}

// --- the mover --------------------------------------------------------------------------

void bfsmMOVER_CDT::Attach(cdtCHAR* part)
{
    if (part == m_part)
        return;
    Detach();
    m_part = part;
    if (m_part)
        m_part->SetMatrixSource(&m_source);
}

void bfsmMOVER_CDT::Detach()
{
    if (m_part)
        m_part->SetMatrixSource(nullptr);
    m_part = nullptr;
}

bfsmMOVER::bfsmMOVER(dsSHARED_PTR<bfsmPART_SET> parts) : partSet(std::move(parts)) {}

// The members go in reverse order of declaration.
bfsmMOVER::~bfsmMOVER() = default;

void bfsmMOVER::SelectFirstParts()
{
    if (!partSet) {
        cdt.Detach();
        anim.Release();
        collision.Release();
        movement.Release();
        ragdoll.Release();
        return;
    }
    anim = First(partSet->anim);
    collision = First(partSet->collision);
    movement = First(partSet->movement);
    ragdoll = First(partSet->ragdoll);
    if (cdt.GetPart() != collision.Get())
        cdt.Detach();
}

void bfsmMOVER::IntegrateRequests(bfsmBODY_DATA& body, float dt)
{
    bfsmMOVE_BLOCK& block = body.move;
    objINSTANCE* instance = partSet ? partSet->GetInstance() : nullptr;
    m3dV position = block.position;
    if (instance)
        instance->GetPos(position);
    m3dV up = block.up;
    if (!up.Normalize())
        up = m3dV{0.0f, 1.0f, 0.0f};
    block.frameTime = dt;
    block.goalPosition = body.states.moveTarget;
    m3dV forward = body.states.aimDirection - up * m3dV::Dot(body.states.aimDirection, up);
    if (forward.IsFinite() && forward.Normalize())
        block.targetForward = forward;

    if (block.flags2 & bfsmMOVE2_MOVING) {
        m3dV offset = body.states.moveTarget - position;
        offset = offset - up * m3dV::Dot(offset, up);
        const float distance = offset.Length();
        block.flags2 &= ~uint32_t(bfsmMOVE2_GOAL_NEAR | bfsmMOVE2_GOAL_EXACT);
        if (distance < kArrivedDistance)
            block.flags2 |= bfsmMOVE2_GOAL_EXACT;
        if (block.stopDistance > 0.0f && distance <= block.stopDistance)
            block.flags2 |= bfsmMOVE2_GOAL_NEAR;
    }

    const bool driving = (block.flags2 & bfsmMOVE2_MOVER_ACTIVE) != 0;
    if (driving && block.jumpRequest && block.carriedVelocity.IsFinite()) {
        m_jumpVelocity = block.carriedVelocity;
        m_jumpBase = m3dV::Dot(position, up);
        m_jumping = true;
        block.carriedVelocity = m3dV{0.0f, 0.0f, 0.0f};
    }
    if (!driving)
        m_jumping = false;
    if (driving && dt > 0.0f) {
        m3dV velocity = block.speedAccumulator;
        if (m_jumping) {
            velocity = velocity + m_jumpVelocity;
            m_jumpVelocity = m_jumpVelocity - up * (block.gravity.Length() * dt);
        }
        if (velocity.IsFinite()) {
            position = position + velocity * dt;
            // Back at the height it left from, the jump is over.
            const float height = m3dV::Dot(position, up);
            if (m_jumping && m3dV::Dot(m_jumpVelocity, up) < 0.0f && height <= m_jumpBase) {
                position = position + up * (m_jumpBase - height);
                m_jumping = false;
            }
            block.position = position;
            if (instance)
                instance->SetPosition(position);
        }
    }
    if (!m_jumping)
        m_jumpVelocity = m3dV{0.0f, 0.0f, 0.0f};

    block.flags2 &= ~uint32_t(bfsmMOVE2_MOVING | bfsmMOVE2_SMOOTH_TURN | bfsmMOVE2_MOVER_ACTIVE);
    block.stopDistance = 0.0f;
    block.jumpRequest = false;
}
