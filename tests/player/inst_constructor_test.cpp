// The instance constructor "inst_constructor": its registration with the
// appearance presets read from "inst_constructor.ps" and the script object
// "inst_constr_mgr", its description keys, the ragdoll its collision step
// asks the physics system for, the hand-over of that ragdoll to the
// deferred release at Term, its script functions, and the chain entity
// that hangs from the ragdoll it made.
#include "engine/player/inst_constructor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/col/cdt_bone_mesh.h"
#include "engine/col/cdt_box_set.h"
#include "engine/ds/ds_event.h"
#include "engine/level/gs_level_hooks.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/obj/obj_shape_kit.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tpl_shape.h"
#include "engine/os/os_thread.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physactor/phys_chain.h"
#include "engine/physkit/phys_deferred_release.h"
#include "engine/physkit/phys_system.h"
#include "engine/player/inst_constr_mgr.h"
#include "engine/player/plr_team_appearance.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/cfg_user_vars.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/memory_files.h"

namespace {

// A ragdoll that notes what is asked of it and when it dies.
class NOTE_RAGDOLL : public physRAGDOLL_BASE {
public:
    // The ragdoll keeps a reference to the caller's list, not a copy, and writes to it from its
    // destructor too. The list must therefore outlive the ragdoll.
    NOTE_RAGDOLL(objINSTANCE* owner, std::vector<std::string>& notes) : physRAGDOLL_BASE(owner), m_notes(notes) {}
    // Deletion is recorded like any other call, so a test can check its place in the order, for
    // example that "RemoveFromWorld" comes before "deleted".
    ~NOTE_RAGDOLL() override { m_notes.push_back("deleted"); }
    physMP_RAGDOLL_OBJECT* GetMultiplayerObject() override { return nullptr; }
    void SetJointFriction(float) override {}
    void SetBonesFriction(float) override {}
    void RemoveFromWorld(bool) override
    {
        m_notes.push_back("RemoveFromWorld");
        m_inWorld = false;
    }
    void AddToWorld() override
    {
        // The note depends on the state before the call: a second entry without a removal in
        // between reads "AddToWorld again". The chain test relies on this to tell the
        // constructor's entry from the chain's own.
        m_notes.push_back(m_inWorld ? "AddToWorld again" : "AddToWorld");
        m_inWorld = true;
    }
    bool IsInWorld() const override { return m_inWorld; }
    // A pose match made before the ragdoll is in the world is noted as "MatchAnimation outside",
    // so a swapped order of entry and pose changes the text and fails the comparison.
    void MatchAnimation() override { m_notes.push_back(m_inWorld ? "MatchAnimation" : "MatchAnimation outside"); }
    void SetBoneKeyframedByName(const char* name, bool on) override
    {
        m_notes.push_back(std::string("Keyframed ") + name + (on ? " 1" : " 0"));
    }

private:
    std::vector<std::string>& m_notes;
    bool m_inWorld = false;
};

// A physics system whose ragdolls are noting ones: it points the owner at
// the new ragdoll as the kit-based system does, and keeps the names asked
// for.
class NOTE_SYSTEM : public physSYSTEM {
public:
    // The new ragdoll is handed over through physSetRagdoll on the owner, and the return value is
    // null because NOTE_RAGDOLL is a physRAGDOLL_BASE and not a physRAGDOLL. The code under test
    // must look the ragdoll up with physGetRagdoll instead of using the result.
    physRAGDOLL* CreateRagdoll(const char* name, objINSTANCE* owner) override
    {
        // A null name is stored as an empty string, since building a std::string from a null
        // pointer is undefined.
        asked.push_back(name ? name : "");
        physSetRagdoll(owner, new NOTE_RAGDOLL(owner, notes));
        return nullptr;
    }
    std::vector<std::string> asked;
    // The ragdolls made here write into this list until they are deleted. A test that made one has
    // to bring it through Term, or the entity's removal, and a post-step pass before the system
    // leaves scope.
    std::vector<std::string> notes;
};

// The soldier node leaves out "exclusive" and its head leaves out "prob", so the defaults
// (exclusive, 100) can be checked. The relation for cap gives two of nine values and the one for
// helmet all nine, which shows how the rest is filled up.
constexpr const char* kPresets = "presets {\n"
                                 "  soldier {\n"
                                 "    head { exclusive = 0\n"
                                 "      cap { prob = 30 }\n"
                                 "      helmet { prob = 70 }\n"
                                 "    }\n"
                                 "    body { prob = 40 }\n"
                                 "  }\n"
                                 "  civilian { exclusive = false }\n"
                                 "}\n"
                                 "relations {\n"
                                 "  soldier {\n"
                                 "    head { cap = [0.1 0.2]\n"
                                 "           helmet = [1 2 3 10 20 30 2 3 4] }\n"
                                 "  }\n"
                                 "}\n";

class InstConstructor : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, and TearDown undoes these steps in reverse. The manager is
        // a singleton that outlives a test, so it is cleared at both ends to keep presets and
        // model data from reaching the next test.
        EntityTest::SetUp();
        osSetThreadIndex(0);
        instCONSTR_MGR::Get().Clear();
        // Files are read from memory from here on. The earlier preprocessor is kept because the
        // loader is shared, and it must be put back before m_files is destroyed with the fixture.
        m_previous = psLOADER::Get()->SetIncludePreprocessor(&m_files);
    }
    void TearDown() override
    {
        instCONSTR_MGR::Get().Clear();
        psLOADER::Get()->SetIncludePreprocessor(m_previous);
        osSetThreadIndex(-1);
        EntityTest::TearDown();
    }

    // A description of the class read from the text (the property's
    // section "inst_constructor" inside an entity class's "properties").
    dsREF_PTR<propINST_CONSTRUCTOR_DESC> Desc(const std::string& classText, const std::string& keys)
    {
        // The class text is placed beside "properties", not inside the constructor's own section.
        // That lets a test give the entity class an ANIM_PROP section that the description has to
        // find outside the section it is handed.
        const psSECTION cls = Section(classText + "properties {\n inst_constructor {\n" + keys + "\n }\n}\n");
        dsREF_PTR<propINST_CONSTRUCTOR_DESC> desc(new propINST_CONSTRUCTOR_DESC());
        desc->ReadParams(cls.GetSectionDef("properties").GetSectionDef("inst_constructor"), "test");
        return desc;
    }
    // A started entity with a constructor of the description in its tree,
    // not yet started itself.
    propINST_CONSTRUCTOR* Constructor(const dsREF_PTR<propINST_CONSTRUCTOR_DESC>& desc, entENTITY*& owner)
    {
        owner = StartEntity("entity", "owner_1");
        EXPECT_NE(owner, nullptr);
        auto* property =
            dynamic_cast<propINST_CONSTRUCTOR*>(propCreateObject(propGetBrand()->FindDesc(propINST_CONSTRUCTOR_CLASS)));
        EXPECT_NE(property, nullptr);
        property->SetDesc(desc.Get());
        owner->GetContainer()->AppendPlain(property);
        property->Attach(owner, propCREATE_CONTEXT());
        return property;
    }

    tvxtest::MEMORY_FILES m_files;
    INCLUDE_PREPROCESSOR* m_previous = nullptr;
};

TEST_F(InstConstructor, RegistrationLoadsThePresetsRegistersTheClassAndMakesTheScriptObject)
{
    // The text has to be in place before the registration, because registering is what reads it.
    m_files.files[instCONSTR_FILE] = kPresets;
    ASSERT_TRUE(instRegisterConstructor());
    const BRAND_ENTRY* entry = propGetBrand()->FindDesc(propINST_CONSTRUCTOR_CLASS);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->parent, nullptr);
    EXPECT_STREQ(entry->parent->name.CStr(), "prop_ent");
    EXPECT_FALSE(propINST_CONSTRUCTOR_DESC::s_classMask.IsEmpty());
    // The class mask contains the parent's mask, so a search by the mask of "prop_ent" also
    // matches a constructor.
    EXPECT_TRUE(propINST_CONSTRUCTOR_DESC::s_classMask.Includes(propENT_DESC::s_classMask));
    EXPECT_FALSE(sslGetSystem()->FindObject(instCONSTR_SCRIPT_OBJECT).IsNull());
    EXPECT_FALSE(instCONSTR_MGR::Get().GetScriptObject().IsNull());

    instCONSTR_MGR& manager = instCONSTR_MGR::Get();
    ASSERT_EQ(manager.GetPresetCount(), 2);
    const instPRESET* soldier = manager.FindPreset("soldier");
    ASSERT_NE(soldier, nullptr);
    EXPECT_EQ(manager.FindPreset("Soldier"), nullptr) << "names are matched exactly";
    EXPECT_EQ(manager.FindPreset(""), nullptr);
    EXPECT_TRUE(soldier->exclusive);
    // No model has been matched against the preset yet, which leaves the index at -1. Once a
    // preset has been applied to a model without an object of that name it is -2 instead.
    EXPECT_EQ(soldier->objectIndex, -1);
    ASSERT_EQ(soldier->children.size(), 2u);
    const instPRESET& head = *soldier->children[0];
    EXPECT_STREQ(head.name.CStr(), "head");
    EXPECT_EQ(head.parent, soldier);
    EXPECT_FALSE(head.exclusive);
    EXPECT_EQ(head.prob, 100);
    ASSERT_EQ(head.children.size(), 2u);
    EXPECT_STREQ(head.children[1]->name.CStr(), "helmet");
    // A node's sum adds the probabilities of its direct children: 30 + 70 = 100 for head. For
    // soldier it is head's default 100 plus body's 40, so 140, which shows that a sum need not be
    // 100. It is also computed for head, which is not exclusive.
    EXPECT_EQ(head.probSum, 100);
    EXPECT_EQ(soldier->probSum, 140);
    EXPECT_FALSE(manager.FindPreset("civilian")->exclusive);

    const instRELATION_GROUP* group = manager.FindRelationGroup("soldier");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(manager.FindRelationGroup("civilian"), nullptr);
    const instRELATION* cap = group->Find("head", "cap");
    ASSERT_NE(cap, nullptr);
    // The nine values form three groups of three. Those missing from a short list are 0 in the
    // first two groups and 1 in the last, so [0.1 0.2] becomes 0.1 0.2 0, 0 0 0, 1 1 1.
    const float capValues[9] = {0.1f, 0.2f, 0, 0, 0, 0, 1, 1, 1};
    const float helmetValues[9] = {1, 2, 3, 10, 20, 30, 2, 3, 4};
    for (int i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(cap->values[i], capValues[i]) << i;
        EXPECT_FLOAT_EQ(group->Find("head", "helmet")->values[i], helmetValues[i]) << i;
    }
    // The pair is ordered, parent first and child second, so the reversed pair finds nothing.
    EXPECT_EQ(group->Find("cap", "head"), nullptr);

    // Registering again reads nothing twice.
    ASSERT_TRUE(instRegisterConstructor());
    EXPECT_EQ(manager.GetPresetCount(), 2);
    // The reader's count is what proves the point here: a second read of the same text would leave
    // the preset count unchanged as well.
    EXPECT_EQ(m_files.reads[instCONSTR_FILE], 1);

    // The game's release of its managers: the presets and the script
    // object go.
    manager.Shutdown();
    EXPECT_EQ(manager.GetPresetCount(), 0);
    // The script object has to leave the script system together with the manager's data, otherwise
    // scripts could still reach it by name after the shutdown.
    EXPECT_TRUE(sslGetSystem()->FindObject(instCONSTR_SCRIPT_OBJECT).IsNull());
}

