#include "engine/cover/ho_hideout_sys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/cover/ho_edge_search.h"
#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_place_net.h"
#include "engine/cover/ho_ref.h"
#include "engine/cover/ho_splinter.h"
#include "engine/cover/ho_user.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_iter.h"

namespace {

dsCLASS_MASK gHideoutSysMask;

// The joint angle beyond which two edges meet at a corner (degrees).
constexpr float kJointAngle = 70.0f;

// The collision flags of a splinter's object that EnableHO switches.
constexpr uint32_t kObjectSolid = 0x1000;
constexpr uint32_t kObjectFlag = 0x2000000;

// The network form of a place: the kind's bits, its kinds, the record
// place of a hideout without a named search record.
constexpr uint32_t kPlaceKindBits = 3;
constexpr uint32_t kPlaceNone = 1;
constexpr uint32_t kPlaceHideout = 3;
constexpr uint32_t kDefaultParams = 0xFFFF;

}   // namespace

// --- hoMOVER ---------------------------------------------------------------------------------

bool hoMOVER::HasArrived(float remaining, float carriedTime) const
{
    constexpr float kAtOnce = 0.01f;
    constexpr float kSlack = 0.000001f;
    return remaining < kAtOnce || (carriedTime > MinArrivalTime() && remaining <= ArrivalDistance() + kSlack);
}

const hoMOVER_FLAG_IDS& hoMoverFlagIds()
{
    static const hoMOVER_FLAG_IDS kIds = {
        fsmNameIndex(dsSTRID("ua_ho_pos_left")), fsmNameIndex(dsSTRID("ua_ho_pos_right")),
        fsmNameIndex(dsSTRID("ua_ho_pos_outer")), fsmNameIndex(dsSTRID("ua_ho_pos_low"))};
    return kIds;
}

bool hoMOVER::Carry(float frameTime, float remaining)
{
    carriedTime += frameTime;
    distanceToHideout = remaining;
    if (!m_arrived)
        m_arrived = HasArrived(remaining, carriedTime);
    return m_arrived;
}

bool hoMOVER::IsReady() const
{
    constexpr float kReadySlack = 0.1f;
    return !(flags & hoMOVER_HELD) && carriedTime > MinArrivalTime() + kReadySlack;
}

bool hoMOVER::ClearanceStep(float margin, float step)
{
    constexpr float kMeasureSlack = 0.1f;
    constexpr float kMostSteps = 3.0f;
    hoEDGE* edge = m_hideout ? m_hideout->position.GetEdge() : nullptr;
    if (!edge)
        return false;
    const float reach = margin + kMeasureSlack;
    const float offset = m_hideout->position.GetDistance();
    // Free length on each side within the reach; a side continuing into a
    // neighbour is free all the way.
    const float left = edge->NeighbourAt(false) ? reach : std::min(offset, reach);
    const float right = edge->NeighbourAt(true) ? reach : std::min(edge->length - offset, reach);
    blocked[0] = left < margin ? 1 : 0;
    blocked[1] = right < margin ? 1 : 0;
    float move = 0.0f;
    if (blocked[0] && blocked[1])
        move = edge->length * 0.5f - offset;   // both: towards the middle
    else if (blocked[0])
        move = margin - left;
    else if (blocked[1])
        move = right - margin;
    const float most = kMostSteps * std::fabs(step);
    move = std::clamp(move, -most, most);
    if (move == 0.0f)
        return false;
    m_hideout->position.Set(edge, std::clamp(offset + move, 0.0f, edge->length));
    m_hideout->UpdatePlacement();
    return true;
}

bool hoMOVER::KeepClear(float step)
{
    constexpr float kFloorMargin = 1.05f;
    const bool moved = ClearanceStep(kFloorMargin, step);
    if (moved)
        flags |= hoMOVER_CLEARED;
    return moved;
}

bool hoMOVER::IsAtTarget(const m3dV& point) const
{
    constexpr float kNearTarget = 2.0f;
    const hoEDGE* edge = m_hideout ? m_hideout->position.GetEdge() : nullptr;
    if (!edge)
        return false;
    m3dV at;
    edge->PointAt(at, m_hideout->position.GetDistance());
    return (point - at).Length() <= kNearTarget;
}

