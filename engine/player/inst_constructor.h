// The instance-constructor property "inst_constructor" (under "prop_ent"):
// builds the visible make-up of its entity's 3D instance when the entity
// starts. Its description prepares the instance's template once (the model
// hook, PrepareTemplate). Then it applies the appearance preset its
// description names (inst_constr_mgr.h) or, with "dynamicskin" in a versus
// match (multiplayer, not co-operative), shows exactly a part list
// (plr_team_appearance.h): the user's team parts and colour for the local
// player (a "prop_sync_server" in the owner's tree), the received list for
// a replicated one ("prop_sync_base"). Then the collision step: the
// always-validate objects get kind flag 0x2 up their parent chain; an
// instance without a ragdoll gets the one "nameRag" names from the physics
// system (so an entity that simulates its instance as a ragdoll, such as
// the chain "phys_chain", finds it when its own start runs), which a
// physics operation then puts into the world, its bodies still keyframed,
// where the instance's animated pose has its bones; and, unless
// "cdtSkeletonType" is "off", the special meshes the appearance shows
// become the instance's cdtBOX_SET (engine/col/cdt_box_set.h; boxes only
// for "only_obb"), which replaces the collision mesh objects: they are
// deleted from the instance. Term releases the set and hands the ragdoll
// to the physics layer's deferred release.
//
// Description keys (each keeps its current value when missing):
//   presetName        preset applied at the start ("")
//   cdtSkeleton       kept, not used ("")
//   cdtSkeletonType   "off", "only_obb" or "full" ("full"): which special
//                     collision meshes are built; other texts keep the value
//   nameRag           the ragdoll description ("")
//   dynamicskin       in a multiplayer match that is not co-operative, the
//                     team or received part list takes the preset's place
//   removeObj         objects the preset did not choose are deleted
//   removeFingers     read from the section "ANIM_PROP" of the entity
//                     class's section (two levels above the description's)
//   typeFacial        "full", "lipsync", "lipsync_blink" or "off" ("off")
//
// Script member functions on the class: "ChangeSkin(presetName : string)",
// "HideSkin()", "ShowSkinPart(partName : string, show : bool)",
// "SetSkinColor(color : int)"; on the script object "inst_constr_mgr" the
// static "StartSkinMode(mode : bool)". A call with too few arguments does
// nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class m3dOBJECT;
class objINSTANCE;
class objTEMPLATE;
struct cdtSPECIAL_MESH;

inline constexpr const char propINST_CONSTRUCTOR_CLASS[] = "inst_constructor";

// "cdtSkeletonType" as stored.
enum instSKELETON_TYPE : uint8_t {
    instSKELETON_OFF = 0,
    instSKELETON_ONLY_OBB = 1,
    instSKELETON_FULL = 2,
};

// "typeFacial" as stored.
enum instFACIAL_TYPE : uint8_t {
    instFACIAL_FULL = 0,
    instFACIAL_LIPSYNC = 1,
    instFACIAL_LIPSYNC_BLINK = 2,
    instFACIAL_OFF = 3,
};

// One entry of a description's special-mesh table. The record is shared by
// the copies of the description and never changes.
struct instSPECIAL_MESH_ENTRY {
    int16_t meshObject = -1;   // the collision object's index, the sort key
    std::shared_ptr<const cdtSPECIAL_MESH> record;
    int16_t visualObject = -1;   // the object it stands for ("NAME_cdt..."), -1 none
};

