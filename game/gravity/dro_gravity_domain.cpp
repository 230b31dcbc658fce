/*
 * Answers which gravity source applies at a point, for a box or under a network id, from the
 * started gravity domains and their volumes. Each domain embeds its source and holds a back
 * pointer, m_listedIn, to the system whose list it is in; the list keeps a world box per domain as
 * a cheap first test before the exact volume. Starting, rebuilding and ending a domain keep list,
 * box and back pointer in step. Locking or unlocking calls the observer at once and sets a dirty
 * flag that the next system update turns into the changed flag.
 */
#include "game/gravity/dro_gravity_domain.h"

#include <cfloat>
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/obj/obj_instance.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_section.h"

namespace {

// Below this a strength or a gravity vector counts as zero.
constexpr float kZeroStrength = 1e-6f;

droGRAVITY_LOCK_OBSERVER gLockObserver = nullptr;

const domGRAVITY_DESC& DefaultDesc()
{
    static const domGRAVITY_DESC desc;
    return desc;
}

// The world gravity strength: the negated vertical gravity of the physics
// system (9.8 for the usual world); 0 without one.
float WorldGravityStrength()
{
    physSYSTEM* system = physGetSystem();
    return system ? -system->GetGravityY() : 0.0f;
}

}   // namespace

// --- the description ---------------------------------------------------------------------

void domGRAVITY_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    gsDOMAIN_DESC::DeclareFields(section, context);
    section.GetFloat("playerRiseHeight", playerRiseHeight);
    section.GetFloat("playerRiseTime", playerRiseTime);
    section.GetFloat("maxZeroGJumpDist", maxZeroGJumpDist);
    // GetBool writes an int, so both switches are read through this variable and copied only when
    // the key was found; otherwise the inherited value stays.
    int flag = 0;
    if (section.GetBool("isForcedZeroGravity", flag))
        isForcedZeroGravity = flag != 0;
    if (section.GetBool("isSmoothChange", flag))
        isSmoothChange = flag != 0;
    section.GetFloat("timeSmoothChange", timeSmoothChange);
}

// --- the domain --------------------------------------------------------------------------

const domGRAVITY_DESC& domGRAVITY::GetGravityDesc() const
{
    // The cast also gives null for a missing description or one of another class, and the shared
    // defaults answer then.
    const auto* desc = dynamic_cast<const domGRAVITY_DESC*>(GetClassDesc());
    return desc ? *desc : DefaultDesc();
}

float domGRAVITY::GetMaxZeroGJumpDist() const { return GetGravityDesc().maxZeroGJumpDist; }

// The end message, Term and the destructor can each take the domain off the list.
// RemoveGravityDomain clears m_listedIn, so whichever comes first does the work and the others
// skip it.
domGRAVITY::~domGRAVITY()
{
    if (m_listedIn)
        m_listedIn->RemoveGravityDomain(this);
}

domGRAVITY_SYS* domGRAVITY::GravitySystem() const { return dynamic_cast<domGRAVITY_SYS*>(GetSystem()); }

int domGRAVITY::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    // The base clears the volume and forgets the system at its end.
    if (id == iaMSG_TERM && m_listedIn)
        m_listedIn->RemoveGravityDomain(this);
    const int reply = gsDOMAIN::DefaultMessage(id, data, sender);
    // This follows the base's handling because the axis and the box are both read from the volume
    // the base has just built.
    if (id == iaMSG_LEVEL_STARTED) {
        TakeVolumeAxis();
        if (m_listedIn)
            m_listedIn->SetDomainBox(this);
    }
    return reply;
}

bool domGRAVITY::Init(intptr_t data)
{
    // The base builds the volume of a domain made while a level runs.
    const bool started = gsDOMAIN::Init(data);
    if (!started)
        return false;
    TakeVolumeAxis();
    // The m_listedIn test keeps a domain from being listed twice.
    if (domGRAVITY_SYS* system = GravitySystem(); system && !m_listedIn)
        system->AddGravityDomain(this);
    return true;
}

void domGRAVITY::Term()
{
    if (m_listedIn)
        m_listedIn->RemoveGravityDomain(this);
    gsDOMAIN::Term();
}

void domGRAVITY::UpdateVolumes()
{
    // The base moves the volumes first; a box taken before that would still describe the old
    // place, and the queries would reject points by it.
    gsDOMAIN::UpdateVolumes();
    if (m_listedIn)
        m_listedIn->SetDomainBox(this);
}

void domGRAVITY::TakeVolumeAxis()
{
    // A domain that already pulls keeps its direction, and so does one forced to zero gravity. For
    // the others a volume normal of (0, 1, 0) gives the direction (0, -1, 0).
    if (std::fabs(m_source.strength) >= kZeroStrength || GetGravityDesc().isForcedZeroGravity)
        return;
    const m3dV& axis = GetVolume().normal;
    m_source.direction = {-axis.x, -axis.y, -axis.z};
}

void domGRAVITY::ApplyLock()
{
    gsDOMAIN::ApplyLock();
    NotifyLockChange();
}