bool hoMOVER::CanContinue(const m3dV& point) const { return IsAtTarget(point) && m_hideout && m_hideout->IsValid(); }

void hoMOVER::ProjectMotion(m3dV& out, const m3dV& in, const m3dV& planeNormal) const
{
    m3dV normal = planeNormal;
    out = normal.Normalize() ? in - normal * m3dV::Dot(in, normal) : in;
}

void hoMOVER::UpdatePositionFlags(STRID_FLAGS& set) const
{
    const hoMOVER_FLAG_IDS& ids = hoMoverFlagIds();
    const hoEDGE* edge = m_hideout ? m_hideout->position.GetEdge() : nullptr;
    const auto put = [&set](int32_t id, bool on) {
        if (id < 0)
            return;
        if (on)
            set.Set(uint32_t(id));
        else
            set.Clear(uint32_t(id));
    };
    put(ids.left, blocked[0] != 0);
    put(ids.right, blocked[1] != 0);
    bool outer = false;
    for (int32_t side = 0; edge && side < 2; ++side)
        if (blocked[side] && (edge->endFlags[edge->EndAt(side == 1)] & hoEND_OUTER))
            outer = true;
    put(ids.outer, outer);
    put(ids.low, m_hideout && !(m_hideout->flags & hoHIDEOUT_HIGH));
}

// --- the description --------------------------------------------------------------------------

dsCLASS_MASK& hoHIDEOUT_SYS_DESC::ClassMask() { return gHideoutSysMask; }

void hoHIDEOUT_SYS_DESC::GetClassMask(dsCLASS_MASK& out) const { out = ClassMask(); }

void hoHIDEOUT_SYS_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    iactor::DeclareFields(section, context);
    for (psSECTION_ITERATOR it(section.GetSectionDef("hideouts"), PS_KIND_SECTION); !it.IsEnd(); it.Next()) {
        const dsSTRID name = it.GetKeyName();
        const int32_t at = FindParamsIndex(name);
        hoPARAMS& record = at >= 0 ? hideouts[at] : hideouts[hideouts.Push(hoPARAMS{})];
        record.ReadParams(it.GetSection());
        record.kindName = name;
    }
    angleEnterHideout = section.GetFloatDef("angleEnterHideout", angleEnterHideout);
    angleEnterHideoutWide = section.GetFloatDef("angleEnterHideoutWide", angleEnterHideoutWide);
    coeffEnterHideoutWide = section.GetFloatDef("coeffEnterHideoutWide", coeffEnterHideoutWide);
    hoHIDEOUT_SYS::SETTINGS& settings = hoHIDEOUT_SYS::Settings();
    settings.angleEnterHideout = angleEnterHideout;
    settings.angleEnterHideoutWide = angleEnterHideoutWide;
    settings.coeffEnterHideoutWide = coeffEnterHideoutWide;
}

int32_t hoHIDEOUT_SYS_DESC::FindParamsIndex(dsSTRID name) const
{
    for (int32_t i = 0; i < hideouts.Count(); ++i)
        if (hideouts[i].kindName == name)
            return i;
    return -1;
}

const hoPARAMS* hoHIDEOUT_SYS_DESC::FindParams(dsSTRID name) const
{
    const int32_t at = FindParamsIndex(name);
    return at >= 0 ? &hideouts[at] : nullptr;
}

// --- hideout_sys -------------------------------------------------------------------------------

void hideout_sys::AdjustEnterRequest(hoEDGE_QUERY&) {}

void hideout_sys::EnableHideouts(const char* name, bool enable) { (void)EnableHideoutsOfKinds(name, enable); }

hoEDGE_HIDEOUT* hideout_sys::FindHideout(const hoEDGE_QUERY& query)
{
    hoEDGE_HIDEOUT* hideout = CreateEdgeHideout(query);
    if (!hideout || !hideout->PlaceForQuery()) {
        delete hideout;
        return nullptr;
    }
    return hideout;
}