class propINST_CONSTRUCTOR_DESC : public propENT_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    // The property keys, then those listed at the top.
    void ReadParams(const psSECTION& section, const char* context) override;
    // The class, then the four member functions it lacks.
    bool BuildClass(bool argument, bool force) override;
    bool HasScriptInterface() const override { return true; }
    // Binds the member functions the class lacks, in the order ChangeSkin,
    // HideSkin, ShowSkinPart, SetSkinColor: for actors when the class is
    // the owner's, else for property trees. 0 when the class refuses one.
    int RegisterNatives(const sslCLASS_REF& cls) override;

    const dsSTRING& GetPresetName() const { return m_presetName; }
    const dsSTRING& GetCdtSkeleton() const { return m_cdtSkeleton; }
    uint8_t GetCdtSkeletonType() const { return m_cdtSkeletonType; }
    const dsSTRING& GetNameRag() const { return m_nameRag; }
    bool IsDynamicSkin() const { return m_dynamicSkin; }
    bool IsRemoveObj() const { return m_removeObj; }
    bool IsRemoveFingers() const { return m_removeFingers; }
    uint8_t GetTypeFacial() const { return m_typeFacial; }
    // Objects whose animation is always validated, appended per prepared
    // model.
    const dsVECTOR<int16_t>& GetAlwaysValidate() const { return m_alwaysValidate; }
    void AddAlwaysValidate(int16_t object) { m_alwaysValidate.Push(object); }

    // The special-mesh table: sorted by mesh object index, one entry each.
    const std::vector<instSPECIAL_MESH_ENTRY>& GetSpecialMeshes() const { return m_specialMeshes; }
    // The entry / record of a mesh object index (by halving); null when none.
    const instSPECIAL_MESH_ENTRY* FindSpecialMeshEntry(int16_t meshObject) const;
    const cdtSPECIAL_MESH* FindSpecialMesh(int16_t meshObject) const;
    // The model hook: the manager's model data (instCONSTR_MGR::PrepareModel,
    // once per model), the special meshes (FillSpecialMeshes with the bones
    // of the ragdoll description "nameRag" names; none without a physics
    // system or description) and the objects with a "force_validate_anim"
    // block appended to the always-validate list (again on every call).
    void PrepareTemplate(const objTEMPLATE& tpl);
    // The hook once per template name (the property's start).
    void PrepareTemplateOnce(const objTEMPLATE& tpl);
    // Sets in mask (a bit per object index, grown as needed) the bones the
    // animation leaves out: by "typeFacial" ("full" none, "lipsync" the
    // emotion and blink bones, "lipsync_blink" the emotion bones, "off"
    // those and the facial-only ones), the deforming meshes and, with
    // "removeFingers", the finger bones of the model's data. Whether it set
    // any; false when the model has no data.
    bool GetExcludedBones(std::vector<bool>& mask, const objTEMPLATE& model) const;
    // Walks tpl's objects in pre-order. An object with geometry and a
    // "cdt_special_mesh" block is skipped without an ancestor without
    // geometry (the carrier) and, when its name contains "_cdt", without an
    // object named as the text before the last "_cdt" (its visual object).
    // Its record: the block's "name"; "material", when empty the "type"
    // of an "end_effect_type" block; the ragdoll bone named as the carrier
    // (ignoring case; exact), else as its nearest ancestor that names one.
    // A record that does not fill (cdtSPECIAL_MESH::Init) or whose index
    // the table holds already is dropped: the first stays.
    void FillSpecialMeshes(const objTEMPLATE& tpl, const std::vector<std::string>& ragdollBones);

    // The mask of "inst_constructor"; all zero until registered.
    static dsCLASS_MASK s_classMask;

private:
    dsSTRING m_presetName;
    dsSTRING m_cdtSkeleton;
    dsSTRING m_nameRag;
    dsVECTOR<int16_t> m_alwaysValidate;
    std::vector<instSPECIAL_MESH_ENTRY> m_specialMeshes;
    std::vector<dsSTRING> m_preparedTemplates;
    uint8_t m_cdtSkeletonType = instSKELETON_FULL;
    uint8_t m_typeFacial = instFACIAL_OFF;
    bool m_dynamicSkin = false;
    bool m_removeObj = false;
    bool m_removeFingers = false;
};

class propINST_CONSTRUCTOR : public propENT {
public:
    // See the top. True.
    bool Init() override;
    // The instance's special-mesh set goes; its ragdoll, when "nameRag"
    // names one, is detached and handed to the deferred release.
    void Term() override;
    // Hides every part, shows the named ones (ShowSkinPart's search; a list
    // longer than the instance's object count is cut, with a log line) and
    // collects the collision objects into list.
    void ShowOnly(const dsVECTOR<dsSTRING>& names, dsVECTOR<int16_t>& list);

    // The collision step over the collected collision objects (see the top).
    void CollisionStep(const dsVECTOR<int16_t>& list);
    // The owner entity's instance; null without one.
    objINSTANCE* GetInstance() const;
    const propINST_CONSTRUCTOR_DESC* Desc() const;
};

// The collection of collision objects: the entries of the special-mesh
// table of the constructor of the instance's entity whose collision object
// the instance has and whose visual object (when they name one) is present,
// not hidden (no bit of 0x041100DF) and, with marks, marked; each collision
// object once, in table order, appended to list. Nothing without a
// constructor.
void instCollectCollisionObjects(objINSTANCE* instance, const uint8_t* marks, int32_t markCount,
                                 dsVECTOR<int16_t>& list);

// The face bones of a character's appearance (object indices of its
// instance, 16-bit) for its lip sync: the facial-only bones of its model's
// data (instCONSTR_MGR, the model prepared on first use), the list and its
// count; null and 0 when the model names none (inst_model_data.cpp). The
// list lives until the model data is cleared.
void plrGetFaceBones(const objINSTANCE* instance, const uint16_t*& bones, uint16_t& count);

// Loads "inst_constructor.ps" into the manager once per start (a missing
// record leaves it empty), registers "inst_constructor" under "prop_ent"
// with its class mask when that registry is there and the class is not,
// and creates the script object "inst_constr_mgr" with "StartSkinMode"
// when it is not there. True.
bool instRegisterConstructor();
