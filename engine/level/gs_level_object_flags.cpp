/*
 * Turns the property text of a template's objects into flag bits on its nodes.
 * gsLevelApplyObjectFlags collects the tree, lets each node below the root apply its own collision
 * blocks, then passes the root to gsApplyObjectPropertyBlocks. That builds a BLOCKS object, which
 * looks up named blocks in the root's text and sets bits on the root alone or on the whole tree.
 * Texture animations and the template's own flags come last.
 */
#include "engine/level/gs_level_object_flags.h"

#include <cstdio>
#include <iterator>

#include "engine/ds/ds_vector.h"
#include "engine/level/gs_level_object_prep.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tex_anim.h"
#include "engine/os/os_log_output.h"
#include "engine/proptext/obj_prop_text.h"

namespace {
// The words a block sets.
enum WORD : uint8_t { COLLISION_1, COLLISION_2, OBJECT, HIDE, RENDER };

// One table row: when the root's text has the block `name`, `bits` are ORed into the field that
// `word` selects.
struct BLOCK_BITS {
    const char* name;
    bool tree;   // root and descendants, else the root alone
    WORD word;
    uint32_t bits;
};

// The blocks that only add bits, in the order they are tested.
constexpr BLOCK_BITS kBlocksBefore[] = {
    {"cdt_look_trigger_geometry", true, COLLISION_1, 0x80000000u},
    {"cdt_aim_assist_visibility_ignore", true, COLLISION_2, 0x20},
    {"ai_navlink_through", true, COLLISION_2, 0x1},
    {"ai_shoot_through", true, COLLISION_2, 0x2},
    {"lighting_shoot_through", false, COLLISION_2, 0x4},
    {"lighting_block_lights", false, COLLISION_2, 0x8},
    {"cdt_hideout_geometry", true, COLLISION_1, 0x1000},
    {"cdt_hideout_geometry_ignore", true, COLLISION_1, 0x2000},
    {"cdt_hideout_geometry_blocking", true, COLLISION_1, 0x4000},
    {"cdt_hideout_geometry_holder", true, COLLISION_1, 0x2000000},
    {"cdt_disable_climb", true, COLLISION_2, 0x100},
    {"anim_facial_only", true, OBJECT, 0x10000000},
    {"lighting_sm_dont_cast_shadow", false, RENDER, 0x4},
    {"lighting_sm_dont_recieve_sm_lighting", false, RENDER, 0x8},
    {"lighting_sm_invisible_shadowcaster_affix", false, RENDER, 0x10},
};
// Values may overlap: the 0x140 of lighting_dynamic_lighting_dont_recieve contains the 0x40 of
// fog_not_affected, so the first block also sets the second one's bit.
constexpr BLOCK_BITS kBlocksAfter[] = {
    {"visibility_ignore_pvs_system", true, HIDE, 0x20000},
    {"fog_not_affected", false, OBJECT, 0x40},
    {"lighting_dynamic_lighting_dont_recieve", false, OBJECT, 0x140},
    {"decal", false, OBJECT, 0x4000000},
    {"lod_distance_anim", true, OBJECT, 0x800},
    {"anim_disable_animation", true, HIDE, 0x2000},
    {"shading_double_sided", false, OBJECT, 0x200},
    {"compound_skin_dynamic_color", false, OBJECT, 0x1000000},
    {"compound_skin_old_skmrgd", false, OBJECT, 0x420000},
    {"ladder_vertical", false, COLLISION_1, 0x8000},
};
constexpr BLOCK_BITS kBlocksLast[] = {
    {"shading_distortion_only", false, RENDER, 0x4000},
    {"shading_zpass_only", false, RENDER, 0x8000},
};
// The collision bits a root gets when it has no property text at all.
constexpr uint32_t kNoTextCollision1 = 0x4000FBF;
constexpr uint32_t kNoTextCollision2 = 0xC0;
constexpr uint32_t kForceAnimObject = 0x20000000;
// Nodes a walk visits at most (a bound against a damaged ring).
constexpr int32_t kWalkLimit = 1000000;

// The root and every descendant, pre-order; cut with a log line at the bound.
void CollectTree(m3dOBJECT* root, dsVECTOR<m3dOBJECT*>& out)
{
    // Emptied before the null test, so a null root gives an empty list and not the previous
    // contents.
    out.Clear();
    if (!root)
        return;
    // An explicit stack instead of recursion: a very deep tree cannot exhaust the call stack.
    dsVECTOR<m3dOBJECT*> pending;
    pending.Push(root);
    while (!pending.IsEmpty()) {
        if (out.Count() >= kWalkLimit) {
            osLogOutput("level: object tree of more than %d nodes, cut\n", kWalkLimit);
            return;
        }
        // Taking from the end visits the last sibling first: a root with children A and B gives
        // root, B, B's descendants, then A.
        m3dOBJECT* node = pending[pending.Count() - 1];
        pending.Erase(pending.Count() - 1);
        out.Push(node);
        m3dOBJECT* child = node->firstChild;
        if (!child)
            continue;
        int32_t steps = 0;
        // A sibling chain may end in null or lead back to firstChild; the step count ends one that
        // does neither.
        do {
            pending.Push(child);
            child = child->nextSibling;
        } while (child && child != node->firstChild && ++steps < kWalkLimit);
    }
}

void SetBits(m3dOBJECT& node, WORD word, uint32_t bits)
{
    switch (word) {
    case COLLISION_1: node.flags64[0] |= bits; break;
    case COLLISION_2: node.flags64[1] |= bits; break;
    case OBJECT: node.flags |= bits; break;
    case HIDE: node.hideFlags |= bits; break;
    // The cast keeps the low 16 bits; the largest RENDER value in the tables, 0x8000, still fits.
    case RENDER: node.stateFlags = uint16_t(node.stateFlags | bits); break;
    }
}

// Ties a root to its parsed text and to the list of its tree, which is collected once at
// construction. The root is held by reference and must outlive the object, and nodes added to the
// tree later are not reached.
class BLOCKS {
public:
    BLOCKS(m3dOBJECT& root, const dsSTRING& text) : m_root(root), m_text(text) { CollectTree(&root, m_tree); }

