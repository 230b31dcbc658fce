// The skin compound and level-of-detail pass of a template
// (objTEMPLATE::BuildSkinCompounds) and the builder's run over the
// candidate objects (objSKIN_COMPOUND_BUILDER::Run).
//
// A level-of-detail system is the subtree under an object with the property
// block "lod_system_root": its objects with geometry are its levels, in
// level-of-detail order (objLodOrderCompare). With two or more systems in a
// template the systems are merged level by level: per system the part
// entries with equal layer lists form a material group, groups of all
// systems that may share a compound form a run, and each level of a run
// becomes one object (a compound, or the single entry's own object) in the
// template's level-of-detail list. The rigid objects outside the systems are
// merged into plain skin compounds.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_bone_palette.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/obj/obj_skin_compound.h"
#include "engine/obj/obj_skin_utils.h"
#include "engine/obj/obj_small_sort.h"
#include "engine/obj/obj_template.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

// Turns a template's rigid objects into merged ones in two stages. BuildSkinCompounds checks and
// prepares the template, then Run passes one candidate list first to BuildLodSystems, which takes
// its own objects out, and then groups what is left into plain compounds. Both stages make part
// entries, sort them so that joinable ones stand next to each other, and walk the sorted list with
// a running accumulator. The builder's index counter gives new objects their node indices, and the
// matrix table is sized from it once Run is done.
constexpr const char* kLodRoot = "lod_system_root";
constexpr const char* kExclude = "compound_skin_exclude";
constexpr const char* kLodExclude = "lod_system_exclude";
constexpr const char* kNextIsFake = "lod_next_is_fake";
// A piece cut from a level object of several parts.
constexpr uint32_t kLodPiece = 0x2000000;

bool HasGeometry(const m3dOBJECT* o) { return o->GetDesc() && o->vertexCount > 0 && o->faceCount > 0; }
bool HasProperty(const m3dOBJECT* o, const char* name) { return dsTestNameAgainstString(o->properties, name, false); }

// The property text without the blocks named name (the other lines kept
// as they are).
dsSTRING RemovePropertyBlock(const dsSTRING& text, const char* name)
{
    // A block runs from its name line to the next empty line, and the name must be the whole line.
    // Removing "a" from "a\nx=1\n\nb\ny\n" leaves "b\ny\n": the closing empty line goes too,
    // because dropping is reset only after that line has been handled.
    const char* s = text.CStr();
    const size_t nameLength = std::strlen(name);
    dsSTRING out;
    bool blockStart = true;
    bool dropping = false;
    for (size_t at = 0; s[at];) {
        const char* end = std::strchr(s + at, '\n');
        const size_t length = end ? size_t(end - (s + at)) : std::strlen(s + at);
        const bool empty = length == 0;
        if (blockStart && !empty)
            dropping = length == nameLength && std::strncmp(s + at, name, nameLength) == 0;
        if (!dropping)
            for (size_t i = 0; i < length + (end ? 1 : 0); ++i)
                out += s[at + i];
        if (empty)
            dropping = false;
        blockStart = empty;
        // A last line without a newline advances exactly to the terminator, which ends the loop.
        at += length + (end ? 1 : 0);
    }
    return out;
}

// The subtree is collected before any level is split, so pieces cut later are not in it.
struct LOD_SYSTEM {
    m3dOBJECT* root = nullptr;
    dsVECTOR<m3dOBJECT*> subtree;   // pre-order, root first
    // A level number is a position in the sorted level list, so valid levels are 0 to levelCount -
    // 1.
    int32_t levelCount = 0;
    bool shared = false;   // "is_shared" of the root block: kept for the level code
    // Set when any level carries the block; the system then contributes nothing past its last
    // level instead of repeating that level.
    bool nextIsFake = false;
};

// Never empty once created, so entries.front() can stand for the whole group. The entries are
// owned elsewhere and must outlive it.
struct MATERIAL_GROUP {
    int32_t system = 0;
    std::vector<objLOD_ENTRY*> entries;   // by level
    int32_t vertexTotal = 0;              // vertices of the entries' objects
};

using ENTRY_LIST = std::vector<std::unique_ptr<objLOD_ENTRY>>;