int32_t hideout_sys::ClassifyEdgeJoint(const hoEDGE_HIDEOUT& hideout, const hoEDGE& other, const hoEDGE_QUERY&)
{
    const hoEDGE* edge = hideout.position.GetEdge();
    if (!edge)
        return 6;
    m3dMATR mine;
    m3dMATR theirs;
    edge->FrameAt(mine, 0.0f, nullptr);
    other.FrameAt(theirs, 0.0f, nullptr);
    const m3dV axis{mine.m[1][0], mine.m[1][1], mine.m[1][2]};
    const float angle = m3dV::SignedAngleDeg(axis, edge->Direction(), other.Direction());
    return angle < -kJointAngle ? 7 : angle > kJointAngle ? 8 : 6;
}

hoMOVER* hideout_sys::CreateMoverAt(const hoEDGE_QUERY& query, const hoEDGE_REF& position)
{
    hoEDGE_HIDEOUT* hideout = CreateEdgeHideout(query);
    if (!hideout)
        return nullptr;
    hideout->position = position;
    hideout->UpdatePlacement();
    return CreateMover(hideout);
}

hoMOVER* hideout_sys::CreateMover(hoEDGE_HIDEOUT* hideout) { return new hoMOVER(hideout); }

hoEDGE_HIDEOUT* hideout_sys::CreateEdgeHideout(const hoEDGE_QUERY& query)
{
    return new hoEDGE_HIDEOUT(query, hoKIND_NORMAL);
}

hoGEOM_REC* hideout_sys::FindRecordByName(const char* name, uint8_t kind)
{
    dsVECTOR<hoGEOM_REC*> found;
    hoFindRecordsByName(name, kind, found);
    return found.IsEmpty() ? nullptr : found[0];
}

void hideout_sys::RecordsOfObject(const m3dOBJECT* object, dsVECTOR<hoGEOM_REC*>& out)
{
    if (hoGEOM_DB* db = hoGetGeomDb())
        db->RecordsOfObject(object, out);
}

void hideout_sys::GetMeleePoints(const hoEDGE_HIDEOUT&, dsVECTOR<m3dV>&) {}

void hideout_sys::HighlightEdge(const hoEDGE_HIDEOUT&, entENTITY*, int32_t, int32_t, bool) {}

void hideout_sys::ClearEdgeHighlight(entENTITY*, int32_t, bool) {}

const char* hideout_sys::KindName(uint8_t kind) const
{
    switch (kind) {
    case hoKIND_INVALID: return "invalid";
    case hoKIND_NORMAL: return "floor";
    default: return "unknown";
    }
}

bool hideout_sys::FindPath3D(const m3dV&, const m3dV&, dsVECTOR<m3dV>&) { return false; }

bool hideout_sys::StraightenPath3D(dsVECTOR<m3dV>&) { return false; }

int32_t hideout_sys::SearchTypeForState(const void*) const { return 2; }

void hideout_sys::AskBodyForQuery(entENTITY*, hoEDGE_QUERY&) {}

void hideout_sys::PrepareEnterRequest(entENTITY* character, const m3dMATR& matrix, hoEDGE_QUERY& query)
{
    AskBodyForQuery(character, query);
    query.SetFrame(matrix, matrix, 4);
    query.searchDistance = 5.0f;
}

void hideout_sys::GetNodeHideoutMatrix(const m3dMATR& nodeFrame, int32_t, uint8_t, m3dMATR& out)
{
    out = nodeFrame;
    out.Orthonormalize();
}

int32_t hideout_sys::EnableHideoutsOfKinds(const char* name, bool enable)
{
    dsVECTOR<hoGEOM_REC*> found;
    hoFindRecordsByName(name, hoKIND_NORMAL, found);
    bool splintersChanged = false;
    for (hoGEOM_REC* record : found) {
        if ((record->enabled != 0) != enable && (record->flags & hoREC_SPLINTER)) {
            if (m3dOBJECT* object = record->Object())
                object->flags = enable ? object->flags | kObjectSolid : object->flags & ~(kObjectSolid | kObjectFlag);
            splintersChanged = true;
        }
        record->enabled = enable ? 1 : 0;
    }
    if (splintersChanged)
        if (hoGEOM_DB* db = hoGetGeomDb()) {
            dsVECTOR<hoGEOM_REC*> records;
            db->AllRecords(records);
            hoLinkSplinterGroupsByName(records);
        }
    return found.Count();
}

