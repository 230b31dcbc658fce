// Tree walks, searches and subtree updates of object nodes: searches by
// name, prefix, index and id, counting, collecting and index tables,
// relations between nodes, and setters of flag words and per-geometry
// values over whole subtrees. Every walk is bounded (kWalkLimit nodes).
#include <cstring>

#include "engine/obj/m3d_object.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

// The hide bits ShowTree writes, the flags64[0] bits it reads and writes.
constexpr uint32_t kWalkShowHideBits = 0x40040;
constexpr uint32_t kWalkShownBit = 0x100;
// State bit a new tag word clears; flags64[0] bit of a changed transform.
constexpr uint16_t kWalkTagStateBit = 0x100;
constexpr uint32_t kWalkTransformChangedBit = 0x800000;

// The shown bit and the hide bits are written together, so after either branch they hold opposite
// states. Bits outside the two masks stay as they were.
void WalkApplyShow(m3dOBJECT* o, bool on)
{
    if (on) {
        o->flags64[0] |= kWalkShownBit;
        o->hideFlags &= ~kWalkShowHideBits;
    } else {
        o->flags64[0] &= ~kWalkShownBit;
        o->hideFlags |= kWalkShowHideBits;
    }
}

// FirstTagWord below node, depth levels deep at most.
uint32_t FirstTagWordBelow(m3dOBJECT* node, int32_t depth)
{
    // depth is the level of this call, 0 at the root, and the test keeps recursion from running
    // away on a very deep or cyclic tree.
    if (depth > 4096)
        return 0;
    // Bounds the sibling loop separately, since depth does not grow along a sibling ring.
    int32_t seen = 0;
    for (m3dOBJECT* c = node->firstChild; c && seen < 1000000; c = node->NextChild(c), ++seen)
        if (const uint32_t word = FirstTagWordBelow(c, depth + 1))
            return word;
    // The node's own word counts only when everything below gave zero, so a child's nonzero word
    // wins over its parent's.
    return node->GetTagWord();
}

}   // namespace

m3dOBJECT* m3dOBJECT::FindByName(m3dOBJECT* root, const char* text)
{
    // Empty text is refused, so this cannot be used to find a node with an empty name.
    if (!root || !text || !text[0])
        return nullptr;
    return FindIf(root, [text](const m3dOBJECT* o) { return std::strcmp(o->GetName(), text) == 0; });
}

m3dOBJECT* m3dOBJECT::FindByPrefix(m3dOBJECT* root, const char* text, int32_t n)
{
    if (!text || !text[0])
        return nullptr;
    const size_t length = n > 0 ? size_t(n) : 0;
    // At most n characters are compared, terminator included. Text "armor" with n = 3 matches
    // "arm_l", while text "arm" with n = 5 does not, because its terminator meets the underscore.
    return FindIf(root, [text, length](const m3dOBJECT* o) { return std::strncmp(o->GetName(), text, length) == 0; });
}

m3dOBJECT* m3dOBJECT::FindByIndex(m3dOBJECT* root, int32_t index)
{
    return FindIf(root, [index](const m3dOBJECT* o) { return o->nodeIndex == index; });
}

m3dOBJECT* m3dOBJECT::FindById(m3dOBJECT* root, int32_t id)
{
    return FindIf(root, [id](const m3dOBJECT* o) { return o->nodeId == id; });
}

int32_t m3dOBJECT::CountIf(m3dOBJECT* root, bool (*test)(const m3dOBJECT* node))
{
    int32_t count = 0;
    Walk(root, [&count, test](m3dOBJECT* o) {
        // A null test counts every node visited.
        if (!test || test(o))
            ++count;
        return true;
    });
    return count;
}

int32_t m3dOBJECT::CollectAll(m3dOBJECT* const* roots, int32_t rootCount, m3dOBJECT** out, int32_t capacity)
{
    // One count runs through all the roots, so each root's nodes are stored after those of the
    // root before it. A null roots array gives 0.
    int32_t count = 0;
    for (int32_t i = 0; roots && i < rootCount; ++i)
        CollectIf(
            roots[i], [](const m3dOBJECT*) { return true; }, out, capacity, count);
    return count;
}