void domGRAVITY::ApplyUnlock()
{
    gsDOMAIN::ApplyUnlock();
    NotifyLockChange();
}

// Both lock paths end here, after the base has changed the lock state, so an observer that queries
// the system already sees the new state.
void domGRAVITY::NotifyLockChange()
{
    if (gLockObserver)
        gLockObserver();
    if (auto* system = dynamic_cast<domGRAVITY_SYS*>(GetSystem()))
        system->MarkDirty();
}

void domGRAVITY::ResolveDirectionObject()
{
    dsSTRING wanted = GetName();
    wanted += "_gravdir";
    iaIACTOR_ITERATOR it;
    for (it.Start(); it.Get(); it.Next()) {
        auto* entity = dynamic_cast<entENTITY*>(it.Get());
        if (!entity || !(entity->GetName() == wanted))
            continue;
        // The identity matrix stands in for an entity without an instance, whose direction is then
        // (0, 0, 1).
        m3dMATR matrix;
        matrix.SetIdentity();
        if (objINSTANCE* instance = entity->GetInstance())
            instance->GetMatrix(matrix);
        m_source.direction = {matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]};
        if (!GetGravityDesc().isForcedZeroGravity)
            m_source.strength = WorldGravityStrength();
        // A scaled entity would give a longer axis; with unit length the strength alone sets how
        // hard the domain pulls.
        m_source.direction.NormalizeOrUp();
        m_source.directionFromObject = true;
        return;
    }
}

// --- the embedded source -----------------------------------------------------------------

bool domGRAVITY::SOURCE::Accepts(const m3dOBOX& box) const
{
    // A domain that pulls accepts each box without a geometry test; only a weightless one looks at
    // its volume.
    if (std::fabs(strength) >= kZeroStrength)
        return true;
    // The box is shifted two units against the direction before the test. With direction (0, -1,
    // 0) a corner at y = 1 moves to y = 3, so the test is made above the box's real place.
    m3dOBOX moved = box;
    moved.corner = {box.corner.x - 2.0f * direction.x, box.corner.y - 2.0f * direction.y,
                    box.corner.z - 2.0f * direction.z};
    m3dBOX bounds;
    moved.GetAABB(bounds);
    return m_domain.GetVolume().OverlapsBox(bounds);
}

float domGRAVITY::SOURCE::GetPlayerRiseHeight() const { return m_domain.GetGravityDesc().playerRiseHeight; }

float domGRAVITY::SOURCE::GetPlayerRiseTime() const
{
    const domGRAVITY_DESC& desc = m_domain.GetGravityDesc();
    // A negative time means it is derived from the height: the defaults, time -1 and height 2.5,
    // give about 1.58. A height of zero or less gives 0, which also keeps a negative number out of
    // the square root.
    if (desc.playerRiseTime >= 0.0f)
        return desc.playerRiseTime;
    return desc.playerRiseHeight > 0.0f ? std::sqrt(desc.playerRiseHeight) : 0.0f;
}

bool domGRAVITY::SOURCE::IsSmoothChange() const
{
    // The description's switch counts only while the source has a strength, so a weightless domain
    // never reports a smooth change.
    return m_domain.GetGravityDesc().isSmoothChange && std::fabs(strength) >= kZeroStrength;
}

float domGRAVITY::SOURCE::GetSmoothChangeTime() const { return m_domain.GetGravityDesc().timeSmoothChange; }

int32_t domGRAVITY::SOURCE::GetOwnerNetId() const { return gsGetDomainNet().GetNetId(m_domain); }

void domGRAVITY::SOURCE::GetName(dsSTRING& out) const { out = m_domain.GetName(); }

// --- the system --------------------------------------------------------------------------

domGRAVITY_SYS::~domGRAVITY_SYS()
{
    // Domains that outlive the system must lose their back pointer here, or their own end would
    // call into a destroyed system.
    for (const DOMAIN_ENTRY& entry : m_gravityDomains)
        entry.domain->m_listedIn = nullptr;
    FreeZones();
}