TEST_F(InstConstructor, AMissingRecordLeavesTheManagerEmptyAndTheStartGoesOn)
{
    // No text is given for the preset file, so the read fails. The registration still reports
    // success, because a game without presets must be able to start.
    ASSERT_TRUE(instRegisterConstructor());
    EXPECT_NE(propGetBrand()->FindDesc(propINST_CONSTRUCTOR_CLASS), nullptr);
    EXPECT_EQ(instCONSTR_MGR::Get().GetPresetCount(), 0);
    EXPECT_EQ(instCONSTR_MGR::Get().GetRelationGroupCount(), 0);
    // Called directly, the loader does report the failure with false. It is the registration that
    // does not pass it on.
    EXPECT_FALSE(instCONSTR_MGR::Get().LoadPresets(instCONSTR_FILE));
}

TEST_F(InstConstructor, StartSkinModeSetsTheManagersSkinMode)
{
    ASSERT_TRUE(instRegisterConstructor());
    const sslOBJ_REF object = instCONSTR_MGR::Get().GetScriptObject();
    ASSERT_FALSE(object.IsNull());
    // The order of the calls matters: the call without an argument comes after the one that turned
    // the mode on, so it can only pass if the mode is left as it was. The last call then shows
    // that the mode can be turned off again.
    for (const char* text : {"StartSkinMode(true)", "StartSkinMode()", "StartSkinMode(false)"}) {
        SCOPED_TRACE(text);
        sslSTANDALONE_FUNC code;
        ASSERT_EQ(sslGetSystem()->CompileFunction(text, code, "test").code, 0);
        object.CallStandalone(code);
        // Too few arguments change nothing.
        EXPECT_EQ(instCONSTR_MGR::Get().GetSkinMode(), std::string(text) != "StartSkinMode(false)");
    }
}

TEST_F(InstConstructor, TheDescriptionReadsItsKeys)
{
    ASSERT_TRUE(instRegisterConstructor());
    // Empty text yields the defaults: the full skeleton, no facial animation, no names and all
    // flags off. The cases further down with unknown words fall back to these same values.
    const dsREF_PTR<propINST_CONSTRUCTOR_DESC> defaults = Desc("", "");
    EXPECT_TRUE(defaults->GetPresetName().IsEmpty());
    EXPECT_TRUE(defaults->GetNameRag().IsEmpty());
    EXPECT_EQ(defaults->GetCdtSkeletonType(), instSKELETON_FULL);
    EXPECT_EQ(defaults->GetTypeFacial(), instFACIAL_OFF);
    EXPECT_FALSE(defaults->IsDynamicSkin());
    EXPECT_FALSE(defaults->IsRemoveObj());
    EXPECT_FALSE(defaults->IsRemoveFingers());

    // The two places where removeFingers is written disagree on purpose, 1 in ANIM_PROP and 0 in
    // the property. Only a description that reads the former comes out true.
    const dsREF_PTR<propINST_CONSTRUCTOR_DESC> set =
        Desc("ANIM_PROP { removeFingers = 1 }\n",
             "presetName = \"soldier\"\ncdtSkeleton = \"skel\"\nnameRag = \"chain.hkx\"\ndynamicskin = 1\n"
             "removeObj = 1\nremoveFingers = 0");
    EXPECT_STREQ(set->GetPresetName().CStr(), "soldier");
    EXPECT_STREQ(set->GetCdtSkeleton().CStr(), "skel");
    EXPECT_STREQ(set->GetNameRag().CStr(), "chain.hkx");
    EXPECT_TRUE(set->IsDynamicSkin());
    EXPECT_TRUE(set->IsRemoveObj());
    EXPECT_TRUE(set->IsRemoveFingers()) << "read from the entity class's ANIM_PROP, not the property's own";

    struct CASE {
        const char* keys;
        uint8_t skeleton;
        uint8_t facial;
    };
    const CASE cases[] = {
        {"cdtSkeletonType = \"off\"\ntypeFacial = \"full\"", instSKELETON_OFF, instFACIAL_FULL},
        {"cdtSkeletonType = \"only_obb\"\ntypeFacial = \"lipsync\"", instSKELETON_ONLY_OBB, instFACIAL_LIPSYNC},
        {"cdtSkeletonType = \"full\"\ntypeFacial = \"lipsync_blink\"", instSKELETON_FULL, instFACIAL_LIPSYNC_BLINK},
        // Other texts keep the value.
        {"cdtSkeletonType = \"Off\"\ntypeFacial = \"none\"", instSKELETON_FULL, instFACIAL_OFF},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.keys);
        // A fresh description is read for each case, so nothing carries over from the previous
        // one. "Off" with a capital therefore ends at the default full skeleton, which also shows
        // that the words are matched with their case.
        const dsREF_PTR<propINST_CONSTRUCTOR_DESC> desc = Desc("", c.keys);
        EXPECT_EQ(desc->GetCdtSkeletonType(), c.skeleton);
        EXPECT_EQ(desc->GetTypeFacial(), c.facial);
    }
}

TEST_F(InstConstructor, TheCollisionStepAsksForTheNamedRagdollOnlyWhenTheInstanceHasNone)
{
    ASSERT_TRUE(instRegisterConstructor());
    // The system is not passed to anything. Constructing it is enough for the constructor's
    // collision step to reach it, so it must exist before Init.
    NOTE_SYSTEM system;
    entENTITY* owner = nullptr;
    propINST_CONSTRUCTOR* property = Constructor(Desc("", "nameRag = \"chain.hkx\""), owner);
    ASSERT_TRUE(property->Init());
    // Init runs the collision step itself, which is why the request is already there before the
    // test calls the step by hand.
    EXPECT_EQ(system.asked, std::vector<std::string>{"chain.hkx"});
    physRAGDOLL_BASE* ragdoll = physGetRagdoll(owner->GetInstance());
    ASSERT_NE(ragdoll, nullptr);
    // An instance that has its ragdoll is not given another.
    property->CollisionStep(dsVECTOR<int16_t>());
    // The count of requests and the pointer are both checked, because a second ragdoll would show
    // in either: as another name asked for, or as a different object on the instance.
    EXPECT_EQ(system.asked.size(), 1u);
    EXPECT_EQ(physGetRagdoll(owner->GetInstance()), ragdoll);

    // Without a name nothing is asked for.
    entENTITY* other = nullptr;
    propINST_CONSTRUCTOR* plain = Constructor(Desc("", ""), other);
    ASSERT_TRUE(plain->Init());
    EXPECT_EQ(system.asked.size(), 1u);
    EXPECT_EQ(physGetRagdoll(other->GetInstance()), nullptr);
    plain->Term();
    property->Term();
    // The ragdoll given up at Term is deleted in this pass. It has to run while the system still
    // exists, since the ragdoll's destructor writes into the system's notes.
    system.GetOperations().PostStepPass();
}

// A ragdoll the collision step makes goes into the physics world, its
// bodies brought to the instance's pose once there; one the instance had
// already is left where it is.
TEST_F(InstConstructor, TheRagdollTheCollisionStepMakesEntersTheWorldAtTheInstancesPose)
{
    ASSERT_TRUE(instRegisterConstructor());
    NOTE_SYSTEM system;
    entENTITY* owner = nullptr;
    propINST_CONSTRUCTOR* property = Constructor(Desc("", "nameRag = \"chain.hkx\""), owner);
    ASSERT_TRUE(property->Init());
    physRAGDOLL_BASE* ragdoll = physGetRagdoll(owner->GetInstance());
    ASSERT_NE(ragdoll, nullptr);
    // The notes are read after a post-step pass, so the test fixes the order of the calls, entry
    // before pose, but not whether the entry happens during Init or in the pass.
    system.GetOperations().PostStepPass();
    EXPECT_TRUE(ragdoll->IsInWorld());
    // Exactly these two entries are allowed. "MatchAnimation" without the word "outside" shows
    // that the ragdoll was in the world when its bodies were moved to the pose.
    EXPECT_EQ(system.notes, (std::vector<std::string>{"AddToWorld", "MatchAnimation"}));

    // The list is emptied so that what follows can only come from the second collision step.
    system.notes.clear();
    property->CollisionStep(dsVECTOR<int16_t>());
    system.GetOperations().PostStepPass();
    EXPECT_TRUE(system.notes.empty()) << "the instance's own ragdoll is not entered again";
    property->Term();
    system.GetOperations().PostStepPass();
}