// Slots that no node claims are not written, so the caller must clear the table first. Two nodes
// with the same index both count, and the later one visited keeps the slot.
int32_t m3dOBJECT::FillIndexTable(m3dOBJECT* root, m3dOBJECT** table, int32_t size)
{
    int32_t count = 0;
    Walk(root, [&](m3dOBJECT* o) {
        if (o->nodeIndex < 0 || o->nodeIndex >= size)
            return false;
        table[o->nodeIndex] = o;
        ++count;
        return true;
    });
    return count;
}

void m3dOBJECT::BuildIndexTable(m3dOBJECT* root, dsVECTOR<m3dOBJECT*>& out)
{
    out.Clear();
    if (!root)
        return;
    out.Reserve(16);
    Walk(root, [&out](m3dOBJECT* o) {
        // A negative index has no slot; such a node is left out and the walk goes on.
        if (o->nodeIndex < 0)
            return true;
        // The table grows to the highest index met, with null in the gaps: a first node of index 5
        // makes six entries, 0 to 4 null.
        if (o->nodeIndex >= out.Count())
            out.Resize(o->nodeIndex + 1, nullptr);
        out[o->nodeIndex] = o;
        return true;
    });
}

int32_t m3dOBJECT::CountNodes(m3dOBJECT* root)
{
    int32_t count = 0;
    Walk(root, [&count](m3dOBJECT*) {
        ++count;
        return true;
    });
    return count;
}

// Numbers nodes in walk order and returns the next free number: three nodes from 10 become 10, 11
// and 12, and 13 comes back to start another tree. FindTemplateNode pairs an instance's node with
// its template's by this index, so renumbering only one of the two trees breaks the pairing.
int32_t m3dOBJECT::Renumber(m3dOBJECT* root, int32_t first)
{
    Walk(root, [&first](m3dOBJECT* o) {
        o->nodeIndex = int16_t(first++);
        return true;
    });
    return first;
}

void m3dOBJECT::SetFlagsTree(m3dOBJECT* root, uint32_t bits)
{
    Walk(root, [bits](m3dOBJECT* o) {
        o->flags |= bits;
        return true;
    });
}

void m3dOBJECT::ClearFlagsTree(m3dOBJECT* root, uint32_t bits)
{
    Walk(root, [bits](m3dOBJECT* o) {
        o->flags &= ~bits;
        return true;
    });
}

void m3dOBJECT::SetStateFlagsTree(m3dOBJECT* root, uint16_t bits)
{
    Walk(root, [bits](m3dOBJECT* o) {
        o->SetStateFlags(bits);
        return true;
    });
}

void m3dOBJECT::ClearStateFlagsTree(m3dOBJECT* root, uint16_t bits)
{
    Walk(root, [bits](m3dOBJECT* o) {
        o->ClearStateFlags(bits);
        return true;
    });
}

void m3dOBJECT::SetFlags64Tree(m3dOBJECT* root, uint32_t low, uint32_t high)
{
    Walk(root, [low, high](m3dOBJECT* o) {
        o->flags64[0] |= low;
        o->flags64[1] |= high;
        return true;
    });
}

void m3dOBJECT::ClearFlags64Tree(m3dOBJECT* root, uint32_t low, uint32_t high)
{
    Walk(root, [low, high](m3dOBJECT* o) {
        o->flags64[0] &= ~low;
        o->flags64[1] &= ~high;
        return true;
    });
}

void m3dOBJECT::SetGeomFlagsTree(m3dOBJECT* root, uint8_t value)
{
    Walk(root, [value](m3dOBJECT* o) {
        o->SetModeByte(value);
        return true;
    });
}

void m3dOBJECT::SetColorTree(m3dOBJECT* root, uint32_t colour, int32_t mode, uint32_t skip)
{
    Walk(root, [=](m3dOBJECT* o) {
        // Nodes without faces keep their colour, as do nodes with any bit of skip set; a skip of 0
        // excludes none.
        if (o->faceCount > 0 && !(o->flags & skip))
            o->SetColor(colour, mode);
        return true;
    });
}

void m3dOBJECT::SetTagWordTree(m3dOBJECT* root, uint32_t value)
{
    Walk(root, [value](m3dOBJECT* o) {
        // Without geometry there is nowhere to hold the word, so the node's state bit stays as
        // well.
        if (o->geom) {
            o->geom->tagWord = value;
            o->ClearStateFlags(kWalkTagStateBit);
        }
        return true;
    });
}

