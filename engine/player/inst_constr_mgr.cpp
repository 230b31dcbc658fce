/*
 * Reads trees of named appearance presets and relation groups from a parameter-script record and
 * applies a preset to a model instance by hiding its geometry and showing a seeded choice of
 * parts. AddPresets fills the two lists; ApplyPreset finds a root and its group by the same name,
 * hides the geometry, builds the seed and lets ChooseParts walk down the tree. One APPLY record
 * carries the instance, seed, marks and model data through that walk, and the marks then decide
 * which objects are collected for collision and which may be deleted. Nodes keep resolved object
 * indices and corrections between applications, so applying changes the shared tree as well as the
 * instance. Deletion runs through instDELETION, and the drawable part list is rebuilt last.
 */
#include "engine/player/inst_constr_mgr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_event.h"
#include "engine/m3d/m3d_point_hash.h"
#include "engine/mp/mp_position_range.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/player/inst_constructor.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The hide bit of an object.
constexpr uint32_t kInstHidden = 0x8;
// Objects bound into a skin (compound skins): never deleted, since other
// objects' vertices name them.
constexpr uint32_t kInstSkinBound = m3dOBJ_SKIN_ALT;
// Objects whose hiding sets the skin-part bits of the meshes they deform:
// bones, and compound skins (which other objects' vertices name too).
constexpr uint32_t kInstSkinPartKey = m3dOBJ_BONE | m3dOBJ_SKIN_ALT;
// The most skin-part bits an instance has.
constexpr int32_t kInstSkinPartLimit = 250;
// The deepest preset tree read (a record nests no deeper in practice).
constexpr int kInstPresetDepth = 64;

// Case-sensitive; a null b matches nothing, not even an empty a, so the searches built on it
// return null for a null name.
bool InstSameText(const dsSTRING& a, const char* b) { return b && std::strcmp(a.CStr(), b) == 0; }

// A 64-bit sum held to the 32-bit range (a file's weights may add up past
// it).
int32_t InstSaturate(int64_t sum) { return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)); }

}   // namespace

// A node for which PlaceByRelation finds no relation keeps this identity, so descendants composed
// after it get no extra movement.
instPRESET::instPRESET() { placement.SetIdentity(); }

// A linear search in file order; when a pair of names occurs twice, the later entry is never
// reached.
const instRELATION* instRELATION_GROUP::Find(const char* parentName, const char* childName) const
{
    for (const instRELATION& entry : entries)
        if (InstSameText(entry.parentName, parentName) && InstSameText(entry.childName, childName))
            return &entry;
    return nullptr;
}

instCONSTR_MGR& instCONSTR_MGR::Get()
{
    // Made on the first call and never deleted, so no destructor runs at exit; Clear is what
    // empties it.
    static auto* manager = new instCONSTR_MGR();
    return *manager;
}

// Builds a node and, by recursion, its subtree. The parent pointer is borrowed: each node is held
// by its own unique_ptr, so its address stays valid while the vectors of children and presets grow
// or move their elements.
std::unique_ptr<instPRESET> instCONSTR_MGR::ReadPreset(const psSECTION& section, const char* name, instPRESET* parent,
                                                       int depth)
{
    auto node = std::make_unique<instPRESET>();
    node->name = dsSTRING(name ? name : "");
    node->parent = parent;
    node->exclusive = section.GetBoolDef("exclusive", 1) == 1;
    node->prob = section.GetIntDef("prob", 100);
    // At the depth limit the node keeps its own settings but gets no children, which ends the
    // recursion. Its probSum stays 0.
    if (depth >= kInstPresetDepth)
        return node;
    int64_t probSum = 0;
    for (int i = 0; i < section.Count(); ++i) {
        psSECTION child;
        // Plain values such as "exclusive" and "prob" sit among the child sections and are passed
        // over here, since they do not convert to a section.
        if (!psDataToSection(section.GetValueAt(i), child) || child.IsNull())
            continue;
        node->children.push_back(ReadPreset(child, section.GetKeyName(i).GetStr(), node.get(), depth + 1));
        probSum += node->children.back()->prob;
    }
    // Children weighted 30, 50 and 20 give 100, the span from which an exclusive node draws its
    // pick.
    node->probSum = InstSaturate(probSum);
    return node;
}