    // Selects the block; true when it is present.
    bool Has(const char* name) { return m_text.SelectBlock(name, false); }
    // With `tree` set the root is included, since CollectTree puts it first in m_tree.
    void Apply(WORD word, uint32_t bits, bool tree)
    {
        if (!tree) {
            SetBits(m_root, word, bits);
            return;
        }
        for (m3dOBJECT* node : m_tree)
            SetBits(*node, word, bits);
    }
    void ApplyTable(const BLOCK_BITS* table, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (Has(table[i].name))
                Apply(table[i].word, table[i].bits, table[i].tree);
    }
    void ApplyAll();

private:
    m3dOBJECT& m_root;
    objPROP_TEXT m_text;
    dsVECTOR<m3dOBJECT*> m_tree;
};

void BLOCKS::ApplyAll()
{
    // Both box blocks give the same bits once.
    if (Has("cdt_cdtbox_static") || Has("cdt_cdtbox_anim"))
        Apply(HIDE, 0x1008, true);
    ApplyTable(kBlocksBefore, std::size(kBlocksBefore));
    if (Has("domain")) {
        Apply(HIDE, 0x40008, true);
        Apply(OBJECT, 0x160, true);
    }
    dsSTRING colour;
    // The value is read right after Has because the text keeps one block selected at a time;
    // another Has in between would move the selection.
    if (Has("shading_constant_color") && m_text.GetString("color", colour)) {
        int r = 0;
        int g = 0;
        int b = 0;
        int a = 0;
        // %i also takes hexadecimal (0x) and octal (leading 0) numbers. Text with fewer than four
        // numbers leaves the colours as they are.
        if (std::sscanf(colour.CStr(), "%i %i %i %i", &r, &g, &b, &a) == 4) {
            // The text order is r, g, b, a, but alpha goes to the top byte: "255 128 0 255" gives
            // 0xFFFF8000. The masks keep the low byte of each number, so 256 becomes 0.
            const uint32_t argb = (uint32_t(a & 0xFF) << 24) | (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) |
                                  uint32_t(b & 0xFF);
            for (m3dOBJECT* node : m_tree)
                node->SetColor(argb, 0);
        }
    }
    int bias = 0;
    // The bias belongs to the geometry, so a root without any skips the block. Only the low byte
    // is kept: -1 is assigned as 255.
    if (Has("sorting_z_bias") && m_root.geom && m_text.GetInt("value", bias))
        m_root.geom->sortBias = uint8_t(bias & 0xFF);
    // The block itself chooses the reach: the whole tree when is_hierarchical is true, the root
    // alone when it is false or not given.
    if (Has("lighting_lm_dont_apply"))
        Apply(OBJECT, 0x20, m_text.GetBoolOr("is_hierarchical", false));
    ApplyTable(kBlocksAfter, std::size(kBlocksAfter));
    if (Has("visibility_invisible_in_mirror"))
        Apply(HIDE, 0x100, m_text.GetBoolOr("is_hierarchical", false));
    ApplyTable(kBlocksLast, std::size(kBlocksLast));
    // Unlike the other blocks, this one can also clear its bit: present without a true
    // is_rotation_only it takes the bit off the root, while an absent block leaves the bit as it
    // was.
    if (Has("export_force_animobj")) {
        if (m_text.GetBoolOr("is_rotation_only", false))
            m_root.flags |= kForceAnimObject;
        else
            m_root.flags &= ~kForceAnimObject;
    }
    if (Has("constant_color"))
        Apply(COLLISION_2, 0x800, true);
}
}   // namespace