void m3dOBJECT::ShowTree(m3dOBJECT* root, bool on)
{
    if (!root)
        return;
    // The root is switched before the loop without the m3dOBJ_INDEPENDENT test, so that flag on
    // the root does not exempt it.
    WalkApplyShow(root, on);
    int32_t seen = 0;
    for (m3dOBJECT_ITER it(root); it.Next(), it.Current() && seen < kWalkLimit; ++seen) {
        m3dOBJECT* o = it.Current();
        // An independent node keeps its own visibility, and so does everything below it.
        if (o->flags64[0] & m3dOBJ_INDEPENDENT)
            it.skipChildren = true;
        else
            WalkApplyShow(o, on);
    }
}

uint32_t m3dOBJECT::FirstTagWord(m3dOBJECT* root) { return root ? FirstTagWordBelow(root, 0) : 0; }

void m3dOBJECT::SetColor(uint32_t colour, int32_t mode)
{
    if (!geom)
        return;
    uint32_t& c = geom->constantColor;
    // With the colour at 0x80112233 and 0xFF445566 passed in, mode 1 takes the top byte and gives
    // 0xFF112233, mode 2 takes the low three bytes and gives 0x80445566. A mode outside 0 to 2
    // sets zero, whatever colour is passed.
    switch (mode) {
    case 0: c = colour; break;
    case 1: c = (colour & 0xFF000000u) | (c & 0x00FFFFFFu); break;
    case 2: c = (c & 0xFF000000u) | (colour & 0x00FFFFFFu); break;
    default: c = 0; break;
    }
}

void m3dOBJECT::MarkMatrixChanged()
{
    // While this flag is set, UpdateWorldMatrix copies the base and ignores the local matrix, so
    // an edited local matrix would have no effect.
    flags &= ~m3dOBJ_PARENT_MATRIX;
    flags64[0] |= kWalkTransformChangedBit;
}

bool m3dOBJECT::AnyAncestorHasProperty(const m3dOBJECT* node, const char* block, bool prefix)
{
    if (!node || !block)
        return false;
    int32_t depth = 0;
    // Starts at the parent; the node's own properties are not tested.
    for (const m3dOBJECT* p = node->parent; p && depth < kWalkLimit; p = p->parent, ++depth)
        if (dsTestNameAgainstString(p->properties, block, prefix))
            return true;
    return false;
}

// Unlike SetFlagsTree, this writes hideFlags. A null filter accepts every node, and the result is
// the root's first child, not the root.
m3dOBJECT* m3dOBJECT::SetFlagsOn(m3dOBJECT* root, uint32_t bits, const objNODE_FILTER* filter)
{
    Walk(root, [bits, filter](m3dOBJECT* o) {
        if (!filter || filter->Accept(o))
            o->hideFlags |= bits;
        return true;
    });
    return root ? root->firstChild : nullptr;
}

m3dOBJECT* m3dOBJECT::SetFlagsOff(m3dOBJECT* root, uint32_t bits, const objNODE_FILTER* filter)
{
    Walk(root, [bits, filter](m3dOBJECT* o) {
        if (!filter || filter->Accept(o))
            o->hideFlags &= ~bits;
        return true;
    });
    return root ? root->firstChild : nullptr;
}

bool m3dOBJECT::IsDescendantOf(const m3dOBJECT* node, const m3dOBJECT* candidate, bool includeSelf)
{
    if (!node)
        return false;
    if (includeSelf && node == candidate)
        return true;
    int32_t depth = 0;
    // Climbing from node costs only its depth, however large the candidate's subtree is.
    for (const m3dOBJECT* p = node->parent; p && depth < kWalkLimit; p = p->parent, ++depth)
        if (p == candidate)
            return true;
    return false;
}

int m3dOBJECT::CompareNames(const m3dOBJECT* a, const m3dOBJECT* b)
{
    // A null node compares as an empty name, so two nulls are equal.
    int c = std::strcmp(a ? a->GetName() : "", b ? b->GetName() : "");
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Appends to out without clearing it, so entries already there count toward kWalkLimit.
void m3dOBJECT::CollectTree(m3dOBJECT* root, dsVECTOR<m3dOBJECT*>& out)
{
    if (!root)
        return;
    dsVECTOR<m3dOBJECT*> stack;
    stack.Push(root);
    while (!stack.IsEmpty() && out.Count() < kWalkLimit) {
        m3dOBJECT* o = stack.Last();
        stack.Pop();
        out.Push(o);
        // Children go on the stack after their parent has gone to out, so a parent always precedes
        // its descendants.
        PushChildren(o, stack);
    }
}