TEST_F(InstConstructor, TermHandsTheRagdollToTheDeferredRelease)
{
    ASSERT_TRUE(instRegisterConstructor());
    // This list lies outside the block because it serves two ragdolls that are not made by the
    // system: the one on the stack inside the block and the one released after the block has
    // ended.
    std::vector<std::string> notes;
    {
        NOTE_SYSTEM system;
        entENTITY* owner = nullptr;
        propINST_CONSTRUCTOR* property = Constructor(Desc("", "nameRag = \"chain.hkx\""), owner);
        ASSERT_TRUE(property->Init());
        ASSERT_NE(physGetRagdoll(owner->GetInstance()), nullptr);
        // Into the world first (the test above).
        system.GetOperations().PostStepPass();
        // The entries from entering the world are dropped, so the later comparison covers only
        // what Term and the pass after it cause.
        system.notes.clear();
        property->Term();
        EXPECT_EQ(physGetRagdoll(owner->GetInstance()), nullptr) << "detached at once";
        EXPECT_TRUE(system.notes.empty()) << "released later, where physics objects may be touched";
        system.GetOperations().PostStepPass();
        // The ragdoll must leave the world before it is deleted, as the world would otherwise keep
        // bodies of an object that is gone.
        EXPECT_EQ(system.notes, (std::vector<std::string>{"RemoveFromWorld", "deleted"}));

        // A constructor without a name leaves the instance's ragdoll.
        entENTITY* other = nullptr;
        propINST_CONSTRUCTOR* plain = Constructor(Desc("", ""), other);
        // The ragdoll is on the stack and writes to the outer list. If Term treated it as the
        // constructor's own, the pass would note a removal, and the empty list checked below would
        // show it.
        NOTE_RAGDOLL kept(other->GetInstance(), notes);
        physSetRagdoll(other->GetInstance(), &kept);
        ASSERT_TRUE(plain->Init());
        plain->Term();
        system.GetOperations().PostStepPass();
        EXPECT_EQ(physGetRagdoll(other->GetInstance()), &kept);
        EXPECT_TRUE(notes.empty());
        // The instance outlives this block and the ragdoll does not, so the pointer is taken off
        // the instance before the ragdoll is destroyed.
        physSetRagdoll(other->GetInstance(), nullptr);
    }
    // The stack ragdoll wrote "deleted" here when the block ended. Without clearing, that entry
    // would come before those of the immediate release.
    notes.clear();
    // Without a physics system the release is at once.
    objINSTANCE* instance = NewInstance("alone");
    // Release deletes what it is given, so this ragdoll has to come from the heap.
    auto* ragdoll = new NOTE_RAGDOLL(instance, notes);
    physSetRagdoll(instance, ragdoll);
    // The only system was destroyed with the block above, so no post-step pass could do the work
    // later. Removal, deletion and the cleared pointer on the instance must all be visible when
    // the call returns.
    physDEFERRED_RELEASE::Release(ragdoll);
    EXPECT_EQ(notes, (std::vector<std::string>{"RemoveFromWorld", "deleted"}));
    EXPECT_EQ(physGetRagdoll(instance), nullptr);
}

TEST_F(InstConstructor, ScriptFunctionsHideShowAndColourTheOwnersParts)
{
    ASSERT_TRUE(instRegisterConstructor());
    Derive("t_skinned", "entity", "properties {\n inst_constructor {\n }\n}\n");
    // body { head, arm }: each with geometry, under a root without.
    m3dOBJECT* root = m3dOBJECT::Create();
    root->SetName("root");
    m3dOBJECT* body = m3dOBJECT::Create();
    body->SetName("body");
    root->AddChild(body);
    for (const char* name : {"head", "arm"}) {
        m3dOBJECT* part = m3dOBJECT::Create();
        part->SetName(name);
        body->AddChild(part);
    }
    // The walk starts at body, so the root gets no geometry while body, head and arm do. Returning
    // true from the callback lets the walk go on to the children.
    m3dOBJECT::Walk(body, [](m3dOBJECT* node) {
        node->CreateGeometry();
        return true;
    });
    // Node indices are given out once the tree is complete and before the template takes it over,
    // since lookups by index depend on them.
    m3dOBJECT::Renumber(root, 0);
    objTEMPLATE* tpl = m_scene->AllocTemplate();
    tpl->SetName("skinned_tpl");
    tpl->AdoptRoot(root);
    auto* owner = dynamic_cast<entENTITY*>(iaCreateActorByClass("t_skinned"));
    ASSERT_NE(owner, nullptr);
    // The instance is set before the entity is started, because the constructor works on the
    // owner's instance as it starts.
    owner->SetInstance(m_scene->CreateInstance(tpl, nullptr));
    ASSERT_TRUE(iaMANAGER::Get().StartObject(owner, 0));
    ASSERT_NE(propFindByMask(owner->GetContainer(), propINST_CONSTRUCTOR_DESC::s_classMask), nullptr);
    ASSERT_FALSE(owner->GetSslObj().IsNull());
    objINSTANCE* instance = owner->GetInstance();
    // Each text is compiled as a function of its own and run on the owner's script object, which
    // is where the constructor's script functions are found.
    const auto run = [&](const char* text) {
        sslSTANDALONE_FUNC code;
        ASSERT_EQ(sslGetSystem()->CompileFunction(text, code, "test").code, 0) << text;
        owner->GetSslObj().CallStandalone(code);
    };
    // This looks at bit 0x8 of the object's own flags, not at its ancestors'. A name without an
    // object reads as not hidden.
    const auto hidden = [&](const char* name) {
        const m3dOBJECT* object = instance->FindObject(name);
        return object && (object->hideFlags & 0x8) != 0;
    };
    // Every object with geometry hidden, the root (none) not.
    run("HideSkin()");
    EXPECT_TRUE(hidden("body") && hidden("head") && hidden("arm"));
    EXPECT_FALSE(hidden("root"));
    // A subtree shown again; a name that names no object, and too few
    // arguments, change nothing.
    run("ShowSkinPart(\"head\", true)");
    // Showing the head while its parent stays hidden works because the flag is kept per object,
    // and showing a child does not touch the parent.
    EXPECT_FALSE(hidden("head"));
    EXPECT_TRUE(hidden("body") && hidden("arm"));
    run("ShowSkinPart(\"no_such_part\", true)");
    run("ShowSkinPart(\"body\")");
    EXPECT_TRUE(hidden("body") && hidden("arm"));
    run("ShowSkinPart(\"body\", true)");
    // One call on body changes the whole branch below it, so head and arm come back although they
    // are not named.
    EXPECT_FALSE(hidden("body") || hidden("head") || hidden("arm"));
    run("ShowSkinPart(\"body\", false)");
    EXPECT_TRUE(hidden("body") && hidden("head") && hidden("arm"));
    // A change of skin to a preset that is not there changes no
    // visibility.
    run("ChangeSkin(\"nobody\")");
    EXPECT_TRUE(hidden("body") && hidden("head") && hidden("arm"));
    // The colour of every geometry.
    run("SetSkinColor(305419896)");
    // The script takes the colour as one decimal integer: 305419896 is 0x12345678. It reaches the
    // geometry unchanged, with no bytes swapped.
    for (const char* name : {"body", "head", "arm"})
        EXPECT_EQ(instance->FindObject(name)->geom->constantColor, 0x12345678u) << name;
    run("SetSkinColor()");
    EXPECT_EQ(instance->FindObject("arm")->geom->constantColor, 0x12345678u) << "too few arguments";
}

TEST_F(InstConstructor, AChainHangsFromTheRagdollItsConstructorMade)
{
    ASSERT_TRUE(instRegisterConstructor());
    ASSERT_TRUE(physRegisterChain());
    NOTE_SYSTEM system;
    // The constraint names its pivot, and the chain passes that name to the ragdoll. It returns in
    // the notes as "Keyframed HOOK 1", where the 1 stands for switched on.
    Derive(
        "t_chain", "phys_chain",
        "constraint { namePivot = \"HOOK\" }\nproperties {\n inst_constructor {\n  nameRag = \"chain.hkx\"\n }\n}\n");
    auto* chain = dynamic_cast<entPHYS_CHAIN*>(StartEntity("t_chain", "chain_1"));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(system.asked, std::vector<std::string>{"chain.hkx"}) << "made before the chain's own start";
    ASSERT_NE(chain->GetRagdoll(), nullptr);
    system.GetOperations().PostStepPass();
    // The constructor put it into the world at the chain's pose; the
    // chain's own start finds it there and keeps its pivot keyframed.
    const std::vector<std::string> expected = {"AddToWorld", "MatchAnimation", "AddToWorld again", "MatchAnimation",
                                               "Keyframed HOOK 1"};
    // The first two entries come from the constructor and the last three from the chain. Entering
    // the world twice is expected here and has to be harmless to the ragdoll.
    EXPECT_EQ(system.notes, expected);
    // The chain's end releases it.
    iaMANAGER::Get().RemoveObject(chain, nullptr);
    iaMANAGER::Get().Flush();
    // Removing the entity only queues the ragdoll for release. It takes the flush and then a
    // post-step pass until it is deleted, and all of that must happen before the system leaves
    // scope.
    system.GetOperations().PostStepPass();
    ASSERT_GE(system.notes.size(), 2u);
    // Only the last entry is compared, so the test does not depend on what else the chain asks of
    // the ragdoll while it ends.
    EXPECT_EQ(system.notes.back(), "deleted");
}

// A collision body never queried here: the special-mesh table only needs
// the collision meshes' object lists.
class IDLE_BODY : public physCOLLISION_BODY {
public:
    IDLE_BODY() : physCOLLISION_BODY(4) {}
    int32_t Collect(const m3dBOX&, physTRIANGLE_COLLECTOR&) override { return 0; }
    bool BindVertexData(const m3dOBJECT&) override { return true; }
    void RemoveFromWorld() override {}
    void WriteAccelData(float[4], dsVECTOR<uint8_t>&) const override {}
};

