/*
 * Links the edges of cover records split over several objects, so that cover runs on from one
 * object to the next. Records are sorted into groups by object name, then each edge collects the
 * group's edges that meet its ends, ordered by turn, and a shared classifier picks one per side
 * and sets the side flags and usable range. Linking rebuilds the neighbour lists with the pick at
 * element 0; reclassifying only reorders those lists, so it needs a linking before it. Records and
 * edges are borrowed, not owned.
 */
#include "engine/cover/ho_splinter.h"

#include <cmath>
#include <cstring>

#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_query.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_object.h"

namespace {

constexpr float kMaxUpTurn = 30.0f;
constexpr float kMaxTurn = 120.0f;
// Turns above this link the side: -79 links, exactly -80 leaves a corner.
constexpr float kLinkedTurn = -80.0f;
constexpr uint16_t kLinkedFlags = hoEND_CONNECTED;
constexpr uint16_t kCornerFlags = 0x71;
constexpr uint16_t kOpenFlags = 0x61;

struct SPLINTER_FRAME {
    m3dV x, y, start, end;
};

SPLINTER_FRAME SplinterFrameOf(const hoEDGE& edge)
{
    // The far end is the origin of the frame at distance = length, so two frames are needed; the
    // axes are those at the start.
    m3dMATR at0;
    m3dMATR atEnd;
    edge.FrameAt(at0, 0.0f, nullptr);
    edge.FrameAt(atEnd, edge.length, nullptr);
    return {hoMatrixRow(at0, 0), hoMatrixRow(at0, 1), hoMatrixRow(at0, 3), hoMatrixRow(atEnd, 3)};
}

bool IsSplinter(const hoGEOM_REC* record)
{
    return record && record->Kind() == hoKIND_NORMAL && (record->flags & hoREC_SPLINTER);
}

// Inserts after element 0 in ascending key order; an equal key already
// there drops the edge.
void InsertByKey(dsVECTOR<hoEDGE*>& list, dsVECTOR<float>& keys, hoEDGE* edge, float key)
{
    // keys[i] belongs to list[1 + i], since element 0 is reserved and has no key. With keys -20
    // and 90, a new key 15 goes to keys[1] and list[2].
    int32_t at = 0;
    while (at < keys.Count() && keys[at] < key)
        ++at;
    if (at < keys.Count() && keys[at] == key)
        return;
    keys.Insert(at, key);
    list.Insert(1 + at, edge);
}

// Classifies each side of the enabled records' edges by the first
// candidate of an enabled record from list element `first` on: it becomes
// element 0. Without one the side is open; element 0 becomes null when the
// scan left it out (first 1: the side's own neighbour goes).
void SplinterClassifySides(const dsVECTOR<hoGEOM_REC*>& taken, int32_t first)
{
    const hoEDGE_QUERY defaults;
    for (hoGEOM_REC* record : taken) {
        if (!record->enabled)
            continue;
        for (hoEDGE* edge : record->edges) {
            const bool low = (edge->flags & hoEDGE_LOW) != 0;
            const float radius = low ? defaults.cornerRadiusLow : defaults.cornerRadius;
            float startOffset = defaults.edgeOffsetLeft;
            float endOffset = defaults.edgeOffsetRight;
            const SPLINTER_FRAME e = SplinterFrameOf(*edge);
            for (const bool endSide : {false, true}) {
                const int32_t side = edge->EndAt(endSide);
                dsVECTOR<hoEDGE*>& list = edge->neighbours[side];
                int32_t found = -1;
                float angle = 0.0f;
                for (int32_t i = first; i < list.Count() && found < 0; ++i) {
                    // An edge of a disabled record is passed over but stays in the list, ready for
                    // a later reclassifying.
                    const hoGEOM_REC* owner = list[i] ? list[i]->Owner() : nullptr;
                    if (!owner || !owner->enabled)
                        continue;
                    const m3dV x = SplinterFrameOf(*list[i]).x;
                    // The arguments swap so that at both ends the angle runs from the following
                    // edge's x axis to the preceding one's; one sign then means the same bend on
                    // either side.
                    angle = endSide ? m3dV::SignedAngleAroundAxisDeg(x, e.x, e.y)
                                    : m3dV::SignedAngleAroundAxisDeg(e.x, x, e.y);
                    if (std::isfinite(angle))
                        found = i;
                }
                if (found < 0) {
                    if (first > 0 && !list.IsEmpty())
                        list[0] = nullptr;
                    edge->endFlags[side] = kOpenFlags;
                    continue;
                }
                hoEDGE* chosen = list[found];
                // A swap, not a removal: the former element 0 stays as a later candidate. With A
                // disabled and B enabled, A, B, C becomes B, A, C.
                list[found] = list[0];
                list[0] = chosen;
                if (angle > kLinkedTurn) {
                    edge->endFlags[side] = kLinkedFlags;
                    // A turn of 60 with a radius of 0.5 gives tan(30) * 0.5, about 0.29, which
                    // shortens the usable range; a negative turn gives a negative offset and
                    // extends the range past the edge's end.
                    const float offset = std::tan(angle * 0.5f * m3dDEG_TO_RAD) * radius;
                    (endSide ? endOffset : startOffset) = offset;
                } else {
                    edge->endFlags[side] = kCornerFlags;
                }
            }
            // An open or cornered side still has the query's default offset here, as only a linked
            // side replaces it.
            edge->usableStart = startOffset;
            edge->usableEnd = edge->length - endOffset;
        }
    }
}

struct SPLINTER_NAME_GROUP {
    dsSTRING name;
    dsVECTOR<hoGEOM_REC*> records;
};

// The name groups of the splinter records, in the order their names
// first come.
void GroupSplintersByName(const dsVECTOR<hoGEOM_REC*>& records, dsVECTOR<SPLINTER_NAME_GROUP>& out)
{
    for (hoGEOM_REC* record : records) {
        dsSTRING name;
        if (!IsSplinter(record) || !record->Object() || !hoSplinterGroupName(record->Object()->GetName(), name))
            continue;
        int32_t at = 0;
        while (at < out.Count() && !(out[at].name == name))
            ++at;
        if (at == out.Count()) {
            out.Push(SPLINTER_NAME_GROUP());
            out[at].name = name;
        }
        out[at].records.Push(record);
    }
}

}   // namespace

