/*
 * Merges the geometry of many placed instances into a few unit nodes under one compound instance,
 * and makes and ends the level compounds described by a package record. In entCOMPOUND::Build each
 * scene instance passes the selector's Accept, gets a key, and joins the first unit with that key
 * that can take it; Finish then refreshes the compound's instance and the units take their final
 * boxes. Release undoes this at level end. The level compound supplies a selector, grid and unit
 * type for that path but overrides Build to do nothing, so its own LevelStart gathers nothing. The
 * level compounds share one list of plain pointers, which their Term and destructor keep free of
 * dangling entries.
 */
#include "engine/physactor/phys_compound.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"

namespace {

// Unit node flags: a merged object, shown and collidable as a whole.
constexpr uint32_t kCmpdUnitObjectFlag = 0x200;
constexpr uint32_t kCmpdUnitNodeFlags = 0x40000;
// The compound's instance: made for it, hidden from direct drawing.
constexpr uint32_t kCmpdInstanceMade = 0x10000;
constexpr uint32_t kCmpdInstanceHidden = 0x200000;
constexpr uint32_t kCmpdInstanceFinished = 0x4800;
constexpr uint32_t kCmpdInstanceStale = 0x2000;
// The unit's state-byte bits (the visibility zones).
constexpr uint8_t kCmpdUnitZones = 0x02 | 0x04;
// Entities that are ending get no merge notice.
constexpr uint32_t kCmpdEnding = iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD;
// A cell size standing for one cell over the level.
constexpr float kCmpdWholeLevel = 2000000.0f;
// The deepest object tree walked.
constexpr int32_t kCmpdTreeDepth = 256;

// Does not own the compounds. An entry turns null once its compound has been terminated or
// destroyed, so whoever walks the list must test each pointer.
dsVECTOR<entCOMPOUND_LVL*> gLevelCompounds;

// The list's entry of a compound that goes is emptied (the release walks
// the list).
void ForgetLevelCompound(const entCOMPOUND_LVL* compound)
{
    // Emptying the slot instead of erasing it keeps count and positions unchanged, so a loop over
    // the list stays valid when ending a compound leads back here.
    for (int32_t i = 0; i < gLevelCompounds.Count(); ++i)
        if (gLevelCompounds[i] == compound)
            gLevelCompounds[i] = nullptr;
}

// A node's vertex layout: the elements its geometry has, in their forms.
uint64_t LayoutOf(const m3dOBJECT& node) { return node.geom && node.geom->desc ? node.geom->desc->elements : 0; }

// Calls visit on every node of the tree (root first, depth first); false
// as soon as visit answers false or the tree is deeper than
// kCmpdTreeDepth. True for a null tree.
template <class VISIT>
bool EachNode(m3dOBJECT* node, int32_t depth, VISIT visit)
{
    if (!node)
        return true;
    // The root counts as depth 0. A false return may come after some nodes were already visited,
    // and nothing is undone for them.
    if (depth > kCmpdTreeDepth || !visit(node))
        return false;
    m3dOBJECT* child = node->firstChild;
    if (!child)
        return true;
    // The sibling chain may end in null or lead back to the first child; both stop the loop. The
    // visitor must not relink the tree being walked, since the next links are read after each
    // visit.
    do {
        if (!EachNode(child, depth + 1, visit))
            return false;
        child = child->nextSibling;
    } while (child && child != node->firstChild);
    return true;
}

}   // namespace

dsCLASS_MASK entCOMPOUND_DESC::s_classMask;
dsCLASS_MASK entCOMPOUND_LVL_DESC::s_classMask;

entCOMPOUND_DESC::~entCOMPOUND_DESC() = default;
void entCOMPOUND_DESC::GetClassMask(dsCLASS_MASK& out) const { out = s_classMask; }
entCOMPOUND_LVL_DESC::~entCOMPOUND_LVL_DESC() = default;
void entCOMPOUND_LVL_DESC::GetClassMask(dsCLASS_MASK& out) const { out = s_classMask; }

// --- units -----------------------------------------------------------------------------------

cmpdUNIT::cmpdUNIT() { m_box.Reset(); }

// The node belongs to the compound instance's tree, which the scene
// deletes with the instance.
cmpdUNIT::~cmpdUNIT() = default;

