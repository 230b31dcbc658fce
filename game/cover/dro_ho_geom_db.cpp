/*
 * Builds the wall edges used as cover in zero gravity and keeps their records beside the engine's
 * normal ones. An object's geometry type decides whether it gets a wall record, a normal one, both
 * or neither. Building a record validates its edges, as a rule classifies both ends of each
 * against the neighbours, and prunes last. Edge markers work on built records, since they follow
 * the end flags set there: they mark edges, spread the mark along connected ends and cut the links
 * that leave the marked stretch.
 */
#include "game/cover/dro_ho_geom_db.h"

#include "engine/colactor/gs_engine_iface.h"
#include "engine/cover/ho_edge_query.h"
#include "game/cover/dro_ho_edge_search.h"

namespace {

// Validation and corner limits (degrees, units).
constexpr float kMinEdgeLength = 0.1f;
constexpr float kMaxTwinTilt = 30.0f;
constexpr float kMaxNeighbourTilt = 80.0f;
constexpr float kOpenCorner = 225.0f;
constexpr float kOuterCorner = 260.0f;
constexpr float kConnectedCorner = 80.0f;
constexpr int32_t kZeroGravityQueryType = 11;

// The geometry type of an object: 0 none (no block), 1 "normal_g",
// 2 "zero_g" or "zero_g_exit", 3 missing or any other value.
int32_t GeometryType(const m3dOBJECT* object)
{
    if (!object)
        return 0;
    gsPARAM_TABLE* table = gsEngineIface->NewParamTable(object);
    // Stays 0 when the object has no geometry block, and AcceptObject then refuses it for both
    // kinds; a block with an unknown type gives 3, which both kinds accept.
    int32_t type = 0;
    if (gsEngineIface->SelectParamBlock(table, hoGEOMETRY_BLOCK)) {
        if (gsEngineIface->HasParamValue(table, "geomType", "zero_g") ||
            gsEngineIface->HasParamValue(table, "geomType", "zero_g_exit"))
            type = 2;
        else if (gsEngineIface->HasParamValue(table, "geomType", "normal_g"))
            type = 1;
        else
            type = 3;
    }
    gsEngineIface->DeleteParamTable(table);
    return type;
}

}   // namespace

// --- hoEDGE_WLN -------------------------------------------------------------------------------

hoEDGE_WLN::hoEDGE_WLN(int32_t a, int32_t b, int32_t triangleIndex) : hoEDGE(a, b, triangleIndex)
{
    nameId = dsSTRID("wln");
}

// An edge without an owner counts as enabled. hoScoreEdgeEnabled applies the same rule, so the two
// must change together.
bool hoEDGE_WLN::IsEnabled() const { return !owner || !(owner->flags & hoREC_MARKED) || (flags & hoEDGE_MARKED); }

uint32_t hoEDGE_WLN::DebugColour(int32_t shade) const
{
    if (shade == 2)
        return 0xFFFFFFFFu;
    const bool dark = shade != 0;
    // Validity is tested first, so an edge that is both invalid and disabled shows red, not grey.
    if (!(flags & hoEDGE_VALID))
        return dark ? 0xFF550000u : 0xFFFF1111u;
    if (!IsEnabled())
        return dark ? 0xFF333333u : 0xFF888888u;
    return dark ? 0xFF000055u : 0xFF1111FFu;
}

// --- hoGEOM_REC_WLN ---------------------------------------------------------------------------

hoEDGE* hoGEOM_REC_WLN::CreateEdge(int32_t a, int32_t b, int32_t triangleIndex)
{
    return new hoEDGE_WLN(a, b, triangleIndex);
}

void hoGEOM_REC_WLN::ReadProperties()
{
    hoGEOM_REC::ReadProperties();
    if (gsPARAM_TABLE* table = OpenGeometryBlock()) {
        if (IsValue(table, "geomType", "zero_g_exit"))
            flags |= hoREC_EXIT;
        CloseProperties(table);
    }
}