bool hoSplinterGroupName(const char* objectName, dsSTRING& group)
{
    const char* bar = objectName ? std::strchr(objectName, '|') : nullptr;
    if (!bar || bar == objectName)
        return false;
    // For "crate|1" the bar is 5 characters in, so the first 5 are copied. When the function
    // fails, group is left as it was.
    group = dsSTRING(objectName, int32_t(bar - objectName));
    return true;
}

void hoLinkSplinterGroup(const dsVECTOR<hoGEOM_REC*>& group)
{
    dsVECTOR<hoGEOM_REC*> taken;
    for (hoGEOM_REC* record : group)
        if (IsSplinter(record))
            taken.Push(record);
    // Each side keeps its own first neighbour (a null element 0 while it
    // has none), then the group's candidates.
    for (hoGEOM_REC* record : taken) {
        for (hoEDGE* edge : record->edges) {
            const SPLINTER_FRAME e = SplinterFrameOf(*edge);
            dsVECTOR<float> keys[2];
            for (dsVECTOR<hoEDGE*>& list : edge->neighbours) {
                // Everything past the first element is dropped, so linking again does not pile up
                // candidates. The null keeps element 0 reserved, as InsertByKey only places from
                // element 1 on.
                list.Truncate(list.IsEmpty() ? 0 : 1);
                if (list.IsEmpty())
                    list.Push(nullptr);
            }
            const int32_t startSide = edge->EndAt(false);
            const int32_t endSide = edge->EndAt(true);
            for (hoGEOM_REC* other : taken) {
                // A record is also compared with itself, so two edges of one object can become
                // candidates of each other.
                for (hoEDGE* w : other->edges) {
                    if (w == edge)
                        continue;
                    const SPLINTER_FRAME f = SplinterFrameOf(*w);
                    bool precedes = false;
                    // The start is tested first, so an edge that meets both ends is listed on the
                    // start side only.
                    if ((e.start - f.end).Length() < hoSPLINTER_LINK_DISTANCE)
                        precedes = true;
                    else if (!((e.end - f.start).Length() < hoSPLINTER_LINK_DISTANCE))
                        continue;
                    // The negated less-than also refuses an angle that is not a number.
                    if (!(m3dV::AngleDeg(e.y, f.y) < kMaxUpTurn))
                        continue;
                    const float a = precedes ? m3dV::SignedAngleAroundAxisDeg(e.x, f.x, e.y)
                                             : m3dV::SignedAngleAroundAxisDeg(f.x, e.x, e.y);
                    if (!(std::fabs(a) < kMaxTurn))
                        continue;
                    const int32_t side = precedes ? startSide : endSide;
                    // Negating the turn puts the largest first: turns of 20 and -90 get keys -20
                    // and 90, so the edge at 20 is tried first.
                    InsertByKey(edge->neighbours[side], keys[side == startSide ? 0 : 1], w, -a);
                }
            }
        }
    }
    SplinterClassifySides(taken, 1);
    // The null elements go: a side without a neighbour has an empty list.
    for (hoGEOM_REC* record : taken)
        for (hoEDGE* edge : record->edges)
            for (dsVECTOR<hoEDGE*>& list : edge->neighbours) {
                // Kept elements move down in order, so a pick stays at element 0; where nothing
                // was picked, candidates on disabled records come to the front.
                int32_t to = 0;
                for (int32_t i = 0; i < list.Count(); ++i)
                    if (list[i])
                        list[to++] = list[i];
                list.Truncate(to);
            }
}

void hoReclassifySplinterGroup(const dsVECTOR<hoGEOM_REC*>& group)
{
    dsVECTOR<hoGEOM_REC*> taken;
    for (hoGEOM_REC* record : group)
        if (IsSplinter(record))
            taken.Push(record);
    // Starts at 0, since a linked side's element 0 is its present pick. That pick holds while its
    // record is enabled: with B, A, C, switching A back on leaves B linked.
    SplinterClassifySides(taken, 0);
}

void hoLinkSplinterGroupsByName(const dsVECTOR<hoGEOM_REC*>& records)
{
    dsVECTOR<SPLINTER_NAME_GROUP> groups;
    GroupSplintersByName(records, groups);
    for (const SPLINTER_NAME_GROUP& group : groups)
        hoLinkSplinterGroup(group.records);
}