// Works once per unit: a second call finds m_object set and returns false. Both refusals come
// before a node is created, so a caller can simply delete a unit whose Init failed.
bool cmpdUNIT::Init(objINSTANCE* compoundInstance)
{
    m3dOBJECT* root = compoundInstance ? compoundInstance->GetRootObject() : nullptr;
    if (!root || m_object)
        return false;
    m_object = m3dOBJECT::Create();
    m3dOBJECT::LinkToParent(m_object, root);
    m_object->CreateGeometry();
    m_object->flags |= kCmpdUnitObjectFlag;
    m3dOBJECT::SetFlagsOn(m_object, kCmpdUnitNodeFlags);
    return true;
}

// Does the bookkeeping only and merges no geometry; the level unit's override merges first and
// then calls this.
void cmpdUNIT::AddInstance(objINSTANCE* instance)
{
    m3dV position;
    instance->GetPos(position);
    m_box.AddPoint(position);
    ++m_count;
}

bool cmpdUNIT::MergeObject(m3dOBJECT* object)
{
    if (!m_object || !object || object->faceCount <= 0)
        return false;
    const uint64_t layout = LayoutOf(*object);
    if (!m_object->MergeObject(object))
        return false;
    // Recorded only after a successful merge, so a refused first object does not tie the unit to
    // its layout. Objects without faces are turned away above and never set it either.
    if (!m_hasLayout) {
        m_layout = layout;
        m_hasLayout = true;
    }
    return true;
}

void cmpdUNIT::Visit(m3dOBJECT* object) { Visit(object, 0); }

void cmpdUNIT::Visit(m3dOBJECT* object, int32_t depth)
{
    // The visitor ignores MergeObject's result and answers true, so one refused object does not
    // keep its children and siblings from being merged. Only the depth limit cuts the walk short.
    EachNode(object, depth, [this](m3dOBJECT* node) {
        if (node->faceCount > 0)
            MergeObject(node);
        return true;
    });
}

void cmpdUNIT::GetBox()
{
    if (!m_object)
        return;
    m3dBOX local;
    m_object->GetLocalBox(local);
    // Without an instance the local box is taken as it is, with no transform.
    if (!m_object->instance) {
        m_box.AddBox(local);
        return;
    }
    if (!m_object->worldMatrix)
        m_object->AllocWorldMatrix().SetIdentity();
    const m3dMATR& world = m_object->GetWorld();
    // The three bits of the corner number choose min or max per axis: corner 5 (binary 101) is max
    // x, min y, max z. All eight are needed because under a rotation the transformed min and max
    // alone need not bound the box.
    for (int corner = 0; corner < 8; ++corner) {
        m3dV p{corner & 1 ? local.max.x : local.min.x, corner & 2 ? local.max.y : local.min.y,
               corner & 4 ? local.max.z : local.min.z};
        world.TransformPoint(p);
        m_box.AddPoint(p);
    }
}

bool cmpdUNIT::GetLayout(uint64_t& out) const
{
    out = m_layout;
    return m_hasLayout;
}

int32_t cmpdUNIT::GetVertexCount() const { return m_object ? m_object->vertexCount : 0; }

// Merges the geometry before counting the instance and telling its entity, so the message goes out
// when the unit already holds the instance's meshes. An ending entity gets no message, but its
// instance is merged all the same.
void cmpdLEVEL_UNIT::AddInstance(objINSTANCE* instance)
{
    instance->Update(1);
    Visit(instance->GetRootObject());
    cmpdUNIT::AddInstance(instance);
    entENTITY* entity = instance->GetEntity();
    if (entity && !(entity->GetFlags() & kCmpdEnding))
        iaSendMessage(entity, cmpdMSG_MERGED, reinterpret_cast<intptr_t>(instance), nullptr);
}

// --- the compound ----------------------------------------------------------------------------

entCOMPOUND::entCOMPOUND() = default;

// Release empties m_units after deleting its units, so a compound that was released has nothing
// left to delete here.
entCOMPOUND::~entCOMPOUND()
{
    for (cmpdUNIT* unit : m_units)
        delete unit;
}

bool entCOMPOUND::Init(intptr_t data)
{
    (void)data;
    iaMANAGER::Get().AddListener(LIST_KEY, this);
    return true;
}

void entCOMPOUND::Term() { iaMANAGER::Get().RemoveListener(this, LIST_KEY); }

bool entCOMPOUND::LevelStart() { return Build(); }

void entCOMPOUND::LevelEnd() { Release(); }

cmpdUNIT* entCOMPOUND::CreateUnit() { return new cmpdUNIT(); }

