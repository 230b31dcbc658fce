// Object modifiers: the "modifiers" entries of a property description
// (parents, replacement in place, "move", "remove", types from ".objmod"
// files), the two texture-scroll kinds on a small object tree, the legacy
// "anim_uv_scroll" blocks, and bad entries that leave a modifier inert with
// one line.
#include "engine/env/prop_obj_modifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/env/prop_obj_mod_uv.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_tex_anim.h"
#include "tests/actor/prop_test_support.h"

namespace {

std::vector<std::string> gObjModErrors;

class ObjModTest : public prop_test::PropTest {
protected:
    void SetUp() override
    {
        PropTest::SetUp();
        gObjModErrors.clear();
        m_previousError = osSetErrorOutputHook([](const char* text) { gObjModErrors.push_back(text ? text : ""); });
        ASSERT_TRUE(iaRegisterActorClasses());
        ASSERT_TRUE(propRegisterObjModifier());
        texANIMATOR::SetClock(0.0f);
        m_root = Node("lamp", nullptr);
        m_shade = Node("shade", m_root);
        m_doorL = Node("door_l", m_root);
        m_doorR = Node("door_r", m_doorL);
        m_bigDoor = Node("big_door", m_root);
        m_handle = Node("handle", m_root);
    }
    void TearDown() override
    {
        m3dOBJECT::DeleteTree(m_root);
        propReleaseObjModifiers();
        osSetErrorOutputHook(m_previousError);
        PropTest::TearDown();
    }

    static m3dOBJECT* Node(const char* name, m3dOBJECT* parent)
    {
        auto* node = new m3dOBJECT();
        node->SetName(name);
        node->CreateGeometry();
        if (parent)
            parent->AddChild(node);
        return node;
    }
    static m3dV2 Offset(const m3dOBJECT* node) { return node->geom ? node->geom->texOffsets[0] : m3dV2{-1, -1}; }

    // A property description read from the text (a "modifiers" section and
    // the rest), derived from `parent` when given.
    dsREF_PTR<propOBJ_MODIFIER_DESC> Desc(const char* text, const propOBJ_MODIFIER_DESC* parent = nullptr)
    {
        dsREF_PTR<dscDESC> desc =
            propGetBrand()->InitDescByName("prop_obj_modifier", Section(text), "lamp.cls", parent);
        return dsREF_PTR<propOBJ_MODIFIER_DESC>(dynamic_cast<propOBJ_MODIFIER_DESC*>(desc.Get()));
    }
    // "name:class:u_speed" of every entry.
    static std::string Entries(const propOBJ_MODIFIER_DESC& desc)
    {
        std::string out;
        for (const propOBJ_MODIFIER_DESC::ENTRY& entry : desc.GetModifiers()) {
            const auto* scroll = dynamic_cast<const objMOD_UV_SCROLL_DESC*>(entry.desc.Get());
            char speed[32];
            std::snprintf(speed, sizeof speed, "%g", scroll ? scroll->uSpeed : -1.0f);
            if (!out.empty())
                out += ",";
            out += std::string(entry.name.GetStr()) + ":" + objModRootClass(entry.desc->GetEntry()->name.CStr()) + ":" +
                   speed;
        }
        return out;
    }