bool instCONSTR_MGR::LoadPresets(const char* fileName)
{
    psLOADER* loader = psLOADER::Get();
    const psSECTION record = loader && fileName ? loader->LoadPakRecord(fileName, "", "") : psSECTION();
    if (record.IsNull())
        return false;
    AddPresets(record);
    return true;
}

// Presets are only appended, while relation groups replace their namesakes. A second record with a
// known preset name therefore leaves the first one in effect, because PresetNamed stops at the
// first match.
void instCONSTR_MGR::AddPresets(const psSECTION& record)
{
    if (record.IsNull())
        return;
    const psSECTION presets = record.GetSectionDef("presets");
    for (int i = 0; !presets.IsNull() && i < presets.Count(); ++i) {
        psSECTION root;
        if (psDataToSection(presets.GetValueAt(i), root) && !root.IsNull())
            m_presets.push_back(ReadPreset(root, presets.GetKeyName(i).GetStr(), nullptr, 0));
    }
    const psSECTION relations = record.GetSectionDef("relations");
    for (int i = 0; !relations.IsNull() && i < relations.Count(); ++i) {
        psSECTION groupSection;
        if (!psDataToSection(relations.GetValueAt(i), groupSection) || groupSection.IsNull())
            continue;
        auto group = std::make_unique<instRELATION_GROUP>();
        group->name = dsSTRING(relations.GetKeyName(i).GetStr());
        for (int p = 0; p < groupSection.Count(); ++p) {
            psSECTION parent;
            if (!psDataToSection(groupSection.GetValueAt(p), parent) || parent.IsNull())
                continue;
            for (int c = 0; c < parent.Count(); ++c) {
                const char* childName = parent.GetKeyName(c).GetStr();
                instRELATION entry;
                entry.parentName = dsSTRING(groupSection.GetKeyName(p).GetStr());
                entry.childName = dsSTRING(childName ? childName : "");
                const psARRAY values = parent.GetArray(childName);
                // Elements past the ninth are ignored, and a short array keeps the defaults for
                // the rest: [1 2 3] gives that offset with no rotation and scale 1.
                for (int k = 0; k < 9 && k < values.Count(); ++k)
                    entry.values[k] = values.GetFloat(k, entry.values[k]);
                group->entries.push_back(entry);
            }
        }
        // A group read again (the next start loads the record again while
        // the groups live until exit) replaces the one of its name, so a
        // changed file is seen and nothing piles up.
        auto same = std::find_if(m_relationGroups.begin(), m_relationGroups.end(),
                                 [&](const std::unique_ptr<instRELATION_GROUP>& existing) {
                                     return InstSameText(existing->name, group->name.CStr());
                                 });
        // Replacing destroys the old group, so a pointer from FindRelationGroup must not be held
        // across AddPresets.
        if (same != m_relationGroups.end())
            *same = std::move(group);
        else
            m_relationGroups.push_back(std::move(group));
    }
}

const instPRESET* instCONSTR_MGR::FindPreset(const char* name) const { return PresetNamed(name); }

// Const covers the list but not the nodes behind its pointers, which is how ApplyPreset gets a
// tree it can write object indices and placements into.
instPRESET* instCONSTR_MGR::PresetNamed(const char* name) const
{
    for (const std::unique_ptr<instPRESET>& preset : m_presets)
        if (InstSameText(preset->name, name))
            return preset.get();
    return nullptr;
}

const instRELATION_GROUP* instCONSTR_MGR::FindRelationGroup(const char* name) const
{
    for (const std::unique_ptr<instRELATION_GROUP>& group : m_relationGroups)
        if (InstSameText(group->name, name))
            return group.get();
    return nullptr;
}