void hideout_sys::WritePlace(ds::BIT_STREAM& stream, const hoEDGE_HIDEOUT* place)
{
    if (!place || place->position.IsEmpty()) {
        stream.Write(kPlaceNone, kPlaceKindBits);
        return;
    }
    stream.Write(kPlaceHideout, kPlaceKindBits);
    const auto* desc = dynamic_cast<const hoHIDEOUT_SYS_DESC*>(GetClassDesc());
    const int32_t entry = desc ? desc->FindParamsIndex(place->query.kindName) : -1;
    stream.Write(entry >= 0 ? uint32_t(entry) : kDefaultParams, 16);
    hoWriteEdgeRef(stream, place->position);
    stream.Write(place->flags, 8);
}

hoEDGE_HIDEOUT* hideout_sys::ReadPlace(ds::BIT_STREAM& stream, entENTITY*)
{
    uint32_t kind = 0;
    if (!stream.Read(kind, kPlaceKindBits) || kind != kPlaceHideout)
        return nullptr;
    uint32_t entry = 0;
    hoEDGE_REF at;
    uint32_t state = 0;
    if (!stream.Read(entry, 16) || !hoReadEdgeRef(stream, at) || !stream.Read(state, 8) || at.IsEmpty())
        return nullptr;
    const auto* desc = dynamic_cast<const hoHIDEOUT_SYS_DESC*>(GetClassDesc());
    const hoPARAMS defaults;
    const hoPARAMS& params =
        desc && entry < uint32_t(desc->hideouts.Count()) ? desc->hideouts[int32_t(entry)] : defaults;
    hoEDGE_HIDEOUT* hideout = CreateEdgeHideout(params);
    if (!hideout)
        return nullptr;
    hideout->position = at;
    hideout->UpdatePlacement();
    hideout->flags = uint8_t(state);
    return hideout;
}

void hideout_sys::Update()
{
    iaIACTOR::Update();
    if (hoGEOM_DB* db = hoGetGeomDb())
        db->Update();
}

void hideout_sys::OnLevelStarted()
{
    iaIACTOR::OnLevelStarted();
    hoHIDEOUT_GEOMETRY* geometry = hoGetHideoutGeometry();
    if (!geometry)
        return;
    // No cache read this level: built from the level's objects.
    if (!geometry->IsLoaded() && !geometry->IsBuilt())
        geometry->Build();
    geometry->CollectObjects();
    if (hoGEOM_DB* db = hoGetGeomDb()) {
        db->SetReferenceFlag(true);
        // The jump links of the open ends, then the diagnostic line of the
        // level's static cover.
        dsVECTOR<hoGEOM_REC*> records;
        db->CollectRecords(records, hoKIND_NORMAL);
        hoLinkOpenEnds(records);
        records.Clear();
        db->AllRecords(records);
        int32_t geometries = 0;
        int32_t edges = 0;
        int32_t valid = 0;
        for (const hoGEOM_REC* record : records) {
            if (record->hasOwner)
                continue;
            ++geometries;
            edges += record->EdgeCount();
            for (const hoEDGE* edge : record->edges)
                valid += (edge->flags & hoEDGE_VALID) != 0;
        }
        char line[96];
        std::snprintf(line, sizeof line, "cover: %d static geometries, %d edges, %d valid\n", int(geometries),
                      int(edges), int(valid));
        osDebugPrint(line);
    }
}

void hideout_sys::OnLevelEnded()
{
    hoSplintersGroupStart();   // its records go with the level
    if (hoGEOM_DB* db = hoGetGeomDb()) {
        db->SetReferenceFlag(false);
        db->LevelReset(1);
    }
    iaIACTOR::OnLevelEnded();
}

bool hoRegisterHideoutSysClass()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return false;
    if (!brand->FindDesc("hideout_sys"))
        BrandRegisterKindClass(brand, "hideout_sys", "iactor", &BrandCreateDesc<hoHIDEOUT_SYS_DESC>,
                               &BrandCopyDesc<hoHIDEOUT_SYS_DESC>, &iaCreateActorObject<hideout_sys>,
                               hoHIDEOUT_SYS_DESC::ClassMask(), &iactor::ClassMask());
    return brand->FindDesc("hideout_sys") != nullptr;
}