// Answers true even when there is no scene, selector or instance to work with, so LevelStart does
// not fail for lack of them. An instance the entity already has is reused.
bool entCOMPOUND::Build()
{
    objSCENE* scene = objGetScene();
    cmpdSELECTOR* selector = GetSelector();
    if (!scene || !selector)
        return true;
    objINSTANCE* instance = GetInstance();
    if (!instance) {
        instance = scene->CreateInstance(scene->GetDefaultTemplate(), nullptr);
        if (!instance)
            return true;
        instance->SetFlagsOn(kCmpdInstanceMade);
        SetInstance(instance);
    }
    instance->SetName(GetName().CStr());
    // A root must exist before the first AddInstance: cmpdUNIT::Init refuses without one, and
    // every accepted instance would then be dropped.
    if (!instance->GetRootObject())
        instance->AdoptTree(m3dOBJECT::Create());
    for (objINSTANCE* other = scene->NextInstance(nullptr); other; other = scene->NextInstance(other)) {
        // The compound's own instance is in the scene too and must not be merged into itself.
        if (other == instance || !selector->Accept(other))
            continue;
        other->Update(1);
        AddInstance(*selector, other);
    }
    Finish();
    // Until now a unit's box covers only the positions of its instances; this adds the extent of
    // the merged geometry.
    for (cmpdUNIT* unit : m_units)
        unit->GetBox();
    instance->Hide();
    instance->SetFlagsOn(kCmpdInstanceHidden);
    return true;
}

void entCOMPOUND::AddInstance(cmpdSELECTOR& selector, objINSTANCE* instance)
{
    const int32_t key = selector.Key(instance);
    cmpdUNIT* target = nullptr;
    // Several units can share a key, for instance when the first is full or has another vertex
    // layout. The search runs in creation order and takes the first that fits.
    for (cmpdUNIT* unit : m_units)
        if (unit->GetKey() == key && selector.Compatible(*unit, instance)) {
            target = unit;
            break;
        }
    if (!target) {
        target = CreateUnit();
        target->SetKey(key);
        // The unit is listed only after Init succeeds, so each unit in m_units has a node. On
        // failure the instance is left out and the build goes on with the next.
        if (!target->Init(GetInstance())) {
            delete target;
            return;
        }
        target->ResetBox();
        // The count is read before the push, so the first unit is "unit_0".
        const dsSTRING name = dsStrFormat("unit_%d", int(m_units.Count()));
        target->GetObject()->SetName(name.CStr());
        target->GetObject()->byte |= kCmpdUnitZones;
        m_units.Push(target);
    }
    target->AddInstance(instance);
}

void entCOMPOUND::Finish()
{
    objINSTANCE* instance = GetInstance();
    if (!instance)
        return;
    m3dOBJECT* root = instance->GetRootObject();
    if (root) {
        // Numbering and the object table are done once here, after the last unit's node has been
        // linked under the root.
        m3dOBJECT::Renumber(root, 0);
        instance->BuildObjectTable(false);
        m3dOBJECT::SetFlagsOn(root, kCmpdUnitNodeFlags);
    }
    // Everything derived from the tree is out of date, and every node's
    // render records and buffers are made again from the merged geometry
    // at its next draw.
    instance->SetDirty(objDIRTY_TREE | objDIRTY_BOUNDS | objDIRTY_MATRIX, true);
    if (root)
        m3dOBJECT::ClearRenderFlagsTree(root);
    instance->SetFlagsOn(kCmpdInstanceFinished);
    instance->SetFlagsOff(kCmpdInstanceStale);
    // The renderer's sets: drawn, its views computed, seen by both cameras
    // until the visibility domains say otherwise.
    instance->SetFlags2On(objINST2_IN_RENDER_SET | objINST2_VIEW_SET);
    instance->SetVisState(objVIS_CAMERA0 | objVIS_CAMERA1);
}

void entCOMPOUND::Release()
{
    objINSTANCE* instance = GetInstance();
    if (instance) {
        // Out of the renderer's sets first: nothing draws it on its way out.
        instance->SetFlags2Off(objINST2_IN_RENDER_SET | objINST2_VIEW_SET);
        // The entity lets go of the instance before the scene removes it. Deleting the units
        // afterwards is fine because their destructor does not touch the nodes, and a second
        // Release finds no instance and no units.
        SetInstance(nullptr);
        // The units' nodes go with the instance's tree.
        if (objSCENE* scene = objGetScene())
            scene->RemoveInstance(instance);
    }
    for (cmpdUNIT* unit : m_units)
        delete unit;
    m_units.Clear();
}

// --- the level compound ----------------------------------------------------------------------