    osOUTPUT_HOOK m_previousError = nullptr;
    m3dOBJECT* m_root = nullptr;
    m3dOBJECT* m_shade = nullptr;
    m3dOBJECT* m_doorL = nullptr;
    m3dOBJECT* m_doorR = nullptr;
    m3dOBJECT* m_bigDoor = nullptr;
    m3dOBJECT* m_handle = nullptr;
};

// The property on a model of the test's own (no entity needed).
class TEST_MODIFIERS final : public propOBJ_MODIFIER {
public:
    m3dOBJECT* GetObject3D() override { return root; }
    m3dOBJECT* root = nullptr;
};

TEST_F(ObjModTest, EntriesMergeByParentNameMoveAndRemove)
{
    files.files["fast_scroll.objmod"] = "fast_scroll { parentDesc = \"uv_scroll\"; u_speed = 4 }\n";
    dsREF_PTR<propOBJ_MODIFIER_DESC> parent = Desc("modifiers {\n"
                                                   "  a { type = \"uv_scroll\"; u_speed = 1; obj = \"shade\" }\n"
                                                   "  b { type = \"uv_scroll_bound\" }\n"
                                                   "  c { type = \"fast_scroll\" }\n"
                                                   "}\n");
    ASSERT_NE(parent.Get(), nullptr);
    EXPECT_EQ(Entries(*parent), "a:uv_scroll:1,b:uv_scroll_bound:-1,c:uv_scroll:4");
    struct CASE {
        const char* text;
        const char* expected;
    } const cases[] = {
        // Same name, no parent: replaced in place, inheriting its values.
        {"modifiers { a { v_speed = 2 } }", "a:uv_scroll:1,b:uv_scroll_bound:-1,c:uv_scroll:4"},
        {"modifiers { a { u_speed = 3; move = true } }", "b:uv_scroll_bound:-1,c:uv_scroll:4,a:uv_scroll:3"},
        // A parent: appended with the parent's type and values.
        {"modifiers { d { parent = \"a\"; u_speed = 5 } }",
         "a:uv_scroll:1,b:uv_scroll_bound:-1,c:uv_scroll:4,d:uv_scroll:5"},
        // A parent and a name already there: a second entry of that name.
        {"modifiers { a { parent = \"c\" } }", "a:uv_scroll:1,b:uv_scroll_bound:-1,c:uv_scroll:4,a:uv_scroll:4"},
        {"modifiers { b { remove = true }; z { remove = true } }", "a:uv_scroll:1,c:uv_scroll:4"},
    };
    for (const CASE& c : cases) {
        dsREF_PTR<propOBJ_MODIFIER_DESC> child = Desc(c.text, parent.Get());
        ASSERT_NE(child.Get(), nullptr) << c.text;
        EXPECT_EQ(Entries(*child), c.expected) << c.text;
    }
    // The parent's list is its own.
    EXPECT_EQ(Entries(*parent), "a:uv_scroll:1,b:uv_scroll_bound:-1,c:uv_scroll:4");
    EXPECT_TRUE(gObjModErrors.empty());
}

TEST_F(ObjModTest, BadEntriesAndFilesMakeNoModifierAndSaySoOnce)
{
    files.files["loop_a.objmod"] = "loop_a { parentDesc = \"loop_b\" }\n";
    files.files["loop_b.objmod"] = "loop_b { parentDesc = \"loop_a\" }\n";
    files.files["orphan.objmod"] = "orphan { parentDesc = \"nothing_here\" }\n";
    const char broken[] = "broken { parentDesc = \"uv_sc\0roll\" \n";   // a NUL byte and no end
    files.files["broken.objmod"] = std::string(broken, sizeof broken - 1);
    const char* const types[] = {"no_such_kind", "loop_a", "orphan", "broken"};
    for (const char* type : types) {
        gObjModErrors.clear();
        const std::string text = std::string("modifiers { m { type = \"") + type + "\" }; n = 3 }";
        dsREF_PTR<propOBJ_MODIFIER_DESC> desc = Desc(text.c_str());
        ASSERT_NE(desc.Get(), nullptr) << type;
        EXPECT_TRUE(desc->GetModifiers().empty()) << type;
        // One line naming the file (a file that does not parse: the
        // parser's line, then the entry's).
        const bool parses = type != std::string("broken");
        ASSERT_GE(gObjModErrors.size(), 1u) << type;
        EXPECT_EQ(gObjModErrors.size(), parses ? 1u : 2u) << type << ": " << gObjModErrors.back();
        const std::string& line = gObjModErrors[0];
        EXPECT_NE(line.find(type == std::string("no_such_kind") ? "lamp.cls" : ".objmod"), std::string::npos) << line;
    }
    // A target that is not there: the modifier is inert, the others run.
    dsREF_PTR<propOBJ_MODIFIER_DESC> desc =
        Desc("modifiers { gone { type = \"uv_scroll\"; obj = \"nowhere\"; isStartOnInit = true }\n"
             "            here { type = \"uv_scroll\"; obj = \"shade\"; u_speed = 1; isStartOnInit = true } }");
    TEST_MODIFIERS property;
    property.root = m_root;
    property.SetDesc(desc.Get());
    gObjModErrors.clear();
    ASSERT_TRUE(property.CreateModifiers());
    ASSERT_EQ(gObjModErrors.size(), 1u);
    EXPECT_NE(gObjModErrors[0].find("lamp.cls: modifier \"gone\""), std::string::npos) << gObjModErrors[0];
    EXPECT_FALSE(static_cast<objMOD_UV_SCROLL*>(property.GetModifier(0))->IsRunning());
    EXPECT_TRUE(static_cast<objMOD_UV_SCROLL*>(property.GetModifier(1))->IsRunning());
    EXPECT_FALSE(property.StartModifier(dsSTRID("unknown")));
    property.Term();
}

TEST_F(ObjModTest, ABoundScrollFollowsItsSourceFromTheStart)
{
    dsREF_PTR<propOBJ_MODIFIER_DESC> desc =
        Desc("modifiers { doors { type = \"uv_scroll_bound\"; obj = \"door*\"; objSource = \"handle\" } }");
    TEST_MODIFIERS property;
    property.root = m_root;
    property.SetDesc(desc.Get());
    ASSERT_TRUE(property.CreateModifiers());
    auto* bound = dynamic_cast<objMOD_UV_SCROLL_BOUND*>(property.GetModifier(0));
    ASSERT_NE(bound, nullptr);
    // The prefix matches door_l and door_r, not big_door.
    ASSERT_EQ(bound->GetControllerCount(), 2);
    EXPECT_EQ(bound->GetController(0)->GetObject(), m_doorL);
    EXPECT_EQ(bound->GetController(1)->GetObject(), m_doorR);
    m_handle->AllocLocalMatrix().m[3][0] = 0.25f;
    m_handle->localMatrix->m[3][1] = 0.75f;
    texTickAnimations(0.1f);
    EXPECT_NEAR(Offset(m_doorL).u, 0.0f, 1e-6f);   // stopped: nothing moves
    ASSERT_TRUE(property.StartModifier(dsSTRID("doors")));
    EXPECT_NEAR(bound->GetController(0)->value.u, 0.25f, 1e-6f);
    texTickAnimations(0.1f);
    EXPECT_NEAR(Offset(m_doorL).u, 0.25f, 1e-6f);
    EXPECT_NEAR(Offset(m_doorR).v, 0.75f, 1e-6f);
    EXPECT_NEAR(Offset(m_bigDoor).u, 0.0f, 1e-6f);
    // Stopped, the source moves alone.
    ASSERT_TRUE(property.StopModifier(dsSTRID("doors")));
    m_handle->localMatrix->m[3][0] = 0.5f;
    property.Update();
    texTickAnimations(0.1f);
    EXPECT_NEAR(Offset(m_doorL).u, 0.25f, 1e-6f);
    property.Term();
    EXPECT_EQ(texCountAnimations(m_doorL, nullptr), 0);
}

TEST_F(ObjModTest, ALegacyBlockScrollsFromZeroOnlyOnceStarted)
{
    m_shade->properties = dsSTRING("anim_uv_scroll\nu_speed\n0.5\nu_start\n0.3\n\n");
    dsREF_PTR<propOBJ_MODIFIER_DESC> desc = Desc("");
    TEST_MODIFIERS property;
    property.root = m_root;
    property.SetDesc(desc.Get());
    ASSERT_TRUE(property.CreateModifiers());
    ASSERT_EQ(desc->GetModifiers().size(), 1u);
    EXPECT_EQ(Entries(*desc), "shade:uv_scroll:0.5");
    texTickAnimations(1.0f);
    EXPECT_NEAR(Offset(m_shade).u, 0.0f, 1e-6f);
    ASSERT_TRUE(property.StartModifier(dsSTRID("shade")));
    texTickAnimations(0.5f);
    // 1.5 seconds since it was attached, from offset 0 (u_start is no
    // offset key).
    EXPECT_NEAR(Offset(m_shade).u, 0.75f, 1e-5f);
    // Stopped, it holds; started again it goes on from the clock.
    ASSERT_TRUE(property.StopModifier(dsSTRID("shade")));
    texTickAnimations(0.2f);
    EXPECT_NEAR(Offset(m_shade).u, 0.75f, 1e-5f);
    property.StartModifier(dsSTRID("shade"));
    texTickAnimations(0.2f);
    EXPECT_NEAR(Offset(m_shade).u, 0.95f, 1e-4f);   // 0.5 x 1.9: the time it stood counts
    property.Term();
}

}   // namespace