void gsApplyObjectPropertyBlocks(m3dOBJECT* root)
{
    if (!root)
        return;
    // Without text there is no block to look up: the root takes the fixed collision bits, and its
    // descendants are not touched.
    if (root->properties.IsEmpty()) {
        root->flags64[0] |= kNoTextCollision1;
        root->flags64[1] |= kNoTextCollision2;
        return;
    }
    root->ApplyCollisionBlocks(root->properties);
    BLOCKS blocks(*root, root->properties);
    blocks.ApplyAll();
}

// False only for a null template. One without a root counts as done and returns true, but does not
// get gsTPL_FLAGS_APPLIED.
bool gsLevelApplyObjectFlags(objTEMPLATE* tpl)
{
    if (!tpl)
        return false;
    if (!tpl->root)
        return true;
    dsVECTOR<m3dOBJECT*> tree;
    CollectTree(tpl->root, tree);
    // Every object below the root collides as its own collision blocks say
    // (with every type when it has none): the instance's collision shapes
    // are made of them. The root's blocks come after, and those that apply
    // to the tree add their bits to these.
    for (m3dOBJECT* node : tree)
        if (node != tpl->root)
            node->ApplyCollisionBlocks(node->properties);
    gsApplyObjectPropertyBlocks(tpl->root);
    // The texture animations of the template's objects (an instance's copy
    // of the tree makes its own when it is added to the scene).
    gsLEVEL_OBJECTS& level = gsGetLevelObjects();
    // Nodes that already have an animation are skipped, so theirs are neither created nor counted
    // a second time.
    for (m3dOBJECT* node : tree)
        if (!texFirstAnimation(node))
            level.CountAnimations(gsCreateObjectTextureAnimations(node));
    tpl->flags |= gsTPL_FLAGS_APPLIED;
    // The root is tested too. A node counts only when it has both geometry and a "domain" block in
    // its own text; a block on a node without geometry does not mark the template. One match is
    // enough, so the walk stops there.
    for (const m3dOBJECT* node : tree)
        if (node->geom && !node->properties.IsEmpty() && objPROP_TEXT(node->properties).SelectBlock("domain", false)) {
            tpl->flags |= gsTPL_CONTAINS_DOMAINS;
            break;
        }
    return true;
}
