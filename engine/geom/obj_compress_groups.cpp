// Vertex compression grouping. The cells are visited in the walk's order (x
// outermost, then y, then z), but only the cells that some candidate's box
// overlaps: a cell that holds no candidate forms no group, so the walk
// skips it instead of stepping through every empty cell of a large scene
// at a fine step. Candidates are never wider than a cell, so each overlaps
// at most two cells per axis. A candidate no cell holds (its box in the
// sliver between two cells) is compressed with a frame of its own.
#include "engine/geom/obj_compress_groups.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

// A cell spans [corner, corner + range - kGroupCellGap] on each axis.
constexpr double kGroupCellGap = 0.000001;
// Steps below this leave the group boxes unsnapped.
constexpr float kGroupSnapMinStep = 0.000001f;

float GroupLargestExtent(const m3dBOX& box)
{
    return std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
}

bool GroupHasBlock(const m3dOBJECT& object, const char* name)
{
    if (object.properties.IsEmpty())
        return false;
    objPROP_TEXT text(object.properties);
    return text.SelectBlock(name, false);
}

// The box of the object's finite stored positions; false when it has none.
bool GroupObjectBox(const m3dOBJECT& object, m3dBOX& box)
{
    box.Reset();
    bool any = false;
    m3dV v;
    for (int32_t i = 0; i < object.vertexCount; ++i)
        if (object.GetVertex(i, v) && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) {
            box.AddPoint(v);
            any = true;
        }
    return any;
}

// The cell lattice over the overall box: corner of cell i on axis a is
// origin[a] + i range, for i below count[a].
struct GROUP_CELLS {
    double origin[3];
    int64_t count[3];
    double range;

    double Corner(int32_t axis, int64_t i) const { return origin[axis] + double(i) * range; }
    // Whether [lo, hi] overlaps cell i on the axis (touching counts).
    bool Overlaps(int32_t axis, int64_t i, float lo, float hi) const
    {
        const double corner = Corner(axis, i);
        return corner <= double(hi) && corner + range - kGroupCellGap >= double(lo);
    }
};

float GroupAxis(const m3dV& v, int32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The cell keys (x, y, z indices) a box overlaps.
void GroupCellsOfBox(const GROUP_CELLS& cells, const m3dBOX& box, std::vector<std::array<int64_t, 3>>& out)
{
    std::vector<int64_t> hits[3];
    for (int32_t axis = 0; axis < 3; ++axis) {
        const float lo = GroupAxis(box.min, axis), hi = GroupAxis(box.max, axis);
        const int64_t guess = int64_t(std::floor((double(lo) - cells.origin[axis]) / cells.range));
        for (int64_t i = std::max<int64_t>(guess - 1, 0); i <= guess + 2 && i < cells.count[axis]; ++i)
            if (cells.Overlaps(axis, i, lo, hi))
                hits[axis].push_back(i);
    }
    for (int64_t x : hits[0])
        for (int64_t y : hits[1])
            for (int64_t z : hits[2])
                out.push_back({x, y, z});
}

// Number of cells the walk makes on an axis: corners from lo in steps of
// range while below hi.
int64_t GroupCellCount(double lo, double hi, double range)
{
    int64_t n = std::max<int64_t>(int64_t(std::ceil((hi - lo) / range)), 1);
    while (n > 1 && lo + double(n - 1) * range >= hi)
        --n;
    while (lo + double(n) * range < hi)
        ++n;
    return n;
}

}   // namespace

void objPickCompressionGroup(m3dBOX& groupBox, dsVECTOR<int32_t>& candidates, dsVECTOR<m3dOBJECT*>& group,
                             const dsVECTOR<m3dOBJECT*>& objects, const dsVECTOR<m3dBOX>& boxes, float range)
{
    dsVECTOR<int32_t> stayed;
    for (int32_t index : candidates) {
        m3dBOX joined = boxes[index];
        if (!group.IsEmpty())
            joined.AddBox(groupBox);
        if (GroupLargestExtent(joined) <= range) {
            groupBox = joined;
            group.Push(objects[index]);
        } else {
            stayed.Push(index);
        }
    }
    candidates = stayed;
}