void hoGEOM_REC_WLN::ValidateEdge(hoEDGE& edge, bool clearance) const
{
    if (!(edge.length >= kMinEdgeLength))   // NaN too
        return;
    m3dMATR middle;
    edge.FrameAt(middle, edge.length * 0.5f, nullptr);
    const m3dV y = hoMatrixRow(middle, 1);
    const m3dV z = hoMatrixRow(middle, 2);
    const m3dV p = hoMatrixRow(middle, 3);
    // This edge's up axis is compared with the twin's normal, not with the twin's up axis: on a
    // square wall top the two coincide (0 degrees), while 40 degrees apart leaves the edge
    // invalid. An edge without a twin skips the test.
    if (edge.twin) {
        m3dMATR twin;
        edge.twin->FrameAt(twin, 0.0f, nullptr);
        if (m3dV::AngleDeg(y, hoMatrixRow(twin, 2)) > kMaxTwinTilt)
            return;
    }
    if (clearance) {
        // With y straight up and the edge at height 10, the first ray climbs from 9.5, just off
        // the wall, to 10.1 one unit out; the second rises from there to 10.6. A hit on either
        // leaves the edge invalid.
        const m3dV under = p - y * 0.5f + z * 0.1f;
        const m3dV out = p + z * 1.0f + y * 0.1f;
        m3dOBJECT* own = Object();
        gsRAY_RESULT hit;
        if (gsEngineIface->RayQueryFiltered(under, out, own, gsFILTER_SETTINGS{}, nullptr, nullptr, &hit))
            return;
        if (gsEngineIface->RayQueryFiltered(out, out + y * 0.5f, own, gsFILTER_SETTINGS{}, nullptr, nullptr, &hit))
            return;
    }
    edge.flags |= hoEDGE_VALID;
}

// Picks the neighbour that turns most sharply inward at this end, moves it to the front of the
// list and derives the end flags and usable range from its angle. The angle is 180 for a straight
// continuation, less for an inner corner and more for an outer one. So 180 is connected, 240 is
// open and connected, and 270 is open and outer.
void hoGEOM_REC_WLN::ClassifyEnd(hoEDGE& edge, int32_t end)
{
    uint16_t& endFlags = edge.endFlags[end];
    dsVECTOR<hoEDGE*>& list = edge.neighbours[end];
    m3dMATR frame;
    edge.FrameAt(frame, 0.0f, nullptr);
    const m3dV y = hoMatrixRow(frame, 1);
    const m3dV z = hoMatrixRow(frame, 2);
    float best = hoSCORE_START;
    int32_t chosen = -1;
    for (int32_t i = 0; i < list.Count(); ++i) {
        m3dMATR other;
        list[i]->FrameAt(other, 0.0f, nullptr);
        if (m3dV::AngleDeg(y, hoMatrixRow(other, 1)) > kMaxNeighbourTilt)
            continue;
        const float a = m3dV::SignedAngleAroundAxisDeg(hoMatrixRow(other, 2), z, y) + 180.0f;
        // The two ends see the same turn with opposite signs, so end 0 mirrors the angle: a signed
        // angle of +90 is 270 at end 1 but 90 at end 0.
        const float v = end == 1 ? a : 360.0f - a;
        if (v < best) {
            best = v;
            chosen = i;
        }
    }
    // No neighbour at all, or each one tilted too far from this edge's up axis.
    if (chosen < 0) {
        endFlags |= hoEND_OPEN;
        return;
    }
    hoEDGE* neighbour = list[chosen];
    // Element 0 is the neighbour that counts from here on: the marker spreading below and the
    // highlight walk read only that one, so a later reordering of the list would break both.
    list[chosen] = list[0];
    list[0] = neighbour;
    if (best > kOpenCorner)
        endFlags |= hoEND_OPEN;
    else
        endFlags &= uint16_t(~hoEND_OPEN);
    // Leaves before the range is touched: an outer corner takes no room from the edge.
    if (best > kOuterCorner) {
        endFlags |= hoEND_OUTER;
        return;
    }
    // The corner moves the range's bound on its own side: end 1 is the
    // start side (distance 0), end 0 the end side (distance = length).
    const float offset = edge.CornerOffset(*neighbour, y, end);
    // A negative offset shortens the range: -0.3 on an edge of length 4 gives a start of 0.3, or
    // an end of 3.7 on the other side.
    if (end == 1)
        edge.usableStart = -offset;
    else
        edge.usableEnd = edge.length + offset;
    // A sharp inner corner, at 80 or less, still moves the range but does not link the two edges.
    if (best > kConnectedCorner)
        endFlags |= hoEND_CONNECTED;
    else
        endFlags &= uint16_t(~hoEND_CONNECTED);
}

