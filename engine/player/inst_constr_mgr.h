// The appearance-preset manager `instCONSTR_MGR`: one program-wide object
// holding the presets read from the parameter-script record
// "inst_constructor.ps", the relation groups that place parts relative to
// each other, the skin mode of the script function "StartSkinMode" and the
// script object "inst_constr_mgr".
//
// The record ("presets" and "relations", both optional):
//   presets {
//     NAME {                 a root preset, named by its section
//       exclusive = 1        its children's choice: one (1, the default)
//                            or each on its own (0)
//       prob = 100           weight (exclusive parent) or percentage
//       OBJECT { ... }       a child node: the model object it shows,
//     }                      with the same keys and children of its own
//   }
//   relations {
//     PRESET {               the group of the preset of that name
//       PARENT {             a parent object
//         CHILD = [x y z  rx ry rz  sx sy sz]   offset, rotation in
//       }                    degrees, scale; missing elements 0 (the first
//     }                      six) and 1 (the scale)
//   }
//
// Applying a preset hides every object of the instance that has geometry
// and shows a choice of parts, the same on every machine for an instance of
// one name at one place: the choice is seeded from the instance's position
// (as the network sends it, on the host) and name through the point hash
// (m3d_point_hash.h). A preset node's object is looked up by name once and
// kept in the node for every later application. An empty or unknown preset
// name changes no visibility and only collects the instance's collision
// objects (the instance constructor's collection step, inst_constructor.h).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/ssl/ssl_obj_ref.h"

class m3dOBJECT;
class objINSTANCE;
class objTEMPLATE;
class psSECTION;

// The file the presets are read from at start-up.
inline constexpr const char instCONSTR_FILE[] = "inst_constructor.ps";
// The script object of the manager.
inline constexpr const char instCONSTR_SCRIPT_OBJECT[] = "inst_constr_mgr";

// One node of a preset tree.
struct instPRESET {
    instPRESET();
    // For a root the preset's name; else the name of the model object the
    // node stands for.
    dsSTRING name;
    // The object's index in an instance: -1 not resolved yet, -2 the model
    // has no object of that name.
    int32_t objectIndex = -1;
    bool exclusive = true;
    instPRESET* parent = nullptr;
    std::vector<std::unique_ptr<instPRESET>> children;
    int32_t prob = 100;
    // The sum of the children's prob, held to the 32-bit range.
    int32_t probSum = 0;
    m3dMATR placement;
};

// One placement of a child object relative to its parent.
struct instRELATION {
    dsSTRING parentName;
    dsSTRING childName;
    // Offset x, y, z; rotation about x, y, z in degrees; scale x, y, z.
    float values[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
};

// The relations of one preset.
struct instRELATION_GROUP {
    dsSTRING name;
    std::vector<instRELATION> entries;
    // The first entry naming both (exactly); null when none.
    const instRELATION* Find(const char* parentName, const char* childName) const;
};

// One entry of a model-data map: an object index (16-bit, the sort key)
// and the skinned meshes that belong to it.
struct instMESH_LINK {
    uint16_t object = 0;
    dsVECTOR<uint16_t> meshes;
};

// The data the model hook prepares once per model (inst_model_data.cpp).
// Object indices are the model's, below 250; lists in the model's
// pre-order.
struct instMODEL_DATA {
    // Of the bones (kind flag m3dOBJ_BONE) whose property text has the
    // block "anim_facial_only", by the block's first value: "blink",
    // "emotion", anything else facial-only.
    dsVECTOR<uint16_t> facialBones;
    dsVECTOR<uint16_t> emotionBones;
    dsVECTOR<uint16_t> blinkBones;
    // Skinned meshes that an anchor object carries (the anchor step of
    // instCONSTR_MGR::PrepareModel), each once.
    dsVECTOR<uint16_t> deformingMeshes;
    // Bones whose name contains "fing".
    dsVECTOR<uint16_t> fingerBones;
    // Per bone the skinned meshes (kind flag m3dOBJ_SKIN with bone indices)
    // it deforms; per anchor its deforming meshes. Sorted by object.
    std::vector<instMESH_LINK> boneToMesh;
    std::vector<instMESH_LINK> anchorToMesh;
    // The meshes of an object in a map; null when it has none.
    static const dsVECTOR<uint16_t>* Find(const std::vector<instMESH_LINK>& map, int32_t object);
};

// Deletes objects of an instance with their subtrees (a preset's unchosen
// parts, the collision meshes a special-mesh set replaces): each leaves the
// object table, the part and view lists; the level of detail, which holds
// objects, is freed before the first and made anew when the deletion ends.
// An object of another instance is left alone.
class instDELETION {
public:
    explicit instDELETION(objINSTANCE* instance);
    ~instDELETION();
    instDELETION(const instDELETION&) = delete;
    instDELETION& operator=(const instDELETION&) = delete;
    void Delete(m3dOBJECT* object);

private:
    objINSTANCE* m_instance;
    bool m_freedLod = false;
};

// The refresh after objects were hidden, shown or deleted: the drawable
// part list anew, the tree and bounds out of date.
void instRefreshParts(objINSTANCE* instance);

class instCONSTR_MGR {
public:
    // The program's manager.
    static instCONSTR_MGR& Get();

    // Reads the record through the parameter-script loader and appends its
    // root presets, then its relation groups (a group replaces one of the
    // same name read before, in its place). False, nothing changed, when
    // the record cannot be loaded.
    bool LoadPresets(const char* fileName);
    // The same with a record read already (the tools'); a null one adds
    // nothing.
    void AddPresets(const psSECTION& record);
    // The first root preset / relation group of exactly that name; null
    // when none.
    const instPRESET* FindPreset(const char* name) const;
    const instRELATION_GROUP* FindRelationGroup(const char* name) const;
    int32_t GetPresetCount() const { return int32_t(m_presets.size()); }
    int32_t GetRelationGroupCount() const { return int32_t(m_relationGroups.size()); }