void objGroupVertexCompression(objSCENE* scene, float step)
{
    if (!scene || !scene->staticRoot)
        return;
    const float range = step * objCOMPRESS_GROUP_STEPS;
    const bool rangeUsable = range > 0.0f && std::isfinite(range);

    dsVECTOR<m3dOBJECT*> all;
    m3dOBJECT::CollectTree(scene->staticRoot, all);
    dsVECTOR<m3dOBJECT*> objects;
    dsVECTOR<m3dBOX> boxes;
    m3dBOX overall;
    overall.Reset();
    for (m3dOBJECT* object : all) {
        if (object->vertexCount <= 0 || !object->GetStream(m3dSTREAM_POSITIONS) ||
            object->HasAnyFlag64(m3dFMT_QUANT_POSITIONS) || GroupHasBlock(*object, "export_no_vertex_compression"))
            continue;
        // A view of another object's positions compresses that object's
        // whole buffer: its frame must hold all of it.
        const m3dOBJECT* source = object->GetGeometrySource();
        const m3dOBJECT& packed = source && (object->borrowFlags & m3dBORROW_POSITIONS) ? *source : *object;
        m3dBOX box;
        if (!rangeUsable || GroupHasBlock(*object, "domain") || GroupHasBlock(*object, "visibility_hidden") ||
            !GroupObjectBox(packed, box) || GroupLargestExtent(box) > range) {
            object->CompressPositions(nullptr);
            continue;
        }
        objects.Push(object);
        boxes.Push(box);
        if (objects.Count() == 1)
            overall = box;
        else
            overall.AddBox(box);
    }
    if (objects.IsEmpty())
        return;

    // Axes narrower than a cell widen to one cell around their middle.
    const float widen = range * 0.5f - float(kGroupCellGap);
    GROUP_CELLS cells{};
    cells.range = double(range);
    for (int32_t axis = 0; axis < 3; ++axis) {
        float lo = GroupAxis(overall.min, axis), hi = GroupAxis(overall.max, axis);
        if (hi - lo < range) {
            lo -= widen;
            hi += widen;
        }
        cells.origin[axis] = double(lo);
        cells.count[axis] = GroupCellCount(double(lo), double(hi), cells.range);
    }

    // The cells the candidates overlap, in the walk's order.
    std::vector<std::array<int64_t, 3>> visit;
    for (int32_t i = 0; i < objects.Count(); ++i)
        GroupCellsOfBox(cells, boxes[i], visit);
    std::sort(visit.begin(), visit.end());
    visit.erase(std::unique(visit.begin(), visit.end()), visit.end());

    dsVECTOR<int32_t> candidates;
    for (int32_t i = 0; i < objects.Count(); ++i)
        candidates.Push(i);
    dsVECTOR<int32_t> inside, outside;
    dsVECTOR<m3dOBJECT*> group;
    std::vector<std::pair<double, int32_t>> keyed;
    for (const auto& cell : visit) {
        if (candidates.IsEmpty())
            break;
        m3dBOX cellBox;
        for (int32_t axis = 0; axis < 3; ++axis) {
            const double corner = cells.Corner(axis, cell[size_t(axis)]);
            (axis == 0 ? cellBox.min.x : axis == 1 ? cellBox.min.y : cellBox.min.z) = float(corner);
            (axis == 0   ? cellBox.max.x
             : axis == 1 ? cellBox.max.y
                         : cellBox.max.z) = float(corner + cells.range - kGroupCellGap);
        }
        inside.Clear();
        outside.Clear();
        for (int32_t index : candidates) {
            bool overlaps = true;
            for (int32_t axis = 0; axis < 3 && overlaps; ++axis)
                overlaps = cells.Overlaps(axis, cell[size_t(axis)], GroupAxis(boxes[index].min, axis),
                                          GroupAxis(boxes[index].max, axis));
            (overlaps ? inside : outside).Push(index);
        }
        if (inside.IsEmpty())
            continue;

        // Inside: by the sum of the minimum corner; outside: by the distance
        // from the cell's centre to the box's plus the box's diagonal.
        keyed.clear();
        for (int32_t index : inside)
            keyed.push_back({double(boxes[index].min.x) + boxes[index].min.y + boxes[index].min.z, index});
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i)
            inside[int32_t(i)] = keyed[i].second;
        m3dV cellCentre;
        cellBox.GetCenter(cellCentre);
        keyed.clear();
        for (int32_t index : outside) {
            m3dV centre;
            boxes[index].GetCenter(centre);
            const m3dV diagonal = boxes[index].max - boxes[index].min;
            keyed.push_back({double((centre - cellCentre).Length()) + double(diagonal.Length()), index});
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i)
            outside[int32_t(i)] = keyed[i].second;

        while (!inside.IsEmpty()) {
            m3dBOX groupBox;
            groupBox.Reset();
            group.Clear();
            objPickCompressionGroup(groupBox, inside, group, objects, boxes, range);
            objPickCompressionGroup(groupBox, outside, group, objects, boxes, range);
            if (group.IsEmpty()) {
                // Cannot happen for boxes within the range; never loop on it.
                objects[inside[0]]->CompressPositions(nullptr);
                inside.Erase(0);
                continue;
            }
            if (std::fabs(step) >= kGroupSnapMinStep) {
                groupBox.min = {std::floor(groupBox.min.x / step) * step, std::floor(groupBox.min.y / step) * step,
                                std::floor(groupBox.min.z / step) * step};
                groupBox.max = {std::ceil(groupBox.max.x / step) * step, std::ceil(groupBox.max.y / step) * step,
                                std::ceil(groupBox.max.z / step) * step};
            }
            for (m3dOBJECT* object : group)
                object->CompressPositions(&groupBox);
        }
        candidates = outside;
    }
    // A box lying wholly in the sliver between two cells (or past the last
    // one) overlaps no cell; it still gets a frame, its own.
    for (int32_t index : candidates)
        objects[index]->CompressPositions(nullptr);
}