void hoGEOM_REC_WLN::Build()
{
    gsPARAM_TABLE* table = OpenGeometryBlock();
    // The table may be null when the object has no geometry block; each key then counts as not set
    // and the edges take the ordinary route.
    const uint16_t highlight = table && IsValue(table, "noEdgeHighlight", "yes") ? hoEDGE_NO_HIGHLIGHT : 0;
    const bool splinter = table && IsValue(table, "isSplinter", "yes");
    if (table && IsValue(table, "geomType", "zero_g_exit")) {
        for (hoEDGE* edge : edges)
            edge->flags |= uint16_t(highlight | hoEDGE_VALID);
    } else {
        for (hoEDGE* edge : edges) {
            edge->flags |= highlight;
            ValidateEdge(*edge, !splinter);
        }
        // Splinters skip classification as well as the clearance rays, so this step gives their
        // ends no flags and no moved range.
        if (!splinter) {
            for (hoEDGE* edge : edges) {
                ClassifyEnd(*edge, 1);
                ClassifyEnd(*edge, 0);
            }
        }
    }
    // Has to come last: ValidateEdge sets the flag that Prune keeps edges by, and pruning earlier
    // would drop edges not yet tested.
    Prune(hoEDGE_VALID);
    if (table)
        CloseProperties(table);
}

// --- hoGEOM_DB_GAME ---------------------------------------------------------------------------

hoGEOM_DB_GAME::~hoGEOM_DB_GAME() { m_wln.DeleteAll(); }

void hoGEOM_DB_GAME::SaveCache(fioFILE& file)
{
    // The wall set goes first, and LoadCache must read in the same order; a failed wall set there
    // stops the load before the base reads its part.
    WriteSet(file, m_wln, hoKIND_WLN);
    hoGEOM_DB::SaveCache(file);
}

bool hoGEOM_DB_GAME::LoadCache(fioFILE& file) { return ReadSet(file, m_wln, hoKIND_WLN) && hoGEOM_DB::LoadCache(file); }

void hoGEOM_DB_GAME::CollectRecords(dsVECTOR<hoGEOM_REC*>& list, uint8_t kind)
{
    if (kind == hoKIND_WLN)
        for (hoGEOM_REC* record : m_wln)
            if (record->IsValid())
                list.Push(record);
    hoGEOM_DB::CollectRecords(list, kind);
}

bool hoGEOM_DB_GAME::AcceptObject(m3dOBJECT* object, uint8_t kind)
{
    const int32_t type = GeometryType(object);
    if (kind == hoKIND_NORMAL)
        return type == 1 || type == 3;
    if (kind == hoKIND_WLN)
        return type == 2 || type == 3;
    return false;
}

hoGEOM_REC* hoGEOM_DB_GAME::CreateRecord(entENTITY* owner, m3dOBJECT* object, uint8_t kind, bool build)
{
    if (kind != hoKIND_WLN)
        return hoGEOM_DB::CreateRecord(owner, object, kind, build);
    hoGEOM_REC* record = new hoGEOM_REC_WLN();
    record->Attach(owner, object, build);
    return record;
}

hoRECORD_TABLE& hoGEOM_DB_GAME::RecordTable(uint8_t kind)
{
    return kind == hoKIND_WLN ? m_wln : hoGEOM_DB::RecordTable(kind);
}

void hoGEOM_DB_GAME::AddObject(m3dOBJECT* object)
{
    hoGEOM_DB::AddObject(object);
    // Runs in addition to the base's own handling, so an object of type 3 can end up with a record
    // of each kind. The table owns the record; Clear and the destructor delete it.
    if (AcceptObject(object, hoKIND_WLN))
        m_wln.Insert(CreateRecord(nullptr, object, hoKIND_WLN, true));
}

void hoGEOM_DB_GAME::Clear()
{
    m_wln.DeleteAll();
    hoGEOM_DB::Clear();
}

void hoGEOM_DB_GAME::EnableAll()
{
    for (hoGEOM_REC* record : m_wln)
        record->enabled = 1;
    hoGEOM_DB::EnableAll();
}

void hoGEOM_DB_GAME::AddObjectToList(m3dOBJECT* object, dsVECTOR<hoGEOM_REC*>& list)
{
    // This record goes into the caller's list and not into m_wln, so Clear and EnableAll here do
    // not reach it. It carries the object's entity, where AddObject passes null.
    if (AcceptObject(object, hoKIND_WLN))
        InsertSorted(list, CreateRecord(gsEngineIface->GetObjectEntity(object), object, hoKIND_WLN, true));
    hoGEOM_DB::AddObjectToList(object, list);
}