void instCONSTR_MGR::SetObjectHidden(m3dOBJECT* object, bool hidden, uint8_t* marks, int32_t markCount,
                                     const instMODEL_DATA* data)
{
    if (!object)
        return;
    if (hidden)
        object->hideFlags |= kInstHidden;
    else
        object->hideFlags &= ~kInstHidden;
    // Marks are set here and never taken back: hiding leaves an earlier mark standing.
    if (!hidden && marks && object->nodeIndex >= 0 && object->nodeIndex < markCount)
        marks[object->nodeIndex] = 1;
    objINSTANCE* instance = object->instance;
    const objTEMPLATE* model = instance ? instance->GetTemplateRef() : nullptr;
    if (!data || !model || !model->matrixTable)
        return;
    // Done before either branch sets or clears a bit, so the bits exist by then. A table of 80
    // matrices asks for 80 bits, one of 400 for 250.
    instance->EnsureSkinPartBits(std::min(model->matrixTable->GetMatrixCount(), kInstSkinPartLimit));
    if (object->flags & kInstSkinPartKey) {
        const dsVECTOR<uint16_t>* meshes = instMODEL_DATA::Find(data->boneToMesh, object->nodeIndex);
        if (!meshes || meshes->IsEmpty())
            return;
        for (uint16_t mesh : *meshes)
            instance->SetSkinPartBit(mesh, hidden);
    }
    if (hidden)
        return;
    if (const dsVECTOR<uint16_t>* carried = instMODEL_DATA::Find(data->anchorToMesh, object->nodeIndex))
        for (uint16_t mesh : *carried)
            instance->SetSkinPartBit(mesh, false);
}

void instCONSTR_MGR::SetSubtreeHidden(m3dOBJECT* object, bool hidden, uint8_t* marks, int32_t markCount,
                                      const instMODEL_DATA* data)
{
    m3dOBJECT::Walk(object, [&](m3dOBJECT* node) {
        SetObjectHidden(node, hidden, marks, markCount, data);
        return true;
    });
}

// Null at each missing link: no instance, no template or no prepared data. SetObjectHidden then
// changes hide bits and marks but leaves the skin-part bits alone.
const instMODEL_DATA* instCONSTR_MGR::FindInstanceModelData(const objINSTANCE* instance) const
{
    const objTEMPLATE* model = instance ? instance->GetTemplateRef() : nullptr;
    return model ? FindModelData(*model) : nullptr;
}

void instCONSTR_MGR::HideAll(objINSTANCE* instance)
{
    if (!instance)
        return;
    const instMODEL_DATA* data = FindInstanceModelData(instance);
    // Objects without geometry keep their hide bit as it is. No marks are passed, as only showing
    // sets them.
    for (int32_t i = 0; i < instance->GetObjectCount(); ++i)
        if (m3dOBJECT* object = instance->GetObject(i); object && object->geom)
            SetObjectHidden(object, true, nullptr, 0, data);
}

// --- applying a preset ----------------------------------------------------------------

// The working state of one application.
struct instCONSTR_MGR::APPLY {
    objINSTANCE* instance;
    // Null when no group bears the preset's name; parts are then shown where the model has them.
    const instRELATION_GROUP* group;
    // Borrowed from a vector in ApplyPreset, one byte per object index, and good only during that
    // call.
    uint8_t* marks;
    int32_t markCount;
    m3dV seed;
    const instMODEL_DATA* data;
};

// Called for unchosen children too, with show false, so that their index is resolved as well. A
// failed search stores -2 instead of leaving -1, which keeps later applications from searching
// again.
void instCONSTR_MGR::ActivatePart(instPRESET& node, bool show, APPLY& apply)
{
    objINSTANCE* instance = apply.instance;
    if (node.objectIndex == -1) {
        const m3dOBJECT* found = m3dOBJECT::FindByName(instance->GetRootObject(), node.name.CStr());
        node.objectIndex = found ? found->nodeIndex : -2;
    }
    if (show && node.objectIndex >= 0 && node.objectIndex < instance->GetObjectCount())
        SetSubtreeHidden(instance->GetObject(node.objectIndex), false, apply.marks, apply.markCount, apply.data);
}

void instCONSTR_MGR::PlaceByRelation(instPRESET& node, APPLY& apply)
{
    if (node.objectIndex < 0 || !apply.group)
        return;
    const instPRESET* ancestor = node.parent;
    // Nodes without an object are stepped over, so a part below a pure grouping node is placed
    // relative to the next real object above. The root is never resolved, hence its direct
    // children find no ancestor and stay unmoved.
    while (ancestor && ancestor->objectIndex < 0)
        ancestor = ancestor->parent;
    if (!ancestor)
        return;
    m3dOBJECT* object = apply.instance->GetObject(node.objectIndex);
    const m3dOBJECT* above = apply.instance->GetObject(ancestor->objectIndex);
    if (!object || !above)
        return;
    const instRELATION* entry = apply.group->Find(above->GetName(), object->GetName());
    if (!entry)
        return;
    const float* e = entry->values;
    m3dMATR turn;
    turn.SetEulerDeg(e[3], e[4], e[5]);
    turn.Translate(e[0], e[1], e[2], 2);
    turn.Scale(e[6], e[7], e[8], 2);
    m3dMATR& local = object->AllocLocalMatrix();
    // Copied because local is a reference overwritten below, while the old matrix is still needed
    // to derive the correction.
    const m3dMATR before = local;
    m3dMATR placed;
    m3dMATR::Mul(before, ancestor->placement, placed);
    m3dMATR::Mul(placed, turn, placed);
    local = placed;
    // The correction this node's descendants compose their relations after.
    m3dMATR::InverseMul(before, placed, node.placement);
}