// A null parent makes a root that the caller must hand to a template. The properties are blocks of
// lines: a title, then pairs of key and value, closed by an empty line, as in
// "cdt_special_mesh\nname\nchest\n\n". The node is returned so that calls can be nested, the inner
// one making the parent of the outer one.
m3dOBJECT* MeshNode(m3dOBJECT* parent, const char* name, const char* properties, bool geometry)
{
    m3dOBJECT* o = m3dOBJECT::Create();
    o->SetName(name);
    o->properties = properties;
    if (geometry)
        o->CreateGeometry();
    if (parent)
        parent->AddChild(o);
    return o;
}

// One collision mesh of tpl over each named object.
void AddMeshShapes(objTEMPLATE& tpl, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        m3dOBJECT* source = m3dOBJECT::FindByName(tpl.root, name);
        ASSERT_NE(source, nullptr) << name;
        auto* shape = new cdtTPL_SHAPE;
        shape->desc = new cdtSHAPE_DESC;
        shape->desc->nodeIndices.Push(source->nodeIndex);
        shape->body = new IDLE_BODY;
        shape->source = source;
        tpl.shapes.Push(shape);
    }
}

// The result of the lookup is used without a check, so the name must exist in the template.
int16_t IndexOf(const objTEMPLATE& tpl, const char* name) { return m3dOBJECT::FindByName(tpl.root, name)->nodeIndex; }

TEST_F(InstConstructor, TheModelHookFillsTheSpecialMeshTable)
{
    // root > pelvis > { spine > spine_cdt, arm > arm_cdt }, root > { head_cdt,
    // plain, loose }: spine_cdt has its carrier's own bone, arm_cdt its
    // grandparent's, head_cdt names no object "head", loose is in no
    // collision mesh.
    objTEMPLATE tpl;
    m3dOBJECT* root = MeshNode(nullptr, "root", "", false);
    m3dOBJECT* pelvis = MeshNode(root, "pelvis", "", false);
    MeshNode(MeshNode(pelvis, "spine", "", false), "spine_cdt", "cdt_special_mesh\nname\nchest\nmaterial\nflesh\n\n",
             true);
    MeshNode(MeshNode(pelvis, "arm", "", false), "arm_cdt",
             "cdt_special_mesh\nname\narm\n\nend_effect_type\ntype\nmetal\n\n", true);
    MeshNode(root, "head_cdt", "cdt_special_mesh\nname\nhead\n\n", true);
    MeshNode(root, "plain", "cdt_special_mesh\n\n", true);
    MeshNode(root, "loose", "cdt_special_mesh\nname\nloose\n\n", true);
    m3dOBJECT::Renumber(root, 0);
    tpl.AdoptRoot(root);
    // The order gives plain mesh 0, arm_cdt meshes 1 and 4, spine_cdt mesh 2 and head_cdt mesh 3.
    // It differs from the order in the tree, so a table sorted by object cannot be mistaken for
    // one in mesh order.
    AddMeshShapes(tpl, {"plain", "arm_cdt", "spine_cdt", "head_cdt", "arm_cdt"});

    propINST_CONSTRUCTOR_DESC desc;
    // A bone's number is its position in this list: 0 for "SPINE" and 1 for "Pelvis". The
    // different case is deliberate, as the objects are named in lower case.
    desc.FillSpecialMeshes(tpl, {"SPINE", "Pelvis"});
    ASSERT_EQ(desc.GetSpecialMeshes().size(), 3u);
    // The entries must rise strictly by object index, without duplicates. The checks by position
    // further down rely on this: spine_cdt comes first, then arm_cdt, then plain.
    for (size_t i = 1; i < desc.GetSpecialMeshes().size(); ++i)
        EXPECT_LT(desc.GetSpecialMeshes()[i - 1].meshObject, desc.GetSpecialMeshes()[i].meshObject);
    EXPECT_EQ(desc.FindSpecialMesh(IndexOf(tpl, "head_cdt")), nullptr);
    EXPECT_EQ(desc.FindSpecialMesh(IndexOf(tpl, "loose")), nullptr);

    const cdtSPECIAL_MESH* spine = desc.FindSpecialMesh(IndexOf(tpl, "spine_cdt"));
    ASSERT_NE(spine, nullptr);
    EXPECT_EQ(spine->meshName, dsSTRID("chest"));
    EXPECT_EQ(spine->meshMaterial, dsSTRID("flesh"));
    // The search for a bone starts at the mesh's parent and goes up. Here the parent is spine
    // itself, bone 0, so the match counts as exact.
    EXPECT_EQ(spine->ragdollBone, 0);
    EXPECT_TRUE(spine->isExactBone) << "names compared ignoring case";
    EXPECT_EQ(spine->boneNode, IndexOf(tpl, "spine"));
    EXPECT_EQ(spine->meshIndex, 2);

    const cdtSPECIAL_MESH* arm = desc.FindSpecialMesh(IndexOf(tpl, "arm_cdt"));
    ASSERT_NE(arm, nullptr);
    // The parent "arm" is not in the list of bones, so the search goes on to pelvis, bone 1. A
    // bone found further up than the parent is used but not marked as exact.
    EXPECT_EQ(arm->ragdollBone, 1) << "the ancestor's bone";
    EXPECT_FALSE(arm->isExactBone);
    EXPECT_EQ(arm->meshMaterial, dsSTRID("metal")) << "an empty material takes end_effect_type's type";
    EXPECT_EQ(arm->meshIndex, 1) << "the first of the two collision meshes holding it";
    EXPECT_EQ(desc.GetSpecialMeshes()[1].visualObject, IndexOf(tpl, "arm")) << "named by the text before \"_cdt\"";
    EXPECT_EQ(desc.GetSpecialMeshes()[2].visualObject, -1) << "plain names none";

    const cdtSPECIAL_MESH* plain = desc.FindSpecialMesh(IndexOf(tpl, "plain"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->meshName, dsSTRID());
    EXPECT_EQ(plain->meshMaterial, dsSTRID()) << "no material and no end_effect_type";
    // Above plain there is only the root, which is no bone, so the search ends without a result.
    // The record is kept all the same, with -1 as its bone.
    EXPECT_EQ(plain->ragdollBone, -1);
    EXPECT_FALSE(plain->isExactBone);
    EXPECT_EQ(plain->boneNode, 0);

    // A second record for an index is dropped: the first stays.
    desc.FillSpecialMeshes(tpl, {});
    ASSERT_EQ(desc.GetSpecialMeshes().size(), 3u);
    // The second fill had an empty bone list, so a replaced record would now have bone -1. The
    // same pointer and the unchanged bone 0 show that pointers handed out earlier stay valid when
    // the table is filled again.
    EXPECT_EQ(desc.FindSpecialMesh(IndexOf(tpl, "spine_cdt")), spine);
    EXPECT_EQ(spine->ragdollBone, 0);

    // Without a ragdoll description (no "nameRag", no physics system) no
    // record has a bone.
    propINST_CONSTRUCTOR_DESC unnamed;
    unnamed.PrepareTemplate(tpl);
    // The table belongs to the description and not to the template: this new description builds
    // its own three records from the same model.
    ASSERT_EQ(unnamed.GetSpecialMeshes().size(), 3u);
    for (const instSPECIAL_MESH_ENTRY& entry : unnamed.GetSpecialMeshes()) {
        EXPECT_EQ(entry.record->ragdollBone, -1);
        EXPECT_FALSE(entry.record->isExactBone);
    }
}

TEST_F(InstConstructor, TheModelHookPreparesTheModelDataOnceAndTellsTheExcludedBones)
{
    // body (skinned by spine and l_fing_1) { spine, l_fing_1, jaw, lid, brow }.
    objTEMPLATE tpl;
    tpl.SetName("hooked");
    m3dOBJECT* root = MeshNode(nullptr, "body", "", true);
    root->flags |= m3dOBJ_SKIN;
    MeshNode(root, "spine", "force_validate_anim\n\n", false)->flags |= m3dOBJ_BONE;
    MeshNode(root, "l_fing_1", "", false)->flags |= m3dOBJ_BONE;
    MeshNode(root, "jaw", "anim_facial_only\ntype\nmouth\n\n", false)->flags |= m3dOBJ_BONE;
    MeshNode(root, "lid", "anim_facial_only\ntype\nblink\n\n", false)->flags |= m3dOBJ_BONE;
    MeshNode(root, "brow", "anim_facial_only\ntype\nemotion\n\n", false)->flags |= m3dOBJ_BONE;
    m3dOBJECT::Renumber(root, 0);
    ASSERT_TRUE(root->ResizePositions(2));
    ASSERT_TRUE(root->ResizeSkinStreams(2));
    // Each of the two vertices hangs with full weight on one bone, object 1 (spine) and object 2
    // (l_fing_1), so both bones must be listed as deforming mesh 0. Jaw, lid and brow deform
    // nothing.
    const m3dBONE_INFLUENCE spine{1, 1.0f}, finger{2, 1.0f};
    ASSERT_TRUE(root->SetVertexInfluences(0, &spine, 1));
    ASSERT_TRUE(root->SetVertexInfluences(1, &finger, 1));
    tpl.AdoptRoot(root);

    dsREF_PTR<propINST_CONSTRUCTOR_DESC> plain = Desc("", "");
    plain->PrepareTemplate(tpl);
    const instMODEL_DATA* data = instCONSTR_MGR::Get().FindModelData(tpl);
    ASSERT_NE(data, nullptr);
    plain->PrepareTemplate(tpl);
    EXPECT_EQ(instCONSTR_MGR::Get().FindModelData(tpl), data) << "the model data is made once";
    // The model has one object marked "force_validate_anim". Two preparations give two entries,
    // since this list is kept by the description and grows with each call, while the shared model
    // data is made once.
    EXPECT_EQ(plain->GetAlwaysValidate().Count(), 2) << "the always-validate objects every time";
    ASSERT_EQ(data->fingerBones.Count(), 1);
    EXPECT_EQ(data->fingerBones[0], 2);
    for (int32_t bone : {1, 2}) {
        // The lookup goes from a bone's index to the meshes it deforms. A bone without meshes
        // gives a null pointer and not an empty list, as the check on bone 3 after the loop shows,
        // so callers must test for it.
        const dsVECTOR<uint16_t>* meshes = instMODEL_DATA::Find(data->boneToMesh, bone);
        ASSERT_NE(meshes, nullptr) << bone;
        ASSERT_EQ(meshes->Count(), 1);
        EXPECT_EQ((*meshes)[0], 0);
    }
    EXPECT_EQ(instMODEL_DATA::Find(data->boneToMesh, 3), nullptr);

    struct CASE {
        const char* classText;
        const char* keys;
        std::vector<int> excluded;
    };
    // The excluded numbers are object indices: 2 is the finger, 3 jaw (mouth), 4 lid (blink) and 5
    // brow (emotion). Each wider facial mode gives back one more kind: lipsync keeps 3,
    // lipsync_blink keeps 3 and 4, full keeps all three. The last case uses full so that only the
    // finger is left out.
    const CASE cases[] = {
        {"", "typeFacial = \"full\"", {}},
        {"", "typeFacial = \"lipsync\"", {4, 5}},
        {"", "typeFacial = \"lipsync_blink\"", {5}},
        {"", "", {3, 4, 5}},   // "off"
        {"ANIM_PROP { removeFingers = 1 }\n", "typeFacial = \"full\"", {2}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.classText) + c.keys);
        std::vector<bool> mask;
        // The return value tells whether at least one bone is excluded, so it is false for the
        // first case, where the set is empty.
        EXPECT_EQ(Desc(c.classText, c.keys)->GetExcludedBones(mask, tpl), !c.excluded.empty());
        std::vector<int> set;
        for (size_t i = 0; i < mask.size(); ++i)
            if (mask[i])
                set.push_back(int(i));
        EXPECT_EQ(set, c.excluded);
    }
    std::vector<bool> mask;
    objTEMPLATE unprepared;
    // The answer comes from the prepared model data. A template that was not prepared has none,
    // and nothing is excluded for it.
    EXPECT_FALSE(plain->GetExcludedBones(mask, unprepared));
}

