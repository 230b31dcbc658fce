// The instance-constructor property "inst_constructor" (under "prop_ent"):
// builds the visible make-up of its entity's 3D instance when the entity
// starts. It applies the appearance preset its description names
// (inst_constr_mgr.h), then runs the collision step: the always-validate
// objects get kind flag 0x2 up their parent chain, and an instance without
// a ragdoll gets the one "nameRag" names from the physics system (so an
// entity that simulates its instance as a ragdoll, such as the chain
// "phys_chain", finds it when its own start runs). Term hands that ragdoll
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
    // The record of a mesh object index (by halving); null when none.
    const cdtSPECIAL_MESH* FindSpecialMesh(int16_t meshObject) const;
    // The model hook as far as the special meshes go: once per template
    // name, the bones of the ragdoll description "nameRag" names (none
    // without a physics system or description), then FillSpecialMeshes.
    void PrepareTemplate(const objTEMPLATE& tpl);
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
    // The description prepares the instance's template (PrepareTemplate),
    // then the preset (or, in a versus match with "dynamicskin", the part
    // lists), then the collision step. True.
    bool Init() override;
    // The instance's ragdoll, when "nameRag" names one, is detached and
    // handed to the deferred release.
    void Term() override;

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