void hoGEOM_DB_GAME::ApplyEdgeMarkers(m3dOBJECT* root, dsVECTOR<hoGEOM_REC*>& records)
{
    entENTITY* owner = gsEngineIface->GetObjectEntity(root);
    if (!owner)
        return;
    dsVECTOR<m3dOBJECT*> enable;
    dsVECTOR<m3dOBJECT*> disable;
    CollectMarkers(enable, disable, owner);
    // Without markers no record gets hoREC_MARKED, which leaves each edge enabled.
    if (enable.IsEmpty() && disable.IsEmpty())
        return;
    // Finds the edge a marker stands at, from the marker's own matrix. hoFindEdge scores without
    // looking at marker flags, so an edge can be found even when its record is already marked and
    // the edge is not.
    auto markerEdge = [](m3dOBJECT* marker) {
        const m3dMATR at = gsEngineIface->GetObjectMatrix(marker);
        hoEDGE_QUERY query;
        query.SetFrame(at, at, kZeroGravityQueryType);
        query.flags |= hoQF_FLIP2 | hoQF_MARKED | hoQF_ZERO_GRAVITY;
        query.edgeOffsetLeftHigh = 0.0f;
        query.edgeOffsetRightHigh = 0.0f;
        return hoFindEdge(query);
    };
    // Disabling runs before enabling, so an edge named by both kinds of marker ends up marked. The
    // mask clears the low eight flag bits and keeps the rest: 0x1234 becomes 0x1200.
    for (m3dOBJECT* marker : disable) {
        const hoEDGE_REF found = markerEdge(marker);
        if (hoEDGE* edge = found.GetEdge())
            edge->flags &= uint16_t(~0xFFu);
    }
    for (m3dOBJECT* marker : enable) {
        const hoEDGE_REF found = markerEdge(marker);
        if (hoEDGE* edge = found.GetEdge())
            edge->flags |= hoEDGE_MARKED;
    }
    // Spreading along connected ends until a pass changes nothing; each
    // pass that changes something marks at least one more edge, so the
    // passes are bounded by the number of edges.
    int32_t total = 0;
    for (const hoGEOM_REC* record : records)
        total += record->edges.Count();
    for (int32_t pass = 0; pass <= total; ++pass) {
        bool changed = false;
        for (hoGEOM_REC* record : records) {
            for (hoEDGE* edge : record->edges) {
                if (!(edge->flags & hoEDGE_MARKED))
                    continue;
                // With edges visited in the order C, B, A and only A marked, the first pass marks
                // B, the second C, and the third changes nothing. That last pass is still needed:
                // it flags the record of an edge marked after its own turn.
                record->flags |= hoREC_MARKED;
                for (int32_t end = 0; end < 2; ++end) {
                    if (!(edge->endFlags[end] & hoEND_CONNECTED) || edge->neighbours[end].IsEmpty())
                        continue;
                    hoEDGE* next = edge->neighbours[end][0];
                    if ((next->flags & hoEDGE_VALID) && !(next->flags & hoEDGE_MARKED)) {
                        next->flags |= hoEDGE_MARKED;
                        changed = true;
                    }
                }
            }
        }
        if (!changed)
            break;
    }
    // Cuts the links from marked edges to unmarked ones, so that following the end flags cannot
    // leave the marked stretch. It must wait until the spreading has finished, or it would cut
    // links the mark had yet to cross.
    for (hoGEOM_REC* record : records) {
        if (!(record->flags & hoREC_MARKED))
            continue;
        for (hoEDGE* edge : record->edges) {
            if (!(edge->flags & hoEDGE_MARKED))
                continue;
            for (int32_t end = 0; end < 2; ++end) {
                if (!(edge->endFlags[end] & (hoEND_CONNECTED | hoEND_OUTER)) || edge->neighbours[end].IsEmpty())
                    continue;
                // Outer corners are cut here too although the mark never spreads round them; such
                // a link survives only if the edge beyond was marked in another way.
                if (!(edge->neighbours[end][0]->flags & hoEDGE_MARKED))
                    edge->endFlags[end] &= uint16_t(~(hoEND_CONNECTED | hoEND_OUTER));
            }
        }
    }
}
