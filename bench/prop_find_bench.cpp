// Property lookup by class: propFindByKind and the cached search on 1,000
// properties 4 levels deep, beside the same depth-first, children-first
// search over a plain std::vector<std::unique_ptr<NODE>> tree tested with
// dynamic_cast.
//
// The tree: a root container, 10 containers under it, 10 containers under
// each of those and 10 plain properties under each of those (1,000 leaves,
// 1,111 nodes in all). The searched-for property is the last leaf, so the
// uncached search visits every node; a second case looks for a class that
// is not in the tree at all.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"

namespace {

// Both trees are built from this one constant, so changing it keeps their shapes equal. The cost
// of a full search grows with its cube: 20 would give 1 + 20 + 400 + 8,000 = 8,421 nodes.
constexpr int kFanOut = 10;

// --- the property tree ------------------------------------------------------------------------

class LEAF_DESC : public propDESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return mask; }
    static inline dsCLASS_MASK mask;
};

// Answers with the engine's gravity mask, so propFindByKind<propKIND_GRAVITY> has something to
// find without a real gravity property in the tree. It derives from LEAF_DESC as NODE_TARGET does
// from NODE_LEAF.
class TARGET_DESC : public LEAF_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return propGetKindMask(propKIND_GRAVITY); }
};

class OTHER_DESC : public propDESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return propGetKindMask(propKIND_FSM); }
};

struct PROP_TREE {
    PROP_TREE()
    {
        // Registration comes before any Make call, because Make looks each class up by name.
        iaRegisterActorClasses();
        BRAND_KIND* brand = propGetBrand();
        RegisterKindClass<LEAF_DESC, propBASE>("bench_leaf", "prop_base", brand, LEAF_DESC::mask,
                                               &propDESC::s_classMask);
        RegisterKindClass<TARGET_DESC, propBASE>("bench_target", "bench_leaf", brand, propGetKindMask(propKIND_GRAVITY),
                                                 &LEAF_DESC::mask);
        // Registered so that its mask is real; nothing of it is in the tree.
        RegisterKindClass<OTHER_DESC, propBASE>("bench_other", "prop_base", brand, propGetKindMask(propKIND_FSM),
                                                &propDESC::s_classMask);
        root.reset(Make<propCONTAINER>("prop_container"));
        for (int i = 0; i < kFanOut; ++i) {
            propCONTAINER* middle = Make<propCONTAINER>("prop_container");
            root->AppendPlain(middle);
            for (int j = 0; j < kFanOut; ++j) {
                propCONTAINER* low = Make<propCONTAINER>("prop_container");
                middle->AppendPlain(low);
                for (int k = 0; k < kFanOut; ++k) {
                    // True once, at i = j = k = 9, so the target is the thousandth leaf appended.
                    const bool last = i == kFanOut - 1 && j == kFanOut - 1 && k == kFanOut - 1;
                    low->AppendPlain(Make<propBASE>(last ? "bench_target" : "bench_leaf"));
                }
            }
        }
    }

    // Makes a property from its class name: the entry's description is parsed first, then the new
    // property is given the entry's prototype itself, with no copy made here. The final
    // static_cast is unchecked, so T has to fit the class that `cls` names.
    template <class T>
    T* Make(const char* cls)
    {
        BRAND_KIND* brand = propGetBrand();
        BRAND_ENTRY* entry = brand->FindDesc(cls);
        brand->ParseDescTree(entry);
        propBASE* property = propCreateObject(entry);
        property->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        return static_cast<T*>(property);
    }

    std::unique_ptr<propCONTAINER> root;
};

// Built on the first call, which each case makes before its timed loop; later cases reuse the same
// tree.
PROP_TREE& Tree()
{
    static PROP_TREE tree;
    return tree;
}

// --- the plain tree -------------------------------------------------------------------------

struct NODE {
    // The virtual destructor lets a unique_ptr<NODE> delete derived nodes, and makes NODE
    // polymorphic, which the downcast in FindNode requires.
    virtual ~NODE() = default;
    std::vector<std::unique_ptr<NODE>> children;
};
struct NODE_LEAF : NODE {};
struct NODE_TARGET : NODE_LEAF {};
struct NODE_OTHER : NODE {};

// Tests a node only after all its children, and a hit returns through the ancestors without
// testing them. For the last leaf that makes 1,108 casts: 999 other leaves, 99 low and 9 middle
// nodes, then the target. `node` must not be null.
template <class T>
T* FindNode(NODE* node)
{
    for (const std::unique_ptr<NODE>& child : node->children) {
        if (T* found = FindNode<T>(child.get()))
            return found;
    }
    return dynamic_cast<T*>(node);
}

NODE& PlainTree()
{
    static std::unique_ptr<NODE> root = [] {
        auto top = std::make_unique<NODE>();
        for (int i = 0; i < kFanOut; ++i) {
            // The raw pointer stays good while the parent's vector grows, since only the owning
            // unique_ptr moves, not the node.
            NODE* middle = top->children.emplace_back(std::make_unique<NODE>()).get();
            for (int j = 0; j < kFanOut; ++j) {
                NODE* low = middle->children.emplace_back(std::make_unique<NODE>()).get();
                for (int k = 0; k < kFanOut; ++k) {
                    const bool last = i == kFanOut - 1 && j == kFanOut - 1 && k == kFanOut - 1;
                    if (last)
                        low->children.emplace_back(std::make_unique<NODE_TARGET>());
                    else
                        low->children.emplace_back(std::make_unique<NODE_LEAF>());
                }
            }
        }
        return top;
    }();
    return *root;
}

// --- cases -----------------------------------------------------------------------------------

void BM_PropFindByKind_Last(benchmark::State& state)
{
    propBASE* root = Tree().root.get();
    for (auto _ : state)
        benchmark::DoNotOptimize(propFindByKind<propKIND_GRAVITY>(root));
}
BENCHMARK(BM_PropFindByKind_Last);

// With no match to stop at, this is the full-length search.
void BM_PropFindByKind_Absent(benchmark::State& state)
{
    propBASE* root = Tree().root.get();
    for (auto _ : state)
        benchmark::DoNotOptimize(propFindFsm(root));
}
BENCHMARK(BM_PropFindByKind_Absent);

// No untimed call precedes the loop, so the first search is timed along with the repeated ones.
void BM_PropFindFirstOfKindCached_Last(benchmark::State& state)
{
    propBASE* root = Tree().root.get();
    for (auto _ : state)
        benchmark::DoNotOptimize(propFindFirstOfKindCached(root));
}
BENCHMARK(BM_PropFindFirstOfKindCached_Last);

void BM_DynamicCastTree_Last(benchmark::State& state)
{
    NODE& root = PlainTree();
    for (auto _ : state)
        benchmark::DoNotOptimize(FindNode<NODE_TARGET>(&root));
}
BENCHMARK(BM_DynamicCastTree_Last);

// NODE_OTHER is never created, so all 1,111 casts fail and the result is null.
void BM_DynamicCastTree_Absent(benchmark::State& state)
{
    NODE& root = PlainTree();
    for (auto _ : state)
        benchmark::DoNotOptimize(FindNode<NODE_OTHER>(&root));
}
BENCHMARK(BM_DynamicCastTree_Absent);

}   // namespace