TEST_F(InstConstructor, ALevelLoadFreesTheModelData)
{
    ASSERT_TRUE(instRegisterConstructor());
    objTEMPLATE tpl;
    tpl.SetName("skinned");
    m3dOBJECT* root = MeshNode(nullptr, "body", "", true);
    root->flags |= m3dOBJ_SKIN;
    MeshNode(root, "jaw", "anim_facial_only\n\n", false)->flags |= m3dOBJ_BONE;
    m3dOBJECT::Renumber(root, 0);
    tpl.AdoptRoot(root);
    instCONSTR_MGR::Get().PrepareModel(tpl);
    ASSERT_NE(instCONSTR_MGR::Get().FindModelData(tpl), nullptr);
    // The level loader runs the point before it reads the level.
    gsRunLevelHooks(gsLEVEL_HOOK_MODEL_DATA_CLEAR);
    EXPECT_EQ(instCONSTR_MGR::Get().FindModelData(tpl), nullptr);
    // Prepared again as the model is used.
    instCONSTR_MGR::Get().PrepareModel(tpl);
    EXPECT_NE(instCONSTR_MGR::Get().FindModelData(tpl), nullptr);
}

// root (0) > { spine (1) > { head (2) > { jaw (3, facial), lid (4, blink),
// teeth (5, skinned by jaw) > lash (6, skinned by lid) }, r_fing (7) },
// body (8, skinned by spine, head and r_fing) > cap (9, skinned by jaw) };
// the matrix table has 8 slots (objects 0 to 7).
objTEMPLATE* AnchoredModel(objSCENE& scene, const char* name)
{
    m3dOBJECT* root = MeshNode(nullptr, "root", "", false);
    m3dOBJECT* spine = MeshNode(root, "spine", "", false);
    m3dOBJECT* head = MeshNode(spine, "head", "", false);
    m3dOBJECT* jaw = MeshNode(head, "jaw", "anim_facial_only\ntype\nmouth\n\n", false);
    m3dOBJECT* lid = MeshNode(head, "lid", "anim_facial_only\ntype\nblink\n\n", false);
    m3dOBJECT* teeth = MeshNode(head, "teeth", "", true);
    m3dOBJECT* lash = MeshNode(teeth, "lash", "", true);
    m3dOBJECT* finger = MeshNode(spine, "r_fing", "", false);
    m3dOBJECT* body = MeshNode(root, "body", "", true);
    m3dOBJECT* cap = MeshNode(body, "cap", "", true);
    for (m3dOBJECT* bone : {spine, head, jaw, lid, finger})
        bone->flags |= m3dOBJ_BONE;
    // The numbering comes before the skinning because the influences below refer to bones by
    // index.
    m3dOBJECT::Renumber(root, 0);
    // Each mesh gets one vertex per listed bone, held by that bone with weight 1. body therefore
    // has three vertices, for bones 1, 2 and 7, and the streams must be sized before the
    // influences are written.
    const auto skin = [](m3dOBJECT* mesh, std::initializer_list<int32_t> bones) {
        mesh->flags |= m3dOBJ_SKIN;
        ASSERT_TRUE(mesh->ResizePositions(int32_t(bones.size())));
        ASSERT_TRUE(mesh->ResizeSkinStreams(int32_t(bones.size())));
        int32_t vertex = 0;
        for (int32_t bone : bones) {
            const m3dBONE_INFLUENCE influence{bone, 1.0f};
            ASSERT_TRUE(mesh->SetVertexInfluences(vertex++, &influence, 1));
        }
    };
    skin(teeth, {3});
    skin(lash, {4});
    skin(body, {1, 2, 7});
    skin(cap, {3});
    // The value has no meaning of its own. It marks jaw's local matrix so that a test can
    // recognise the copy in the matrix table.
    jaw->AllocLocalMatrix().m[3][1] = 0.25f;
    objTEMPLATE* tpl = scene.AllocTemplate();
    tpl->SetName(name);
    tpl->AdoptRoot(root);
    // Eight slots cover objects 0 to 7, so body (8) and cap (9) lie just outside. The tests use
    // them to show what happens to a mesh without a slot.
    tpl->ReplaceMatrixTable(8, 0);
    return tpl;
}

std::vector<int> InstList(const dsVECTOR<uint16_t>* list)
{
    // A null list gives an empty result, so a failed lookup and an empty list look the same to the
    // caller.
    std::vector<int> out;
    for (int32_t i = 0; list && i < list->Count(); ++i)
        out.push_back((*list)[i]);
    return out;
}

TEST_F(InstConstructor, TheModelHookAnchorsTheMeshesOfTheRegisteredBonesAndFillsTheBoneTables)
{
    ASSERT_TRUE(instRegisterConstructor());
    objTEMPLATE* tpl = AnchoredModel(*m_scene, "anchored");
    // The instance manager is called directly here, without a description, so what is checked
    // belongs to the model and is shared by all descriptions that use it.
    instCONSTR_MGR::Get().PrepareModel(*tpl);
    const instMODEL_DATA* data = instCONSTR_MGR::Get().FindModelData(*tpl);
    ASSERT_NE(data, nullptr);
    // The facial bones deform teeth (carried by head, a bone), cap (by body,
    // a mesh with bones of unregistered slots) and lash (by teeth, an
    // unregistered slot when the walk meets it).
    EXPECT_EQ(InstList(&data->deformingMeshes), (std::vector<int>{5, 9, 6}));
    // The anchor map lists lash under head: teeth is itself deforming.
    EXPECT_EQ(InstList(instMODEL_DATA::Find(data->anchorToMesh, 2)), (std::vector<int>{5, 6}));
    // cap is carried by body, which is itself a mesh but does not count as deforming, as its bones
    // are not among the registered facial ones. So body becomes the anchor, although it has no
    // slot in the matrix table.
    EXPECT_EQ(InstList(instMODEL_DATA::Find(data->anchorToMesh, 8)), (std::vector<int>{9}));
    EXPECT_EQ(data->anchorToMesh.size(), 2u);
    // State bit 0x8000 on the registered bones that deform meshes only.
    m3dOBJECT::Walk(tpl->root, [](m3dOBJECT* object) {
        // Only jaw (3) and lid (4) qualify. spine, head and the finger also deform a mesh, but
        // they are not registered as facial bones.
        EXPECT_EQ((object->stateFlags & 0x8000) != 0, object->nodeIndex == 3 || object->nodeIndex == 4)
            << object->GetName();
        return true;
    });
    // The slots: facial bones and the finger under their parents, the
    // meshes under their anchors; cap (9) has no slot.
    const objMATRIX_TABLE& table = *tpl->matrixTable;
    ASSERT_EQ(table.GetOverrideCount(), 8);
    // A tag is the slot of the object above: jaw, lid and teeth have 2 (head), and r_fing has 1
    // (spine). lash has 5 (teeth), although the anchor map lists it under head. The tag 250 goes
    // with a slot that has no override matrix, as the loop below checks.
    const uint8_t tags[8] = {250, 250, 250, 2, 2, 2, 5, 1};
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(table.GetOverrideTag(i), tags[i]) << i;
        EXPECT_EQ(table.GetOverride(i) != nullptr, tags[i] != 250) << i;
    }
    EXPECT_FLOAT_EQ(table.GetOverride(3)->m[3][1], 0.25f) << "a copy of the bone's local matrix";
    // The animation leaves the deforming meshes out.
    dsREF_PTR<propINST_CONSTRUCTOR_DESC> full = Desc("", "typeFacial = \"full\"");
    std::vector<bool> mask;
    EXPECT_TRUE(full->GetExcludedBones(mask, *tpl));
    std::vector<int> excluded;
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i])
            excluded.push_back(int(i));
    EXPECT_EQ(excluded, (std::vector<int>{5, 6, 9}));

    // A level load frees the tables of a model the scene holds; the next
    // preparation makes them anew.
    gsRunLevelHooks(gsLEVEL_HOOK_MODEL_DATA_CLEAR);
    // The reference taken before the level load is still used here: the hook empties the
    // overrides, but the table object itself stays with the template.
    EXPECT_EQ(table.GetOverrideCount(), 0);
    instCONSTR_MGR::Get().PrepareModel(*tpl);
    EXPECT_EQ(table.GetOverrideTag(6), 5);

    // Without a matrix table nothing is registered and no anchor is found.
    objTEMPLATE* bare = AnchoredModel(*m_scene, "bare");
    bare->DeleteMatrixTable();
    instCONSTR_MGR::Get().PrepareModel(*bare);
    ASSERT_NE(instCONSTR_MGR::Get().FindModelData(*bare), nullptr);
    // Model data is still made for a model without a matrix table, so callers find an entry. Just
    // the lists that need slots stay empty.
    EXPECT_TRUE(instCONSTR_MGR::Get().FindModelData(*bare)->deformingMeshes.IsEmpty());
}