// Splits entries (in order) into consecutive runs that may share a compound
// with the run's first entry; calls made(run) per run.
template <class MADE>
void ForEachJoinableRun(const std::vector<objLOD_ENTRY*>& entries, bool compareLayers, MADE made)
{
    // Only the current run is open: once an entry fails to join, earlier runs are never tried
    // again. The callback gets the run by reference, and the same vector is refilled afterwards,
    // so it must not be kept.
    objSKIN_COMPOUND_ACCUMULATOR compound;
    std::vector<objLOD_ENTRY*> run;
    for (objLOD_ENTRY* e : entries) {
        if (!run.empty() && objSKIN_COMPOUND_BUILDER::CanJoin(compound, *e, compareLayers)) {
            compound.Add(*e);
            run.push_back(e);
            continue;
        }
        if (!run.empty())
            made(run);
        run.assign(1, e);
        compound.Start(e);
    }
    if (!run.empty())
        made(run);
}

// The level-of-detail systems of the candidate objects, merged level by
// level into the template's level-of-detail list; the number of items
// appended. Their objects leave the candidate list.
int32_t BuildLodSystems(objSKIN_COMPOUND_BUILDER& builder, dsVECTOR<m3dOBJECT*>& objects)
{
    objTEMPLATE& tpl = *builder.GetTemplate();
    std::vector<LOD_SYSTEM> systems;
    for (m3dOBJECT* candidate : objects) {
        if (!HasProperty(candidate, kLodRoot) || candidate->IsSkinned())
            continue;
        LOD_SYSTEM system;
        system.root = candidate;
        m3dOBJECT::CollectTree(candidate, system.subtree);
        bool rejected = false;
        int32_t counted = 0;
        for (m3dOBJECT* o : system.subtree) {
            // A nested system root or a skinned object rejects the whole system. Its objects stay
            // in the candidate list, where Run later keeps them out of plain compounds through the
            // root's property block.
            if ((o != candidate && HasProperty(o, kLodRoot)) || o->IsSkinned()) {
                rejected = true;
                break;
            }
            if (HasGeometry(o) && !HasProperty(o, kExclude))
                ++counted;
        }
        if (!rejected && counted > 0)
            systems.push_back(std::move(system));
    }

    // Gathered before the excluded systems are erased, so the objects of an excluded system leave
    // the candidate list as well and reach neither kind of compound.
    dsVECTOR<m3dOBJECT*> inSystems;
    for (const LOD_SYSTEM& s : systems)
        for (m3dOBJECT* o : s.subtree)
            inSystems.Push(o);
    objRemoveObjects(objects, inSystems);
    std::erase_if(systems, [](const LOD_SYSTEM& s) { return HasProperty(s.root, kExclude); });

    dsVECTOR<m3dOBJECT*> byIndex;
    objCollectObjectsById(tpl.root, byIndex);
    // A single system has nothing to merge with. Its root keeps its property block, the existing
    // level-of-detail list stays as it is, and the objects that list names are withheld from plain
    // compounds too.
    if (systems.size() < 2) {
        dsVECTOR<m3dOBJECT*> listed;
        for (const objLOD_ITEM& item : tpl.lodList)
            if (item.objIndex < byIndex.Count() && byIndex[item.objIndex])
                listed.Push(byIndex[item.objIndex]);
        objRemoveObjects(objects, listed);
        return 0;
    }

    // Levels and their entries.
    ENTRY_LIST owned;
    std::vector<MATERIAL_GROUP> groups;
    for (int32_t s = 0; s < int32_t(systems.size()); ++s) {
        LOD_SYSTEM& system = systems[size_t(s)];
        objPROP_TEXT rootText(system.root->properties);
        if (rootText.SelectBlock(kLodRoot, false))
            system.shared = rootText.GetBoolOr("is_shared", false);
        // The flag has to be read first, since the block that holds it is gone after this line.
        system.root->properties = RemovePropertyBlock(system.root->properties, kLodRoot);
        // The system's old items make way for the ones appended below. Walking from the end keeps
        // an erase from shifting items not yet visited.
        for (int32_t i = tpl.lodList.Count() - 1; i >= 0; --i) {
            const uint16_t object = tpl.lodList[i].objIndex;
            if (object < byIndex.Count() && byIndex[object] &&
                m3dOBJECT::IsDescendantOf(byIndex[object], system.root, true))
                tpl.lodList.Erase(i);
        }

        dsVECTOR<m3dOBJECT*> levels;
        for (m3dOBJECT* o : system.subtree) {
            if (!HasGeometry(o) || HasProperty(o, kLodExclude))
                continue;
            // Levels are changed below by splitting, so each must own its data first.
            o->MakeUnique();
            if (HasProperty(o, kNextIsFake))
                system.nextIsFake = true;
            levels.Push(o);
        }
        objSmallSort(levels.Data(), size_t(levels.Count()),
                     [](const m3dOBJECT* a, const m3dOBJECT* b) { return objLodOrderCompare(a, b) < 0; });
        system.levelCount = levels.Count();

        std::vector<objLOD_ENTRY*> entries;
        auto addEntry = [&](m3dOBJECT* o, int32_t partIndex, int32_t level) {
            m3dGEOM_PARTS* parts = o->GetParts();
            if (!parts || partIndex >= parts->count)
                return;
            auto entry = std::make_unique<objLOD_ENTRY>();
            // A level whose parts give no entry still counts in levelCount, so the numbers of the
            // other levels do not shift.
            if (!builder.MakeEntry(o, parts->items[partIndex], partIndex, *entry))
                return;
            entry->lodLevel = level;
            entry->lodSystem = s;
            entries.push_back(entry.get());
            owned.push_back(std::move(entry));
        };
        for (int32_t level = 0; level < levels.Count(); ++level) {
            m3dOBJECT* o = levels[level];
            const m3dGEOM_PARTS* parts = o->GetParts();
            if (!parts || parts->count <= 1) {
                addEntry(o, 0, level);
                continue;
            }
            // The children are set aside before the split so that those found under the object
            // afterwards are its pieces alone. They are listed first because unlinking while
            // following the sibling chain would break the walk.
            dsVECTOR<m3dOBJECT*> former;
            for (m3dOBJECT* c = o->firstChild; c; c = o->NextChild(c))
                former.Push(c);
            for (m3dOBJECT* c : former)
                c->Unlink();
            if (!o->SplitByBatch()) {
                // Kept whole: one entry per part of the object itself.
                for (m3dOBJECT* c : former)
                    m3dOBJECT::LinkToParent(c, o);
                for (int32_t p = 0; p < parts->count; ++p)
                    addEntry(o, p, level);
                continue;
            }
            dsVECTOR<m3dOBJECT*> pieces;
            for (m3dOBJECT* c = o->firstChild; c; c = o->NextChild(c))
                pieces.Push(c);
            // Pieces move directly under the system root and keep the level of the object they
            // came from. The attribute sets are compacted before the entry is made because the
            // entry copies the layers, and the index is given here because the level-of-detail
            // list names objects by it.
            for (m3dOBJECT* piece : pieces) {
                piece->flags |= kLodPiece;
                piece->MakeUnique();
                piece->Unlink();
                m3dOBJECT::LinkToParent(piece, system.root);
                piece->CompactAttributeSets();
                piece->nodeIndex = int16_t(builder.TakeIndex());
                addEntry(piece, 0, level);
            }
            // The split object's earlier children go to the system root rather than back under it.
            for (m3dOBJECT* c : former)
                m3dOBJECT::LinkToParent(c, system.root);
        }

        // Material groups: equal layer lists, by level.
        objSmallSort(entries.data(), entries.size(), [](const objLOD_ENTRY* a, const objLOD_ENTRY* b) {
            // Equal layer lists must end up adjacent, because the loop below compares an entry
            // only with the newest group.
            const int byLayers = a->layers.Compare(b->layers);
            return byLayers != 0 ? byLayers < 0 : a->lodLevel < b->lodLevel;
        });
        for (objLOD_ENTRY* e : entries) {
            // The system test keeps a group within one system, even when the previous system ended
            // with the same layers; the level lookup below relies on this.
            if (groups.empty() || groups.back().system != s ||
                groups.back().entries.front()->layers.Compare(e->layers) != 0) {
                groups.emplace_back();
                groups.back().system = s;
            }
            e->materialGroup = int32_t(groups.size()) - 1;
            groups.back().entries.push_back(e);
            // Sums over all levels, and counts an object kept whole once per entry, so it can
            // exceed what one compound holds. Levels of 3000, 1000 and 500 vertices give 4500.
            groups.back().vertexTotal += e->object->vertexCount;
        }
    }

    // Runs of groups that may share compounds.
    std::vector<MATERIAL_GROUP*> order;
    // Pointers into groups are taken only now, when the vector no longer grows; another group
    // added later could move them.
    for (MATERIAL_GROUP& g : groups)
        order.push_back(&g);
    objSmallSort(order.data(), order.size(), [](const MATERIAL_GROUP* a, const MATERIAL_GROUP* b) {
        return objSKIN_COMPOUND_BUILDER::CompareEntries(*a->entries.front(), *b->entries.front(), true, true) < 0;
    });
    std::vector<std::vector<MATERIAL_GROUP*>> runs;
    objSKIN_COMPOUND_ACCUMULATOR first;
    int32_t runVertices = 0;
    for (MATERIAL_GROUP* g : order) {
        // The accumulator holds just the run's first entry, so it tests compatibility while
        // runVertices tracks the size. With 40000 vertices in the run, a group of 24999 joins and
        // one of 25000 starts a new run. Object limits are applied per level further down.
        if (!runs.empty() && objSKIN_COMPOUND_BUILDER::CanJoin(first, *g->entries.front(), true) &&
            runVertices + g->vertexTotal < objCOMPOUND_VERTEX_LIMIT) {
            runs.back().push_back(g);
            runVertices += g->vertexTotal;
            continue;
        }
        runs.emplace_back(1, g);
        first.Start(g->entries.front());
        runVertices = g->vertexTotal;
    }

    int32_t appended = 0;
    for (const std::vector<MATERIAL_GROUP*>& run : runs) {
        int32_t levelsInRun = 0;
        bool anyReal = false;
        for (const MATERIAL_GROUP* g : run) {
            const LOD_SYSTEM& system = systems[size_t(g->system)];
            levelsInRun = std::max(levelsInRun, system.levelCount);
            anyReal = anyReal || !system.nextIsFake;
        }
        for (int32_t n = 0; n < levelsInRun; ++n) {
            std::vector<objLOD_ENTRY*> gathered;
            for (const MATERIAL_GROUP* g : run) {
                const LOD_SYSTEM& system = systems[size_t(g->system)];
                int32_t level = n;
                // In a run of four levels, a system with two supplies its level 1 again for n = 2
                // and n = 3, so it stays visible at those levels. With nextIsFake it supplies
                // nothing there.
                if (n >= system.levelCount) {
                    if (system.nextIsFake)
                        continue;
                    level = system.levelCount - 1;
                }
                for (objLOD_ENTRY* e : g->entries)
                    if (e->lodLevel == level)
                        gathered.push_back(e);
            }
            // Systems of two and four levels, neither fake, set this to 1 at n = 3 only. When
            // every system in the run is fake it stays 0 throughout.
            const uint8_t last = (n == levelsInRun - 1 && anyReal) ? 1 : 0;
            // A level may still exceed the vertex or object limits, so it can yield several items
            // with the same level number.
            ForEachJoinableRun(gathered, true, [&](std::vector<objLOD_ENTRY*>& entries) {
                m3dOBJECT* o = entries[0]->object;
                if (entries.size() > 1) {
                    std::vector<objSKIN_PART_ENTRY*> parts(entries.begin(), entries.end());
                    o = builder.MakeCompound(parts.data(), int32_t(parts.size()));
                }
                if (!o)
                    return;
                tpl.lodList.Push(objLOD_ITEM{uint16_t(o->nodeIndex), uint8_t(n), last});
                ++appended;
            });
        }
    }
    return appended;
}

}   // namespace

