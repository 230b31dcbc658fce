/*
 * Files a scene's instances into one of two grids by size and answers box and segment queries from
 * both. Update picks the grid through SizeClassOf, which stores its verdict on the instance, so
 * later updates go to the same grid. The grids work with slot numbers and call back into
 * GetItemBox, ItemIsAlive and ElementMatches, which look the slot up in the scene given to
 * SetScene; without a scene a slot reads as free. Queries fill the caller's fixed-capacity list,
 * fine slots first, and answer whether everything fitted.
 */
#include "engine/obj/obj_instance_grid.h"

#include <cmath>

#include "engine/col/cdt_filter.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

constexpr float kCoarseFactor = 3.0f;
constexpr int kScratchEntries = 500;

// The coarse grid's hits of this thread's queries.
thread_local cgmGRID_RESULT_LIST gCoarseScratch;

// The scratch list, with room for whatever still fits in result.
objGRID_RESULT& CoarseScratch(const objGRID_RESULT& result)
{
    int room = result.capacity - result.count;
    // With capacity 800 and 100 slots already listed the scratch list gets 700 entries; with
    // capacity 300 and 100 listed it gets the floor of 500.
    gCoarseScratch.Reserve(room > kScratchEntries ? room : kScratchEntries);
    gCoarseScratch.count = 0;
    return gCoarseScratch;
}

}   // namespace

// --- one grid -------------------------------------------------------------------

bool objINSTANCE_GRID::GetItemBox(int slot, m3dBOX& out) const
{
    objINSTANCE* instance = m_scene ? m_scene->GetInstance(slot) : nullptr;
    if (!instance)
        return false;
    instance->GetOBox().GetAABB(out);
    return true;
}

bool objINSTANCE_GRID::ItemIsAlive(int slot) const
{
    const objINSTANCE* instance = m_scene ? m_scene->GetInstance(slot) : nullptr;
    return instance && !instance->IsHidden();
}

bool objINSTANCE_GRID::ElementMatches(int slot, const void* arg) const
{
    const objINSTANCE* instance = m_scene ? m_scene->GetInstance(slot) : nullptr;
    // A match makes the query skip the slot, so a slot that is still filed but has lost its
    // instance counts as a match and stays out of the results.
    if (!instance)
        return true;
    const cdtFILTER* filter = static_cast<const cdtFILTER*>(arg);
    return filter && filter->ignoredInstance == instance;
}

// --- the pair -------------------------------------------------------------------

objINSTANCE_GRIDS::~objINSTANCE_GRIDS() = default;

void objINSTANCE_GRIDS::SetScene(objSCENE* scene)
{
    fine.SetScene(scene);
    coarse.SetScene(scene);
}

bool objINSTANCE_GRIDS::Build(int capacity, uint32_t options, float sizeX, float sizeY, float sizeZ, int maxCellsX,
                              int maxCellsY, int maxCellsZ, const m3dBOX* box)
{
    if (!fine.Build(capacity, options, sizeX, sizeY, sizeZ, maxCellsX, maxCellsY, maxCellsZ, box))
        return false;
    // Both grids get the same capacity: which one a slot lands in depends on its instance's size,
    // not on its number. A fine cell 4 long on each side becomes a coarse cell 12 long.
    return coarse.Build(capacity, options, sizeX * kCoarseFactor, sizeY * kCoarseFactor, sizeZ * kCoarseFactor,
                        maxCellsX, maxCellsY, maxCellsZ, box);
}

void objINSTANCE_GRIDS::Clear()
{
    fine.Clear();
    coarse.Clear();
}

int8_t objINSTANCE_GRIDS::SizeClassOf(objINSTANCE* instance)
{
    int8_t sizeClass = instance->GetGridSizeClass();
    // The stored class wins over the present box, so an instance that grows or shrinks later stays
    // in the grid it was first filed in.
    if (sizeClass != objGRID_CLASS_UNKNOWN)
        return sizeClass;
    const m3dOBOX& box = instance->GetOBox();
    const double x = box.size[0], y = box.size[1], z = box.size[2];
    // Edges 3, 3 and 3 give a diagonal of about 5.2 and the coarse grid; edges 4, 3 and 0 give
    // exactly 5 and still the fine one.
    sizeClass = std::sqrt(x * x + y * y + z * z) > objGRID_LARGE_SIZE ? objGRID_CLASS_COARSE : objGRID_CLASS_FINE;
    instance->SetGridSizeClass(sizeClass);
    return sizeClass;
}

void objINSTANCE_GRIDS::Update(objINSTANCE* instance, bool remove)
{
    if (!instance || instance->GetSlot() < 0)
        return;
    const int slot = instance->GetSlot();
    // Both grids are told, so removal needs no size class and does not decide one for an instance
    // that was never filed.
    if (remove) {
        fine.Update(slot, true);
        coarse.Update(slot, true);
        return;
    }
    (SizeClassOf(instance) == objGRID_CLASS_COARSE ? coarse : fine).Update(slot, false);
}

void objINSTANCE_GRIDS::Refresh()
{
    fine.Refresh();
    coarse.Refresh();
}

// The coarse grid's slots go straight after the fine grid's: the same list
// as the coarse query into the scratch list appended, and the same answer
// (a slot that does not fit ends the walk: nothing after it would).
bool objINSTANCE_GRIDS::QueryBox(const m3dBOX& box, objGRID_RESULT& result, const cdtFILTER* filter) const
{
    result.count = 0;
    result.faceCount = 0;
    return VisitBox(
        box, [](int) { return true; },
        [&](int slot) {
            if (fine.ElementMatches(slot, filter))   // the coarse grid's test too: one scene
                return true;
            // Checked after the filter, so an ignored instance met when the list is already full
            // does not turn the answer false.
            if (result.count >= result.capacity)
                return false;
            result.items[result.count++] = static_cast<uint16_t>(slot);
            return true;
        });
}

bool objINSTANCE_GRIDS::QuerySegment(const m3dV& p0, const m3dV& p1, objGRID_RESULT& result,
                                     const cdtFILTER* filter) const
{
    result.count = 0;
    result.faceCount = 0;
    bool fits = true;
    const objINSTANCE_GRID* grids[2] = {&fine, &coarse};
    for (const objINSTANCE_GRID* grid : grids) {
        const m3dGRID& g = grid->GetGeometry();
        const m3dBOX gridBox = {g.min, g.max};
        m3dV a, b;
        // A grid that is not built, or whose box the segment misses, adds nothing and leaves the
        // answer as it was.
        if (!grid->IsBuilt() || !gridBox.ClipSegment(p0, p1, a, b))
            continue;
        cgmGRID_SEGMENT_VISITOR cells(g, a, b);
        if (grid == &fine) {
            fits = grid->Query(cells, result, filter);
        } else {
            objGRID_RESULT& scratch = CoarseScratch(result);
            // The query stands before "&& fits" so that it runs even when the fine grid's hits
            // overflowed; the other order would skip it.
            fits = grid->Query(cells, scratch, filter) && fits;
            fits = result.Append(scratch) == scratch.count && fits;
        }
    }
    return fits;
}