TEST_F(InstConstructor, HidingABoneSetsTheSkinPartBitsOfItsMeshesAndShowingAnAnchorClearsThem)
{
    objTEMPLATE* tpl = AnchoredModel(*m_scene, "parts");
    instCONSTR_MGR& manager = instCONSTR_MGR::Get();
    objINSTANCE* instance = m_scene->CreateInstance(tpl, nullptr);
    ASSERT_NE(instance, nullptr);
    const auto object = [&](const char* name) { return instance->FindObject(name); };
    // No model data yet: no bit set is made.
    manager.SetObjectHidden(object("jaw"), true, nullptr, 0, manager.FindInstanceModelData(instance));
    // The set of bits is made on demand. Without model data there is no way to tell which meshes a
    // bone deforms, so the instance is left without one.
    EXPECT_FALSE(instance->HasSkinPartBits());
    manager.PrepareModel(*tpl);
    const instMODEL_DATA* data = manager.FindInstanceModelData(instance);
    ASSERT_NE(data, nullptr);
    const auto bits = [&] {
        std::vector<int> set;
        for (int32_t i = 0; i < instance->GetSkinPartBitCount(); ++i)
            if (instance->GetSkinPartBit(i))
                set.push_back(i);
        return set;
    };
    struct STEP {
        const char* object;
        bool hidden;
        std::vector<int> bits;
    };
    // The set has a bit per slot: cap (9) is past it.
    const STEP steps[] = {
        {"jaw", true, {5}},       // teeth, and cap (not stored)
        {"lid", true, {5, 6}},    // lash
        {"root", true, {5, 6}},   // no bone: no bits
        {"jaw", false, {6}},      // its meshes again
        {"head", false, {}},      // the anchor of teeth and lash
        {"lid", true, {6}},       //
        {"teeth", false, {6}},    // a mesh, no anchor
        {"spine", true, {6}},     // deforms body (8): past the set
    };
    for (const STEP& step : steps) {
        SCOPED_TRACE(std::string(step.object) + (step.hidden ? " hidden" : " shown"));
        manager.SetObjectHidden(object(step.object), step.hidden, nullptr, 0, data);
        EXPECT_EQ((object(step.object)->hideFlags & 0x8) != 0, step.hidden);
        EXPECT_EQ(bits(), step.bits);
    }
    // The size of the set follows the model's matrix table and not its ten objects. An index of 8
    // or more must be skipped before a bit is written.
    EXPECT_EQ(instance->GetSkinPartBitCount(), 8);
    // Hiding every part through the manager sets the bits of every
    // deformed mesh in the set.
    manager.SetSubtreeHidden(object("root"), false, nullptr, 0, data);
    EXPECT_EQ(bits(), std::vector<int>{});
    manager.SetSubtreeHidden(object("root"), true, nullptr, 0, data);
    // Hiding everything reaches bits 5 and 6 through jaw and lid. The other bones deform only body
    // (8), and cap (9) is also past the end.
    EXPECT_EQ(bits(), (std::vector<int>{5, 6}));
    m_scene->RemoveInstance(instance);
}

TEST_F(InstConstructor, CollectionListsTheSpecialMeshesOfShownVisualObjects)
{
    ASSERT_TRUE(instRegisterConstructor());
    // The set is not made: the collision objects stay for the collection.
    Derive("t_meshed", "entity", "properties {\n inst_constructor {\n  cdtSkeletonType = \"off\"\n }\n}\n");
    // root > bone > { body, body_cdt, head, head_cdt }.
    m3dOBJECT* root = MeshNode(nullptr, "root", "", false);
    // Numbered in tree order this gives root 0, bone 1, body 2, body_cdt 3, head 4 and head_cdt 5.
    m3dOBJECT* bone = MeshNode(root, "bone", "", false);
    for (const char* name : {"body", "head"}) {
        MeshNode(bone, name, "", true);
        MeshNode(bone, (std::string(name) + "_cdt").c_str(), "cdt_special_mesh\nname\nx\n\n", true);
    }
    m3dOBJECT::Renumber(root, 0);
    objTEMPLATE* tpl = m_scene->AllocTemplate();
    tpl->SetName("meshed_tpl");
    tpl->AdoptRoot(root);
    AddMeshShapes(*tpl, {"body_cdt", "head_cdt"});
    auto* owner = dynamic_cast<entENTITY*>(iaCreateActorByClass("t_meshed"));
    ASSERT_NE(owner, nullptr);
    owner->SetInstance(m_scene->CreateInstance(tpl, nullptr));
    ASSERT_TRUE(iaMANAGER::Get().StartObject(owner, 0));
    objINSTANCE* instance = owner->GetInstance();

    dsVECTOR<int16_t> list;
    // A null pointer with a count of 0 means that no marks are given, and then each visual object
    // that is shown counts.
    instCollectCollisionObjects(instance, nullptr, 0, list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], IndexOf(*tpl, "body_cdt"));
    EXPECT_EQ(list[1], IndexOf(*tpl, "head_cdt"));

    // The flag is set on the visual object "head", not on "head_cdt". The collision object drops
    // out because the mesh it stands for is hidden.
    instance->FindObject("head")->hideFlags |= 0x8;
    list.Clear();
    instCollectCollisionObjects(instance, nullptr, 0, list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], IndexOf(*tpl, "body_cdt"));

    // With marks only marked visual objects count.
    instance->FindObject("head")->hideFlags &= ~0x8u;
    // The marks are one byte per object, addressed by node index. The mark goes on the visual
    // object, and the collection answers with the index of its collision object.
    std::vector<uint8_t> marks(size_t(instance->GetObjectCount()), 0);
    marks[size_t(IndexOf(*tpl, "head"))] = 1;
    list.Clear();
    instCollectCollisionObjects(instance, marks.data(), int32_t(marks.size()), list);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], IndexOf(*tpl, "head_cdt"));

    // An instance without a constructor collects nothing.
    list.Clear();
    instCollectCollisionObjects(NewInstance("bare"), nullptr, 0, list);
    EXPECT_TRUE(list.IsEmpty());
}

// The two classes of the body's network synchronisation the versus path
// looks for, each with a mask of its own.
template <int N>
class SYNC_DESC : public propENT_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override { return s_mask; }
    // The mask is a static member of a template, so each value of N has its own. With a single
    // plain class both registered names would share one mask and could not be told apart.
    static inline dsCLASS_MASK s_mask;
};

void RegisterSyncClasses()
{
    BRAND_KIND* brand = propGetBrand();
    // The base has to be registered first, since the second class names it as its parent and
    // builds on its mask. An entity with the server class therefore also matches the base class,
    // and the versus path must tell the two apart by the server's own mask.
    RegisterKindClass<SYNC_DESC<0>, propENT>("prop_sync_base", "prop_ent", brand, SYNC_DESC<0>::s_mask,
                                             &propENT_DESC::s_classMask);
    RegisterKindClass<SYNC_DESC<1>, propENT>("prop_sync_server", "prop_sync_base", brand, SYNC_DESC<1>::s_mask,
                                             &SYNC_DESC<0>::s_mask);
}