// Decides for the whole row of children first, then shows, places and descends into the chosen
// ones. The root enters with object index -1; deeper nodes have been through ActivatePart and
// bring their index or -2.
void instCONSTR_MGR::ChooseParts(instPRESET& node, APPLY& apply)
{
    const float g = float(node.objectIndex);
    const m3dV& seed = apply.seed;
    m3dV v{g * seed.x * 4.34f, g * 87.54f + seed.y, g * seed.z * -33.75f};
    // Folds the first four characters into x; shorter names are left out. For "head" (104, 101,
    // 97, 100) an x of X becomes 81X + 69836. The int8_t cast gives bytes above 127 the same
    // negative value whether or not the platform's char is signed, which keeps the choice equal
    // across machines.
    if (node.name.Length() >= 4)
        for (int i = 0; i < 4; ++i)
            v.x = float(int32_t(int8_t(node.name.CStr()[i])) * 17) + v.x * 3.0f;
    std::vector<bool> chosen(node.children.size(), false);
    if (node.exclusive) {
        // Weights 30, 50 and 20 cover 0-29, 30-79 and 80-99, so a pick of 45 takes the second
        // child. A child of weight 0 covers nothing and is never taken; if all weights are 0, none
        // is chosen.
        const int32_t pick = m3dPointHashRange(v, 0, node.probSum > 0 ? node.probSum - 1 : 0, 1);
        // The running start in 64 bits: the weights may add up past 32.
        int64_t start = 0;
        for (size_t i = 0; i < node.children.size(); ++i) {
            const int64_t prob = node.children[i]->prob;
            chosen[i] = start <= pick && pick < start + prob;
            start += prob;
        }
    } else {
        // Here prob is a percentage tested against a number from 0 to 99: 100 is always chosen, 0
        // never. x runs on from child to child, so inserting or reordering children changes the
        // outcome for those after them.
        for (size_t i = 0; i < node.children.size(); ++i) {
            v.x = float(node.children[i]->objectIndex * 61) + v.x * 4.0f;
            chosen[i] = m3dPointHashRange(v, 0, 99, 29) < node.children[i]->prob;
        }
    }
    for (size_t i = 0; i < node.children.size(); ++i) {
        instPRESET& child = *node.children[i];
        ActivatePart(child, chosen[i], apply);
        if (!chosen[i])
            continue;
        // The placement must come before the descent, because the child's own descendants read the
        // correction it stores. A chosen child without an object shows nothing itself, yet its
        // children are still chosen.
        PlaceByRelation(child, apply);
        ChooseParts(child, apply);
    }
}