int32_t objSKIN_COMPOUND_BUILDER::Run(dsVECTOR<m3dOBJECT*>& objects)
{
    // Must precede the first MakeEntry, because entries take their channel masks and layers from
    // the parts as they are at that moment.
    for (m3dOBJECT* o : objects)
        if (o->GetDesc())
            o->NormalizeChannels();
    // Runs first because it removes the objects of level-of-detail systems from the list the plain
    // pass reads next.
    const int32_t lodCount = BuildLodSystems(*this, objects);

    // Candidates of plain compounds.
    dsVECTOR<dsSTRING> excluded;
    objGetSkinCompoundList("excludeFromSkinAffixes", excluded);
    auto keptOut = [&](m3dOBJECT* o) {
        if (o->properties.Contains(kExclude) || o->properties.Contains(kLodRoot))
            return true;
        for (const dsSTRING& name : excluded)
            if (HasProperty(o, name.CStr()))
                return true;
        // Catches objects below the root of a rejected system, which carry no such block
        // themselves.
        for (m3dOBJECT* a = o->parent; a; a = a->parent)
            if (HasProperty(a, kLodRoot))
                return true;
        return false;
    };
    std::vector<std::unique_ptr<objSKIN_PART_ENTRY>> owned;
    std::vector<objSKIN_PART_ENTRY*> entries;
    int32_t givers = 0;
    for (m3dOBJECT* o : objects) {
        if (!HasGeometry(o) || o->IsSkinned())
            continue;
        if (keptOut(o)) {
            o->flags |= m3dOBJ_NO_COMPOUND;
            continue;
        }
        m3dGEOM_PARTS* parts = o->GetParts();
        const size_t before = entries.size();
        for (int32_t p = 0; parts && p < parts->count; ++p) {
            auto entry = std::make_unique<objSKIN_PART_ENTRY>();
            if (!MakeEntry(o, parts->items[p], p, *entry))
                continue;
            entries.push_back(entry.get());
            owned.push_back(std::move(entry));
        }
        if (entries.size() > before)
            ++givers;
    }
    const bool compareLayers = (m_options & objSCB_COMPARE_LAYERS) != 0;
    // Parts of one object alone are not worth a compound. With the entries cleared, the groupings
    // below find nothing and the level-of-detail count is returned.
    if (givers < 2)
        entries.clear();
    else
        SortEntries(entries.data(), int32_t(entries.size()), compareLayers, true);
    m_entryCount = int32_t(entries.size());

    // First grouping: which objects share a compound with another.
    enum : uint8_t { kNone = 0, kAlone = 1, kMerged = 2 };
    std::vector<std::pair<m3dOBJECT*, uint8_t>> marks;
    // The reference points into marks and is good only until an unknown object is marked, so use
    // it at once.
    auto mark = [&](m3dOBJECT* o) -> uint8_t& {
        for (auto& m : marks)
            if (m.first == o)
                return m.second;
        marks.emplace_back(o, kNone);
        return marks.back().second;
    };
    bool anyMerged = false;
    {
        objSKIN_COMPOUND_ACCUMULATOR compound;
        std::vector<objSKIN_PART_ENTRY*> run;
        // A merged mark wins in either order. If part 0 of an object stands alone and part 1 joins
        // another object's part, the object ends as kMerged and both parts enter the second
        // grouping.
        auto finish = [&] {
            if (run.size() >= 2) {
                anyMerged = true;
                for (objSKIN_PART_ENTRY* e : run)
                    mark(e->object) = kMerged;
            } else if (run.size() == 1 && mark(run[0]->object) != kMerged) {
                mark(run[0]->object) = kAlone;
            }
        };
        for (objSKIN_PART_ENTRY* e : entries) {
            // Layers are always compared here, whatever the builder's option says; the second
            // grouping follows the option.
            if (!run.empty() && CanJoin(compound, *e, true)) {
                compound.Add(*e);
                run.push_back(e);
                continue;
            }
            finish();
            run.assign(1, e);
            compound.Start(e);
        }
        finish();
    }
    m_aloneCount = 0;
    for (auto& m : marks)
        if (m.second == kAlone) {
            ++m_aloneCount;
            m.second = kNone;
        }
    if (!anyMerged)
        return lodCount;

    if (m_options & objSCB_SPLIT_PARTS) {
        // Objects of several parts give way to one-part copies under them.
        dsVECTOR<m3dOBJECT*> replaced;
        for (objSKIN_PART_ENTRY* e : entries) {
            m3dOBJECT* source = e->object;
            const m3dGEOM_PARTS* parts = source->GetParts();
            if (mark(source) != kMerged || !parts || parts->count <= 1 || source->nodeId == -1)
                continue;
            m3dOBJECT* copy = MakePartCopy(*e);
            if (!copy)
                continue;
            m3dOBJECT::LinkToParent(copy, source);
            copy->nodeIndex = int16_t(TakeIndex());
            if (objNEW_OBJECT_HOOK hook = objGetNewObjectHook())
                hook(copy, 0);
            mark(copy) = kMerged;
            // Later entries still read parts of the same source, so sources are only noted here
            // and cleared after the loop. Noting them at part 0 lists each one once.
            if (e->partIndex == 0)
                replaced.Push(source);
            // The entry now names the copy, whose single part is number 0; the sorted order stays
            // valid for the second grouping.
            e->object = copy;
            e->partIndex = 0;
        }
        for (m3dOBJECT* source : replaced) {
            const dsSTRING name(source->GetName());
            source->ClearContents();
            source->SetName(name.CStr());
        }
    }
    // Comes before the compounds are built because their vertices are bound to the sources' node
    // indices, which must be distinct by then.
    if (m_options & objSCB_REFRESH_ROOT)
        m_template->RefreshRoot();

    // Second grouping: the compounds.
    objSKIN_COMPOUND_ACCUMULATOR compound;
    std::vector<objSKIN_PART_ENTRY*> run;
    // Also handles runs of a single entry, which arise when only some parts of an object found a
    // partner.
    auto build = [&] {
        if (!run.empty())
            MakeCompound(run.data(), int32_t(run.size()));
        run.clear();
    };
    for (objSKIN_PART_ENTRY* e : entries) {
        if (mark(e->object) != kMerged)
            continue;
        if (!run.empty() && CanJoin(compound, *e, compareLayers)) {
            compound.Add(*e);
            run.push_back(e);
            continue;
        }
        build();
        run.push_back(e);
        compound.Start(e);
    }
    build();
    return 1;
}