// Entities over root > bone > { body, body_cdt, head, head_cdt }: the two
// collision meshes stand for body and head.
class InstMeshedEntity : public InstConstructor {
protected:
    void SetUp() override
    {
        InstConstructor::SetUp();
        // The event manager is created only if there is none yet, and the flag remembers it, so
        // that TearDown destroys just the one made here. This must come before Match, which sets
        // variables on it.
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        // The received part names and the user variables are global, so they are reset before and
        // after each test. Otherwise a part list from one test would dress the players of the
        // next.
        plrTEAM_APPEARANCE::Reset();
        cfgResetUserConfigs();
        Match(false, false);
        ASSERT_TRUE(instRegisterConstructor());
        RegisterSyncClasses();
        m3dOBJECT* root = MeshNode(nullptr, "root", "", false);
        m3dOBJECT* bone = MeshNode(root, "bone", "", false);
        for (const char* name : {"body", "head"}) {
            MeshNode(bone, name, "", true);
            MeshNode(bone, (std::string(name) + "_cdt").c_str(), "cdt_special_mesh\nname\nx\n\n", true);
        }
        m3dOBJECT::Renumber(root, 0);
        m_template = m_scene->AllocTemplate();
        m_template->SetName("meshed_tpl");
        m_template->AdoptRoot(root);
        AddMeshShapes(*m_template, {"body_cdt", "head_cdt"});
    }
    void TearDown() override
    {
        // The variables are set back while the event manager still exists. It is destroyed last,
        // after the base fixture has taken down its entities.
        Match(false, false);
        plrTEAM_APPEARANCE::Reset();
        cfgResetUserConfigs();
        InstConstructor::TearDown();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }
    // Team mode is on and the team is 1 in each call, so a local player takes his parts from the
    // "GameOpt.Team1" variables. The constructor reads these values as its entity starts, so Match
    // must be called before Start.
    static void Match(bool mp, bool coop)
    {
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsMP", false), dsDATA::FromBool(mp));
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsCoop", false), dsDATA::FromBool(coop));
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsTeamMode", false), dsDATA::FromBool(true));
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("HackTeamID", false), dsDATA(1));
    }
    // A started entity of a new class with the constructor's keys and the
    // other properties given.
    objINSTANCE* Start(const std::string& keys, const std::string& others = "")
    {
        // A new class is derived for each call because the keys are part of the class text. The
        // counter keeps the names distinct within a test.
        const std::string cls = "t_meshed_" + std::to_string(++m_classes);
        Derive(cls.c_str(), "entity", "properties {\n inst_constructor {\n" + keys + "\n }\n" + others + "}\n");
        auto* owner = dynamic_cast<entENTITY*>(iaCreateActorByClass(cls.c_str()));
        EXPECT_NE(owner, nullptr);
        if (!owner)
            return nullptr;
        owner->SetInstance(m_scene->CreateInstance(m_template, nullptr));
        EXPECT_TRUE(iaMANAGER::Get().StartObject(owner, 0));
        return owner->GetInstance();
    }
    // The shown objects among body and head, and the collision objects the
    // instance still has.
    static std::string Shown(objINSTANCE* instance)
    {
        std::string shown;
        // The two kinds of name are judged differently: body and head are listed if they exist and
        // are not hidden, the collision objects as soon as they exist. "body_cdt" in the text thus
        // means that the set has not taken its place.
        for (const char* name : {"body", "head", "body_cdt", "head_cdt"}) {
            const m3dOBJECT* object = instance->FindObject(name);
            if (object && (std::strstr(name, "_cdt") || !(object->hideFlags & 0x8)))
                shown += std::string(shown.empty() ? "" : " ") + name;
        }
        return shown;
    }
    // The visual objects of the special meshes of the instance's set.
    static std::string SetOf(objINSTANCE* instance)
    {
        const cdtBOX_SET* set = cdtBOX_SET::Get(instance);
        if (!set)
            return "none";
        // The collision meshes: 0 body's, 1 head's.
        std::string text = set->IsBoxesOnly() ? "boxes:" : "";
        // The mesh index is translated back to a name. This relies on the order in which SetUp
        // adds the shapes, body_cdt first.
        for (int32_t i = 0; i < set->Count(); ++i)
            text += std::string(i ? " " : "") + (set->GetRecord(i)->meshIndex == 0 ? "body" : "head");
        return text;
    }

    objTEMPLATE* m_template = nullptr;
    bool m_ownEvents = false;
    int m_classes = 0;
};

TEST_F(InstMeshedEntity, TheCollisionStepMakesTheSetOfTheShownMeshesByTheSkeletonType)
{
    struct CASE {
        const char* keys;
        const char* shown;
        const char* set;
    };
    const CASE cases[] = {
        // No preset hides nothing; both meshes make the set, which takes
        // the collision objects' place.
        {"", "body head", "body head"},
        {"cdtSkeletonType = \"only_obb\"", "body head", "boxes:body head"},
        {"cdtSkeletonType = \"off\"", "body head body_cdt head_cdt", "none"},
        {"cdtSkeletonType = \"sideways\"", "body head", "body head"},   // keeps "full"
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.keys);
        objINSTANCE* instance = Start(c.keys);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(Shown(instance), c.shown);
        // The two results belong together: where a set was made, the collision objects are gone
        // from the instance, and where the type is "off", they are still there.
        EXPECT_EQ(SetOf(instance), c.set);
    }
}

TEST_F(InstMeshedEntity, AVersusMatchShowsExactlyThePartListsOfItsPlayers)
{
    // The list holds one name the model has and one it does not have. The unknown name has to be
    // passed over without affecting the other.
    dsVECTOR<dsSTRING> received;
    received.Push(dsSTRING("body"));
    received.Push(dsSTRING("no_such_part"));
    plrTEAM_APPEARANCE::SetReceivedPartNames(received);
    // The team's list names a different part than the received one, so the shown part tells which
    // of the two lists was used.
    ASSERT_TRUE(cfgSetVar(0, "GameOpt.Team1.p0", dsDATA::FromString(dsSTRING("head"))));
    struct CASE {
        const char* what;
        bool mp, coop;
        const char* keys;
        const char* others;
        const char* shown;
        const char* set;
    };
    // A part list is used only if three things hold: a match that is not co-op, the dynamic skin
    // key and a synchronisation property. The first two rows meet them all, and each of the last
    // three drops one and falls back to the preset, which is empty and leaves both parts shown.
    const CASE cases[] = {
        {"the replicated player: the received parts", true, false, "dynamicskin = 1", "prop_sync_base { }\n", "body",
         "body"},
        {"the local player: the team's parts", true, false, "dynamicskin = 1", "prop_sync_server { }\n", "head",
         "head"},
        {"co-op: the preset", true, true, "dynamicskin = 1", "prop_sync_base { }\n", "body head", "body head"},
        {"no dynamic skin: the preset", true, false, "", "prop_sync_base { }\n", "body head", "body head"},
        {"no synchronisation: the preset", true, false, "dynamicskin = 1", "", "body head", "body head"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        Match(c.mp, c.coop);
        objINSTANCE* instance = Start(c.keys, c.others);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(Shown(instance), c.shown);
        // The box set follows the visibility, so a part that is hidden by the list also takes no
        // hits.
        EXPECT_EQ(SetOf(instance), c.set);
    }
    // The local player wears the team's colour.
    Match(true, false);
    objINSTANCE* local = Start("dynamicskin = 1\ncdtSkeletonType = \"off\"", "prop_sync_server { }\n");
    ASSERT_NE(local, nullptr);
    // The expected value is 0x303030 written in decimal.
    EXPECT_EQ(local->FindObject("head")->geom->constantColor, 3158064u);
}

TEST_F(InstMeshedEntity, AReceivedListLongerThanTheModelIsCut)
{
    // Six objects: the seventh name is past them.
    dsVECTOR<dsSTRING> received;
    // The fillers name no object and just use up the six places, so "head" sits at position 6, one
    // past the last that is read. If the list were not cut, head would be shown.
    for (int i = 0; i < 6; ++i)
        received.Push(dsSTRING("filler"));
    received.Push(dsSTRING("head"));
    plrTEAM_APPEARANCE::SetReceivedPartNames(received);
    Match(true, false);
    objINSTANCE* instance = Start("dynamicskin = 1\ncdtSkeletonType = \"off\"", "prop_sync_base { }\n");
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->GetObjectCount(), 6);
    // With neither part name accepted, both visual parts stay hidden. The collision objects are
    // listed because the skeleton type "off" makes no set.
    EXPECT_EQ(Shown(instance), "body_cdt head_cdt");
}

TEST_F(InstMeshedEntity, ChangeSkinNeverDeletesAndShowSkinPartOfNoObjectChangesNothing)
{
    // SetUp has already registered the class with no preset file present. The text is supplied
    // now, and the manager is cleared and registered again so that it reads it.
    m_files.files[instCONSTR_FILE] = "presets { heads { head { } } }\n";
    instCONSTR_MGR::Get().Clear();
    ASSERT_TRUE(instRegisterConstructor());
    // The removeObj key is set on purpose, as it would allow deletion. No preset name is given, so
    // the start itself removes nothing and body is still there for the script call to hide.
    objINSTANCE* instance = Start("removeObj = 1\ncdtSkeletonType = \"off\"");
    ASSERT_NE(instance, nullptr);
    auto* owner = instance->GetEntity();
    const auto run = [&](const char* text) {
        sslSTANDALONE_FUNC code;
        ASSERT_EQ(sslGetSystem()->CompileFunction(text, code, "test").code, 0) << text;
        owner->GetSslObj().CallStandalone(code);
    };
    run("ChangeSkin(\"heads\")");
    EXPECT_EQ(Shown(instance), "head body_cdt head_cdt");
    ASSERT_NE(instance->FindObject("body"), nullptr) << "hidden, not deleted";
    run("ShowSkinPart(\"nothing_of_that_name\", true)");
    EXPECT_EQ(Shown(instance), "head body_cdt head_cdt");
}

}   // namespace