void instCONSTR_MGR::ApplyPreset(const char* presetName, objINSTANCE* instance, dsVECTOR<int16_t>& list, bool remove)
{
    instPRESET* root = presetName && *presetName ? PresetNamed(presetName) : nullptr;
    // An empty or unknown name changes no visibility.
    if (!root || !instance) {
        instCollectCollisionObjects(instance, nullptr, 0, list);
        return;
    }
    // The marks pointer starts null and is filled in once the vector has been sized from
    // markCount.
    APPLY apply{instance,      FindRelationGroup(presetName),  nullptr, instance->GetObjectCount(),
                m3dV{0, 0, 0}, FindInstanceModelData(instance)};
    // Hiding comes first, since ChooseParts only ever shows; geometry it does not reach stays
    // hidden.
    HideAll(instance);
    std::vector<uint8_t> marks(size_t(apply.markCount), 0);
    apply.marks = marks.data();
    // The host seeds with the position its clients receive.
    instance->GetPos(apply.seed);
    if (dsIsHost()) {
        objSCENE* scene = objGetScene();
        ds::BIT_STREAM::QuantizeVector(apply.seed, mpPositionRange(scene ? scene->GetBounds() : nullptr));
    }
    const dsSTRING& name = instance->GetName();
    // Lets instances at the same place differ by name. The letters are summed, so "ab" (97 + 98 =
    // 195) adds 2554.5 to x, takes 10354.5 from y and adds 409.5 to z, and "ba" does the same but
    // for rounding. It follows the quantizing because a client adds it to the position already
    // received.
    for (int32_t i = 0; i < name.Length(); ++i) {
        const float c = float(int32_t(int8_t(name.CStr()[i])));
        apply.seed.x += c * 13.1f;
        apply.seed.y -= c * 53.1f;
        apply.seed.z += c * 2.1f;
    }
    ChooseParts(*root, apply);
    instCollectCollisionObjects(instance, apply.marks, apply.markCount, list);
    if (!m_skinMode && remove) {
        // Its scope ends before instRefreshParts runs, so the level of detail is remade before the
        // part list is rebuilt.
        instDELETION deletion(instance);
        for (int32_t i = 0; i < apply.markCount; ++i) {
            // The table is asked afresh for each index, as an earlier deletion takes a whole
            // subtree out and a later index may have no object left.
            m3dOBJECT* object = marks[size_t(i)] ? nullptr : instance->GetObject(i);
            if (object && object->geom && !(object->flags & kInstSkinBound) &&
                !objPROP_TEXT(object->properties).SelectBlock("visibility_hidden", false))
                deletion.Delete(object);
        }
    }
    // Needed even when nothing was deleted, because the hide bits have changed.
    instRefreshParts(instance);
}

// The instance is borrowed and must outlive this object. With null, Delete returns at once and the
// destructor has nothing to remake.
instDELETION::instDELETION(objINSTANCE* instance) : m_instance(instance) {}

instDELETION::~instDELETION()
{
    if (m_freedLod)
        m_instance->InitLod();
}

void instDELETION::Delete(m3dOBJECT* object)
{
    if (!object || !m_instance || object->instance != m_instance)
        return;
    // The level of detail holds the objects of its levels: it goes first
    // and is made anew over what is left.
    if (!m_freedLod && m_instance->GetLod()) {
        m_instance->FreeLod();
        m_freedLod = true;
    }
    // The subtree is listed before anything is taken apart, as both the view filter and the
    // removal from the table need its full set of nodes.
    dsVECTOR<m3dOBJECT*> nodes;
    m3dOBJECT::Walk(object, [&nodes](m3dOBJECT* node) {
        nodes.Push(node);
        return true;
    });
    const dsVECTOR<m3dOBJECT*>& views = m_instance->GetViewObjectList();
    // The view list is rebuilt in its old order without the doomed nodes; otherwise it would keep
    // pointers to objects freed below.
    if (!views.IsEmpty()) {
        dsVECTOR<m3dOBJECT*> kept;
        for (int32_t i = 0; i < views.Count(); ++i)
            if (!std::count(nodes.Data(), nodes.Data() + nodes.Count(), views[i]))
                kept.Push(views[i]);
        m_instance->SetViewObjectList(kept.Data(), kept.Count());
    }
    for (int32_t i = 0; i < nodes.Count(); ++i)
        m_instance->RemoveObject(nodes[i]);
    // Freeing comes last, once the view list and the object table no longer name these nodes.
    object->Unlink();
    m3dOBJECT::DeleteTree(object);
}

void instRefreshParts(objINSTANCE* instance)
{
    if (!instance)
        return;
    instance->BuildPartList();
    instance->SetDirty(objDIRTY_TREE | objDIRTY_BOUNDS);
}

// Relation groups and skin mode survive this call. Pointers from FindPreset and the model data end
// here. Calling it twice does no harm: the lists are then empty and the script reference is null.
void instCONSTR_MGR::Shutdown()
{
    m_presets.clear();
    ClearModelData();
    m_started = false;
    // The object is removed while the reference still names it. If the script system is already
    // gone, only the reference is released.
    if (!m_scriptObject.IsNull())
        if (sslSystem* system = sslGetSystem())
            system->RemoveObject(m_scriptObject);
    m_scriptObject.Release();
}

void instCONSTR_MGR::Clear()
{
    Shutdown();
    m_relationGroups.clear();
    m_skinMode = false;
}