bool cmpdLEVEL_SELECTOR::Accept(objINSTANCE* instance)
{
    // An instance without an entity is refused whatever its template. The names below must match
    // in full apart from case, and an empty list accepts nothing.
    if (!instance || !instance->GetEntity() || !m_owner)
        return false;
    const char* name = instance->GetTemplateName().CStr();
    for (const dsSTRING& listed : m_owner->GetTemplateList())
        if (strcasecmp(listed.CStr(), name) == 0)
            return true;
    return false;
}

void cmpdLEVEL_SELECTOR::SetGrid(const m3dV& origin, const m3dV& cellSize, const int32_t counts[3])
{
    m_origin = origin;
    m_cell = cellSize;
    for (int axis = 0; axis < 3; ++axis)
        m_counts[axis] = counts[axis] > 0 ? counts[axis] : 1;
    // Every cell's key must fit a key: a finer grid than that is made
    // coarser along its longest axis, whose far cells then share the last.
    while (int64_t(m_counts[0]) * m_counts[1] * m_counts[2] > int64_t(INT32_MAX)) {
        // With counts 4000, 4000, 1000 the product is 16e9; halving x, then y, then x again gives
        // 1000, 2000, 1000, whose 2e9 keys fit 32 bits. The cell sizes stay as they were.
        int32_t& longest = *std::max_element(m_counts, m_counts + 3);
        longest = std::max(1, longest / 2);
    }
}

int32_t cmpdLEVEL_SELECTOR::Key(objINSTANCE* instance)
{
    m3dV p;
    instance->GetPos(p);
    const float at[3] = {p.x - m_origin.x, p.y - m_origin.y, p.z - m_origin.z};
    const float size[3] = {m_cell.x, m_cell.y, m_cell.z};
    int32_t cell[3];
    for (int axis = 0; axis < 3; ++axis) {
        // The small offset puts a position on a cell border near the origin into the lower cell:
        // with size 10, a distance of 10 gives just under 1 and so cell 0.
        const float c = size[axis] > 0.0f ? (at[axis] - 1e-6f) / size[axis] : 0.0f;
        // Positions outside the grid go to the nearest edge cell. The negated test also sends a
        // NaN to cell 0, and clamping before the cast keeps the conversion to int in range.
        cell[axis] = !(c >= 0.0f) ? 0 : c >= float(m_counts[axis] - 1) ? m_counts[axis] - 1 : int32_t(c);
    }
    // Unique per cell, with z running fastest: for counts 4, 3, 2 the cell (2, 1, 1) gives (3 * 2
    // + 1) * 2 + 1 = 15, and the highest key is 23.
    return (m_counts[1] * cell[0] + cell[1]) * m_counts[2] + cell[2];
}

bool cmpdLEVEL_SELECTOR::Compatible(const cmpdUNIT& unit, objINSTANCE* instance)
{
    uint64_t layout = 0;
    const bool hasLayout = unit.GetLayout(layout);
    // Summed in 64 bits over the whole tree before anything is merged, so an instance is taken
    // whole or not at all: a unit with 65,000 vertices turns away one with 600.
    int64_t vertices = unit.GetVertexCount();
    const bool fits = EachNode(instance->GetRootObject(), 0, [&](m3dOBJECT* node) {
        if (node->faceCount <= 0)
            return true;
        vertices += node->vertexCount;
        return !hasLayout || LayoutOf(*node) == layout;
    });
    return fits && vertices <= cmpdUNIT_MAX_VERTICES;
}

// The selector only stores the pointer while the compound is still being constructed; it reads the
// template list later, in Accept.
entCOMPOUND_LVL::entCOMPOUND_LVL() : m_selector(this) {}

// Covers a compound deleted without Term; after Term this finds no entry and changes nothing.
entCOMPOUND_LVL::~entCOMPOUND_LVL() { ForgetLevelCompound(this); }

void entCOMPOUND_LVL::Term()
{
    entCOMPOUND::Term();
    ForgetLevelCompound(this);
}

void entCOMPOUND_LVL::ReadParams(const psSECTION& section)
{
    m_section = section;
    m_templates.Clear();
    // A size that is not read keeps this -1. With a null section the sizes stay negative, which
    // the grid also treats as one cell per axis.
    m_size = m3dV{-1.0f, -1.0f, -1.0f};
    if (section.IsNull())
        return;
    const psARRAY names = section.GetArray("tplList");
    for (int i = 0; i < names.Count(); ++i) {
        m_templates.Push(names.GetString(i, dsSTRING()));
    }
    const psSECTION grid = section.GetSectionDef("voxGrid");
    float* sizes[3] = {&m_size.x, &m_size.y, &m_size.z};
    const char* keys[3] = {"sizeX", "sizeY", "sizeZ"};
    for (int axis = 0; axis < 3; ++axis) {
        if (!grid.IsNull())
            grid.GetFloat(keys[axis], *sizes[axis]);
        // Written as a negation so that a NaN is replaced as well as a negative size. Zero is
        // kept, and both SetLevelBox and Key treat it as a single cell.
        if (!(*sizes[axis] >= 0.0f))
            *sizes[axis] = kCmpdWholeLevel;
    }
}