    // Hides every object of the instance that has geometry.
    void HideAll(objINSTANCE* instance);
    // Applies the preset to the instance and fills list with its collision
    // objects (see the top). remove, unless in skin mode: the objects with
    // geometry the preset did not show are deleted, except those bound into
    // a skin (kind flag m3dOBJ_SKIN_ALT) and those whose property text has
    // a "visibility_hidden" block.
    void ApplyPreset(const char* presetName, objINSTANCE* instance, dsVECTOR<int16_t>& list, bool remove);

    // Sets (hidden) or clears the object's hide bit 0x8; showing with
    // marks marks the object's index. With the model data of the object's
    // instance's model (data, null for none) and a skin (the model's matrix
    // table) it keeps the instance's skin-part bits (objINSTANCE, made
    // with one bit per object of the table, at most 250): hiding a bone or
    // compound skin sets the bits of the skinned meshes it deforms, showing
    // it clears them, and showing an anchor clears the bits of the meshes
    // it carries. The subtree form does the same for the object and every
    // descendant, in pre-order.
    static void SetObjectHidden(m3dOBJECT* object, bool hidden, uint8_t* marks, int32_t markCount,
                                const instMODEL_DATA* data);
    static void SetSubtreeHidden(m3dOBJECT* object, bool hidden, uint8_t* marks, int32_t markCount,
                                 const instMODEL_DATA* data);
    // The model data of the instance's model; null without one.
    const instMODEL_DATA* FindInstanceModelData(const objINSTANCE* instance) const;

    // While on, applying a preset never deletes objects.
    bool GetSkinMode() const { return m_skinMode; }
    void SetSkinMode(bool on) { m_skinMode = on; }

    // The script object "inst_constr_mgr", made by the registration.
    const sslOBJ_REF& GetScriptObject() const { return m_scriptObject; }
    void SetScriptObject(const sslOBJ_REF& object) { m_scriptObject = object; }

    // Set by the start-up registration once it has loaded the presets.
    bool IsStarted() const { return m_started; }
    void SetStarted(bool started) { m_started = started; }

    // The model hook's manager step: the model's data (see instMODEL_DATA),
    // made once (nothing for a model with data already, without a skinned
    // object, kind flag m3dOBJ_SKIN, or without a name). Models are told
    // apart by name: the data of a name stays good for every template
    // loaded from it until the next level load clears it.
    //
    // The skin's per-bone tables are the override slots of the model's
    // matrix table (objMATRIX_TABLE: one per object, at most 250): a bone
    // registered there has its parent's index as the slot's tag (255 for
    // none) and a copy of its local matrix. The facial bones are registered
    // (when any is found), the finger bones, and the anchor step's meshes
    // with their anchor as parent. The anchor step starts from the bones
    // registered before it (the facial ones) that deform meshes: each gets
    // state bit 0x8000, and each mesh it deforms is carried by its nearest
    // ancestor that is a bone, an object with an unregistered slot or a
    // skinned mesh with an unregistered bone (none: the mesh is left out);
    // those meshes are the deforming meshes, and the anchor map lists each
    // under the nearest of its anchor and the anchor's ancestors that is
    // not itself such a mesh. A model without a matrix table registers
    // nothing. The tables are made anew by each preparation.
    void PrepareModel(const objTEMPLATE& model);
    // The model's data; null when it has none.
    const instMODEL_DATA* FindModelData(const objTEMPLATE& model) const;
    // The model's facial-only bones: their first index and count; null and
    // 0 when the model has no data.
    void GetFacialBones(const objTEMPLATE& model, const uint16_t*& start, uint16_t& count) const;
    // Every model's data goes (the lists handed out with it), and the
    // per-bone tables of the models the scene still holds (a model the
    // last level took with it took its tables): at each level load, before
    // the level is read (lvlLoadLevel).
    void ClearModelData();

    // When the game releases its managers: the presets go, the script
    // object is removed and its reference cleared; the next start loads
    // the presets again.
    void Shutdown();
    // At exit (and in tests): Shutdown, the relation groups and the skin
    // mode too.
    void Clear();

private:
    struct APPLY;
    // FindPreset's search, giving the preset to change (ApplyPreset resolves
    // its nodes' objects). Named apart: a private overload would hide the
    // public form from callers holding the manager itself.
    instPRESET* PresetNamed(const char* name) const;
    std::unique_ptr<instPRESET> ReadPreset(const psSECTION& section, const char* name, instPRESET* parent, int depth);
    // The choice below a node (one child or each on its own, seeded from
    // the node's object index and name and the application's seed), each
    // chosen child shown, placed by its relation and chosen below.
    void ChooseParts(instPRESET& node, APPLY& apply);
    // Resolves the node's object index on first use (-2: no object of its
    // name) and, with show, shows the object's subtree.
    void ActivatePart(instPRESET& node, bool show, APPLY& apply);
    // The node's object moved by the relation of its nearest resolved
    // ancestor's object and its own, after the ancestor's correction.
    void PlaceByRelation(instPRESET& node, APPLY& apply);

    sslOBJ_REF m_scriptObject;
    // By model name, sorted.
    std::vector<std::pair<dsSTRING, std::unique_ptr<instMODEL_DATA>>> m_models;
    std::vector<std::unique_ptr<instPRESET>> m_presets;
    std::vector<std::unique_ptr<instRELATION_GROUP>> m_relationGroups;
    bool m_skinMode = false;
    bool m_started = false;
};