namespace {

// Each preset isolates one rule: a weighted choice of one, no choice at all, independent chances,
// a node without an object, a placement, and large numbers. All of them use the part names of the
// model built in SetUp.
constexpr const char* kChoices = "presets {\n"
                                 "  one_of_three {\n"
                                 "    head_a { prob = 50 }\n"
                                 "    head_b { prob = 30 }\n"
                                 "    head_c { prob = 20 }\n"
                                 "  }\n"
                                 "  none_of { head_a { prob = 0 }\n head_b { prob = 0 } }\n"
                                 "  each { exclusive = 0\n"
                                 "    head_a { prob = 100 }\n"
                                 "    head_b { prob = 0 }\n"
                                 "    hat { prob = 150 }\n"
                                 "  }\n"
                                 "  missing { nobody { head_c { } } }\n"
                                 "  placed { hat { pin { } } }\n"
                                 "  five_each { exclusive = 0\n"
                                 "    head_a { prob = 50 }\n head_b { prob = 50 }\n head_c { prob = 50 }\n"
                                 "    hat { prob = 50 }\n pin { prob = 50 }\n"
                                 "  }\n"
                                 "  heavy { head_a { prob = 2147483647 }\n head_b { prob = 2147483647 }\n"
                                 "    head_c { prob = 2147483647 }\n"
                                 "  }\n"
                                 "}\n"
                                 "relations { placed { hat { pin = [0 1 0] } } }\n";

// An instance of root { head_a, head_b, head_c, hat { pin } }, each part
// with geometry, at the place, named.
class InstPresets : public InstConstructor {
protected:
    void SetUp() override
    {
        // The base fixture clears the manager and installs the memory files, so the text can be
        // supplied only after it and must be there before the registration.
        InstConstructor::SetUp();
        m_files.files[instCONSTR_FILE] = kChoices;
        ASSERT_TRUE(instRegisterConstructor());
        m3dOBJECT* root = m3dOBJECT::Create();
        root->SetName("root");
        for (const char* name : {"head_a", "head_b", "head_c", "hat"}) {
            m3dOBJECT* part = Part(name);
            root->AddChild(part);
            if (std::string(name) == "hat")
                part->AddChild(Part("pin"));
        }
        // A part no preset names, never deleted.
        m3dOBJECT* badge = Part("badge");
        badge->properties = "visibility_hidden\n\n";
        root->AddChild(badge);
        m3dOBJECT::Renumber(root, 0);
        m_template = m_scene->AllocTemplate();
        m_template->SetName("heads");
        m_template->AdoptRoot(root);
    }
    static m3dOBJECT* Part(const char* name)
    {
        m3dOBJECT* part = m3dOBJECT::Create();
        part->SetName(name);
        part->CreateGeometry();
        part->AllocLocalMatrix().SetIdentity();
        // The second call returns the same matrix, so just the x offset is added to the identity.
        // It gives each part a place of its own that a relation must keep.
        part->AllocLocalMatrix().m[3][0] = 2.0f;
        return part;
    }
    // The name and the position feed the choice of parts, so both have to be set before a preset
    // is applied.
    objINSTANCE* Instance(const char* name, const m3dV& at)
    {
        objINSTANCE* instance = m_scene->CreateInstance(m_template, nullptr);
        instance->SetName(name);
        instance->SetPosition(at);
        return instance;
    }
    // The shown parts among the four heads and the hat, by name.
    static std::string Shown(objINSTANCE* instance)
    {
        std::string shown;
        for (const char* name : {"head_a", "head_b", "head_c", "hat", "pin"})
            if (const m3dOBJECT* object = instance->FindObject(name); object && !(object->hideFlags & 0x8))
                shown += std::string(shown.empty() ? "" : " ") + name;
        return shown;
    }
    void Apply(objINSTANCE* instance, const char* preset, bool remove = false)
    {
        dsVECTOR<int16_t> list;
        // The list the manager fills is thrown away, since these tests judge the result by the
        // objects of the instance.
        instCONSTR_MGR::Get().ApplyPreset(preset, instance, list, remove);
    }

    objTEMPLATE* m_template = nullptr;
};

TEST_F(InstPresets, TheChoiceFollowsThePresetsRules)
{
    struct CASE {
        const char* preset;
        const char* shown;
    };
    // Applying a known preset first hides the parts it does not choose, even those it does not
    // name, such as the hat in "none_of". Showing a part brings its branch along: "each" does not
    // mention the pin, yet it appears with the hat. In "missing" the node "nobody" has no object,
    // but the choice still goes on to its child head_c.
    const CASE cases[] = {
        {"", "head_a head_b head_c hat pin"},   // no preset: nothing changes
        {"no_such", "head_a head_b head_c hat pin"},
        {"none_of", ""},              // all probs 0: no child
        {"each", "head_a hat pin"},   // 100 or more always, 0 never
        {"missing", "head_c"},        // under a node of no object
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.preset);
        objINSTANCE* instance = Instance("heads_1", m3dV{1, 2, 3});
        Apply(instance, c.preset);
        EXPECT_EQ(Shown(instance), c.shown);
    }
    // After a preset has been applied, -2 marks a node whose name was looked up and not found.
    // That differs from -1, which a node has before the first lookup.
    EXPECT_EQ(instCONSTR_MGR::Get().FindPreset("missing")->children[0]->objectIndex, -2);
}

TEST_F(InstPresets, TheRemoveFlagDeletesWhatThePresetDidNotChooseOutsideSkinMode)
{
    struct CASE {
        const char* what;
        bool remove;
        bool skinMode;
        const char* kept;
    };
    // The preset chooses hat and pin. The three heads may be deleted because other presets name
    // them, while the badge is named by none and is merely hidden. Deletion needs the flag and
    // also skin mode to be off.
    const CASE cases[] = {
        {"removed", true, false, "root hat pin badge"},
        {"skin mode keeps them", true, true, "root head_a head_b head_c hat pin badge"},
        {"no flag keeps them", false, false, "root head_a head_b head_c hat pin badge"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        instCONSTR_MGR::Get().SetSkinMode(c.skinMode);
        objINSTANCE* instance = Instance("heads_1", m3dV{0, 0, 0});
        Apply(instance, "placed", c.remove);
        std::string kept;
        for (const char* name : {"root", "head_a", "head_b", "head_c", "hat", "pin", "badge"})
            if (instance->FindObject(name))
                kept += std::string(kept.empty() ? "" : " ") + name;
        EXPECT_EQ(kept, c.kept);
        // What is visible is the same in all three cases, whether the heads were deleted or only
        // hidden.
        EXPECT_EQ(Shown(instance), "hat pin");
        EXPECT_TRUE(instance->FindObject("badge")->hideFlags & 0x8) << "hidden";
        // The deleted objects left the drawable parts.
        for (int32_t i = 0; i < instance->GetPartCount(); ++i)
            EXPECT_EQ(instance->GetObject(instance->GetPart(i)->nodeIndex), instance->GetPart(i));
    }
    // The mode belongs to the shared manager, so it is turned off again for whatever runs next.
    instCONSTR_MGR::Get().SetSkinMode(false);
}

TEST_F(InstPresets, AnExclusiveNodeShowsOneChildTheSameForTheSameNameAndPlace)
{
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < 60; ++i) {
        // The places vary in x and z and include negative values, so the choice is tried with many
        // different seeds.
        objINSTANCE* instance = Instance("heads_1", m3dV{float(i) * 3.7f, 0.0f, float(i % 7) * -2.3f});
        Apply(instance, "one_of_three");
        const std::string shown = Shown(instance);
        ASSERT_TRUE(shown == "head_a" || shown == "head_b" || shown == "head_c") << shown;
        // The sixth letter of the name selects the counter: "head_b" gives 'b' - 'a' = 1. The
        // check above makes sure that the index stays between 0 and 2.
        ++counts[shown[5] - 'a'];
        // Another instance of that name at that place shows the same.
        objINSTANCE* twin = Instance("heads_1", m3dV{float(i) * 3.7f, 0.0f, float(i % 7) * -2.3f});
        Apply(twin, "one_of_three");
        EXPECT_EQ(Shown(twin), shown) << i;
    }
    // The test asks that each head turns up at least once in 60 places. It does not check the
    // shares of 50, 30 and 20, which a sample this small would not show reliably.
    for (int count : counts)
        EXPECT_GT(count, 0);
}

TEST_F(InstPresets, FarSeedsAndHugeWeightsStillChooseTheSameOnEveryMachine)
{
    // Five children of a node that is not exclusive carry the seed's x far
    // past the 32-bit range of the point hash's tenths.
    objINSTANCE* soldier = Instance("soldier_1", m3dV{100, 0, 50});
    Apply(soldier, "five_each");
    // The exact parts are written down, not merely their number, so that a machine on which an
    // oversized number is converted differently fails here.
    EXPECT_EQ(Shown(soldier), "head_a head_c hat pin");
    // Weights whose sum passes 2^31 - 1: the sum is held there and exactly
    // one child is still chosen.
    const instPRESET* heavy = instCONSTR_MGR::Get().FindPreset("heavy");
    ASSERT_NE(heavy, nullptr);
    // Three weights of 2147483647 add up to 6442450941, which does not fit in 32 bits. Without the
    // limit the sum could turn negative, and the choice among the children would break.
    EXPECT_EQ(heavy->probSum, INT32_MAX);
    for (int i = 0; i < 8; ++i) {
        objINSTANCE* instance = Instance("heads_1", m3dV{float(i) * 7.3f, 0.0f, 1.0f});
        Apply(instance, "heavy");
        const std::string shown = Shown(instance);
        EXPECT_TRUE(shown == "head_a" || shown == "head_b" || shown == "head_c") << i << ": " << shown;
    }
}

TEST_F(InstPresets, ASecondStartReplacesTheRelationGroupsItReadsAgain)
{
    instCONSTR_MGR& manager = instCONSTR_MGR::Get();
    ASSERT_EQ(manager.GetRelationGroupCount(), 1);
    manager.Shutdown();
    // Unlike the presets, the relation groups survive Shutdown. The next registration therefore
    // meets a group of the same name and has to replace it, or else the old placement would win.
    EXPECT_EQ(manager.GetRelationGroupCount(), 1) << "the groups live until exit";
    // The file changed between the starts: the new placement is seen.
    m_files.files[instCONSTR_FILE] = "presets { placed { hat { pin { } } } }\n"
                                     "relations { placed { hat { pin = [0 3 0] } } }\n";
    ASSERT_TRUE(instRegisterConstructor());
    EXPECT_EQ(manager.GetRelationGroupCount(), 1);
    objINSTANCE* instance = Instance("heads_1", m3dV{0, 0, 0});
    Apply(instance, "placed");
    // The pin starts at y = 0 and the new relation adds 3. A value of 1 would mean that the group
    // from the first start was still in use.
    EXPECT_NEAR(instance->FindObject("pin")->GetLocal().m[3][1], 3.0f, 1e-5f);
}

TEST_F(InstPresets, ARelationMovesTheChildOfAShownPart)
{
    objINSTANCE* instance = Instance("heads_1", m3dV{0, 0, 0});
    Apply(instance, "placed");
    EXPECT_EQ(Shown(instance), "hat pin");
    const m3dMATR& pin = instance->FindObject("pin")->GetLocal();
    // The relation is added to the part's own place: (2, 0, 0) plus [0 1 0] gives (2, 1, 0). If it
    // replaced the place, x would be 0.
    EXPECT_NEAR(pin.m[3][0], 2.0f, 1e-5f);
    EXPECT_NEAR(pin.m[3][1], 1.0f, 1e-5f);
    EXPECT_NEAR(pin.m[3][2], 0.0f, 1e-5f);
    // The first-level part itself is never placed.
    EXPECT_NEAR(instance->FindObject("hat")->GetLocal().m[3][1], 0.0f, 1e-5f);
}

}   // namespace