void objTEMPLATE::RefreshRoot()
{
    if (!root)
        return;
    // Node numbering: indices already given stay (bone indices, the
    // level-of-detail list and the matrix table name them); a node without
    // one, or holding an index an earlier node (in pre-order) has, gets the
    // next index past the largest.
    dsVECTOR<m3dOBJECT*> nodes;
    m3dOBJECT::CollectTree(root, nodes);
    int32_t next = 0;
    // Indices 0, 2, 2, -1 in pre-order give next = 3: the first two nodes keep theirs, the third
    // gets 3 and the fourth 4.
    for (m3dOBJECT* o : nodes)
        if (o->nodeIndex >= next)
            next = o->nodeIndex + 1;
    dsVECTOR<uint8_t> taken;
    taken.Resize(next, 0);
    for (m3dOBJECT* o : nodes) {
        if (o->nodeIndex >= 0 && !taken[o->nodeIndex]) {
            taken[o->nodeIndex] = 1;
            continue;
        }
        // Node indices are 16-bit signed, so numbering stops here and the remaining nodes keep
        // what they have.
        if (next > INT16_MAX)
            break;
        o->nodeIndex = int16_t(next++);
    }
}

bool objTEMPLATE::BuildSkinCompounds()
{
    if (typeName == "tree" || !root || root->properties.Contains(kExclude) || affixes.Contains(kExclude) ||
        HasCompoundSkin())
        return false;
    // Bones are ordered before the index table is collected, since its size becomes the first
    // index for new objects.
    OrderBones(false);
    dsVECTOR<m3dOBJECT*> objects;
    m3dOBJECT::CollectTree(root, objects);
    flags |= objTPL_SKIN_COMPOUNDS_BUILT;
    dsVECTOR<m3dOBJECT*> byIndex;
    objCollectObjectsById(root, byIndex);
    objSKIN_COMPOUND_BUILDER builder(this, byIndex.Count(), objSCB_REFRESH_ROOT | objSCB_COMPARE_LAYERS);
    if (!objLoadSkinCompoundConfig())
        return false;
    const int32_t result = builder.Run(objects);
    if (result == 0)
        return false;
    // The counter has moved past every index the builder handed out, so the table also covers
    // pieces and other new objects.
    const int32_t count = builder.GetNextIndex();
    if (matrixTable)
        matrixTable->SetCount(count);
    else
        matrixTable = new objMATRIX_TABLE(count, objMTX_NO_MATRICES);
    matrixTable->AddFlags(objMTX_SKIN_COMPOUNDS);
    return true;
}