namespace {

// The world box of a domain's volume, widened by a little more than the
// rounding of its corners; the whole world for a volume without triangles,
// which contains every point.
m3dBOX DomainBox(const cdtDOMAIN_VOLUME& volume)
{
    if (volume.GetTriangleCount() == 0)
        return {{-FLT_MAX, -FLT_MAX, -FLT_MAX}, {FLT_MAX, FLT_MAX, FLT_MAX}};
    m3dBOX box;
    volume.WorldBounds(box);
    const auto widen = [](float& low, float& high) {
        // The margin grows with the coordinates, as float rounding does. For an axis from -100 to
        // 200 it is 0.001 + 0.002 = 0.003, giving -100.003 to 200.003.
        const float margin = 1e-3f + 1e-5f * std::fmax(std::fabs(low), std::fabs(high));
        low -= margin;
        high += margin;
    };
    widen(box.min.x, box.max.x);
    widen(box.min.y, box.max.y);
    widen(box.min.z, box.max.z);
    return box;
}

// Points on the faces count as inside.
bool BoxHolds(const m3dBOX& box, const m3dV& p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

}   // namespace

void domGRAVITY_SYS::AddGravityDomain(domGRAVITY* domain)
{
    domain->m_listedIn = this;
    m_gravityDomains.Push(DOMAIN_ENTRY{DomainBox(domain->GetVolume()), domain});
}

void domGRAVITY_SYS::RemoveGravityDomain(const domGRAVITY* domain)
{
    for (int32_t i = 0; i < m_gravityDomains.Count(); ++i) {
        if (m_gravityDomains[i].domain == domain) {
            // The back pointer is cleared through the entry, since the parameter is const, and
            // before Erase takes the entry away.
            m_gravityDomains[i].domain->m_listedIn = nullptr;
            m_gravityDomains.Erase(i);
            return;
        }
    }
}

void domGRAVITY_SYS::SetDomainBox(const domGRAVITY* domain)
{
    for (DOMAIN_ENTRY& entry : m_gravityDomains) {
        if (entry.domain == domain) {
            entry.box = DomainBox(domain->GetVolume());
            return;
        }
    }
}

void domGRAVITY_SYS::SetLockObserver(droGRAVITY_LOCK_OBSERVER observer) { gLockObserver = observer; }

droGRAVITY_LOCK_OBSERVER domGRAVITY_SYS::GetLockObserver() { return gLockObserver; }

void domGRAVITY_SYS::Update()
{
    gsDOMAIN_SYS::Update();
    // The flag is lowered on each update and raised again only if something was marked dirty since
    // the last one, so a change is visible for one update however many locks caused it.
    m_changed = false;
    if (m_dirty) {
        m_changed = true;
        m_dirty = false;
    }
}

void domGRAVITY_SYS::LevelEnd()
{
    gsDOMAIN_SYS::LevelEnd();
    FreeZones();
}

void domGRAVITY_SYS::FreeZones()
{
    // The list is emptied after the deletes, so running this at level end and again in the
    // destructor frees no zone twice.
    for (droGRAVITY_ZONE* zone : m_zones)
        delete zone;
    m_zones.Clear();
}

void domGRAVITY_SYS::OnLevelLoading()
{
    for (const DOMAIN_ENTRY& entry : m_gravityDomains)
        entry.domain->ResolveDirectionObject();
    // Changes marked before or during loading are dropped, so the first update afterwards does not
    // report them.
    m_dirty = false;
    m_changed = false;
}

droGRAVITY_SOURCE* domGRAVITY_SYS::FindSourceAtPoint(const m3dV& point) const
{
    for (const DOMAIN_ENTRY& entry : m_gravityDomains) {
        // The box test spares most distant domains the exact volume test. It can only rule a
        // domain out; ContainsPoint decides.
        if (!BoxHolds(entry.box, point))
            continue;
        domGRAVITY* gravity = entry.domain;
        if (gravity->GetLockCount() <= 0 && gravity->GetVolume().ContainsPoint(point, nullptr))
            return &gravity->GetSource();
    }
    return nullptr;
}

droGRAVITY_SOURCE* domGRAVITY_SYS::FindSourceForBox(const m3dOBOX& box) const
{
    m3dV corners[8];
    box.GetCorners(corners);
    for (const DOMAIN_ENTRY& entry : m_gravityDomains) {
        domGRAVITY* gravity = entry.domain;
        // One corner inside the world box is enough to go on. All eight corners are then tried
        // against the volume, and the first one inside settles the answer.
        bool near = false;
        for (const m3dV& corner : corners)
            near = near || BoxHolds(entry.box, corner);
        if (!near || gravity->GetLockCount() > 0)
            continue;
        for (const m3dV& corner : corners)
            if (gravity->GetVolume().ContainsPoint(corner, nullptr))
                return &gravity->GetSource();
    }
    return nullptr;
}

int32_t domGRAVITY_SYS::AddZone(const droGRAVITY_ZONE_PARAMS& params)
{
    auto* zone = new droGRAVITY_ZONE(params);
    m_zones.Push(zone);
    return zone->GetId();
}

void domGRAVITY_SYS::RemoveZone(int32_t id)
{
    for (int32_t i = 0; i < m_zones.Count(); ++i) {
        if (m_zones[i]->GetId() == id) {
            // The zone is deleted while its pointer is still in the list; Erase then drops the
            // slot and moves later zones down, so callers should keep ids, not positions.
            delete m_zones[i];
            m_zones.Erase(i);
            return;
        }
    }
}

droGRAVITY_SOURCE* domGRAVITY_SYS::FindSourceByNetId(int32_t netId) const
{
    // -1 stands for no domain and is never looked up.
    if (netId == -1)
        return nullptr;
    // An unknown id and a domain of another class both end as null through the cast.
    auto* gravity = dynamic_cast<domGRAVITY*>(gsGetDomainNet().FindByNetId(netId));
    return gravity ? &gravity->GetSource() : nullptr;
}