// Uses the sizes stored by ReadParams, so it must run after it; Key depends on the grid set here.
void entCOMPOUND_LVL::SetLevelBox(const m3dBOX& level)
{
    const float extent[3] = {level.max.x - level.min.x, level.max.y - level.min.y, level.max.z - level.min.z};
    const float size[3] = {m_size.x, m_size.y, m_size.z};
    int32_t counts[3];
    for (int axis = 0; axis < 3; ++axis) {
        const float n = size[axis] > 0.0f ? extent[axis] / size[axis] : 1.0f;
        // Rounds down: an extent of 95 with size 10 gives 9 cells, and positions beyond 90 fall
        // into the last one. A count of a million or more, or a NaN, becomes 1, which also keeps
        // SetGrid's 64-bit product from overflowing.
        counts[axis] = n >= 1.0f && n < 1.0e6f ? int32_t(n) : 1;
    }
    m_selector.SetGrid(level.min, m_size, counts);
}

// --- loading ---------------------------------------------------------------------------------

const dsVECTOR<entCOMPOUND_LVL*>& cmpdGetLevelCompounds() { return gLevelCompounds; }

void cmpdLoadLevelCompounds()
{
    // Only drops the pointers; ending the compounds is the work of cmpdReleaseLevelCompounds.
    gLevelCompounds.Clear();
    psLOADER loader;
    const psSECTION record = loader.LoadPakRecord("lvl_compounds", "compounds", "Loading grass tex exclude database");
    if (record.IsNull())
        return;
    for (int i = 0; i < record.Count(); ++i) {
        psSECTION entry;
        // An entry that is no section is skipped, while a failed creation or start below ends the
        // loop, keeping the compounds already listed.
        if (!psDataToSection(record.GetValueAt(i), entry))
            continue;
        // Made by its class alone: a level compound has no template.
        auto* compound = dynamic_cast<entCOMPOUND_LVL*>(iaCreateActorByClass("cmpdLvl"));
        if (!compound)
            break;
        // The compound joins the list only after it has started, so one that fails can be deleted
        // here without leaving an entry behind.
        if (!iaMANAGER::Get().StartObject(compound, 0)) {
            delete compound;
            break;
        }
        if (objINSTANCE* instance = compound->GetInstance())
            instance->SetTemplateName("CompoundLVL");
        const char* name = entry.GetName().GetStr();
        compound->SetName(dsSTRING(name ? name : ""));
        compound->ReadParams(entry);
        gLevelCompounds.Push(compound);
    }
}

void cmpdReleaseLevelCompounds()
{
    // Skips emptied entries and compounds that are already ending, so none is asked to go twice.
    for (entCOMPOUND_LVL* compound : gLevelCompounds)
        if (compound && !(compound->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_DEAD)))
            iaMANAGER::Get().RemoveObject(compound, nullptr);
    gLevelCompounds.Clear();
}

bool physRegisterCompound()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("entity"))
        return false;
    if (!brand->FindDesc("compound"))
        BrandRegisterKindClass(brand, "compound", "entity", &BrandCreateDesc<entCOMPOUND_DESC>,
                               &BrandCopyDesc<entCOMPOUND_DESC>, &iaCreateActorObject<entCOMPOUND>,
                               entCOMPOUND_DESC::s_classMask, &entity::ClassMask());
    // Names "compound" as its parent and passes that class's mask, so "compound" has to be
    // registered first.
    if (!brand->FindDesc("cmpdLvl"))
        BrandRegisterKindClass(brand, "cmpdLvl", "compound", &BrandCreateDesc<entCOMPOUND_LVL_DESC>,
                               &BrandCopyDesc<entCOMPOUND_LVL_DESC>, &iaCreateActorObject<entCOMPOUND_LVL>,
                               entCOMPOUND_LVL_DESC::s_classMask, &entCOMPOUND_DESC::s_classMask);
    // Looks both classes up again to learn whether registration worked, before the load below
    // creates actors by the name "cmpdLvl".
    if (!brand->FindDesc("compound") || !brand->FindDesc("cmpdLvl"))
        return false;
    cmpdLoadLevelCompounds();
    return true;
}
