// Entity creation: by class, template and name, shared and private
// descriptions, the network-managed path, refused starts, the script
// helpers and the managed creation record's wire form.
#include <gtest/gtest.h>

#include <string>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_create_data.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/colgeom/cdt_mesh.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_world_sync.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/phys/phys_body_set.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/support/cdt_scene_fixture.h"

namespace {

// A property whose class needs a private description per instance.
class CREATE_PRIVATE_DESC : public propDESC {
public:
    // Returning true makes a creation with instance parameters build its own description instead
    // of sharing the class's. The dummy template is the exception, as the sharing cases below
    // expect.
    bool NeedsPrivateDesc() const override { return true; }
};

// A property that terminates its owner while the owner initialises.
class QUITTER : public propBASE {
public:
    // Reports success although the owner has just been terminated, so the start is not refused
    // here. This gives the tests a start that ends by itself, apart from one that fails its Init.
    bool Init() override
    {
        GetOwner()->Terminate(0.0f);
        return true;
    }
};

// Fixture for the creation tests. Each test enters its templates in the library, derives its
// classes by section text and then creates entities in m_scene. The template library and the list
// of sent events are reached through static calls, so they outlive a test unless they are cleared.
class EntCreate : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        // The registrations are asserted because the tests depend on them: without the syncable
        // property, for example, the network-managed classes could not be described.
        ASSERT_TRUE(entRegisterCreation());
        ASSERT_TRUE(propRegisterSyncable());
        // Both masks are static, so each is one object that serves every test of the fixture and
        // outlives the call that registers it.
        static dsCLASS_MASK privateMask;
        static dsCLASS_MASK quitMask;
        RegisterKindClass<CREATE_PRIVATE_DESC, propBASE>("t_private", "prop_base", propGetBrand(), privateMask,
                                                         &propDESC::s_classMask);
        RegisterKindClass<propDESC, QUITTER>("t_quit", "prop_base", propGetBrand(), quitMask, &propDESC::s_classMask);
        // The network test checks exact counts and indexes into the sent list, so the list has to
        // start empty.
        mpWORLD_SYNC::ClearSent();
    }
    void TearDown() override
    {
        // The library entries refer to templates allocated from m_scene, so they are dropped
        // before the base fixture tears down its own state.
        lvlTEMPLATE_LIBRARY::Get().Clear();
        mpWORLD_SYNC::ClearSent();
        EntityTest::TearDown();
    }

    // A template of the scene, entered in the library with a class and
    // parameters.
    lvlTEMPLATE* Template(const char* name, const char* className = "", const std::string& params = "")
    {
        // The template is allocated in the scene and named first, then entered in the library
        // under the same name. An empty params string gives a null section, not an empty one.
        objTEMPLATE* object = m_scene->AllocTemplate();
        object->SetName(name);
        return lvlTEMPLATE_LIBRARY::Get().Add(name, className, params.empty() ? psSECTION() : Section(params), object);
    }

    // With an empty section string, params.section stays as constructed. That differs from a
    // section that exists but has no keys, which the sharing test makes with Create().
    entINST_PARAMS Params(const char* name, const std::string& section = "")
    {
        entINST_PARAMS params;
        params.name = dsSTRING(name);
        if (!section.empty())
            params.section = Section(section);
        return params;
    }

    // Gives the description that belongs to the class itself. Tests compare its address with an
    // entity's GetClassDesc() to tell a shared description from a private one. The result is null
    // if the description is not an entity.
    entity* ClassDesc(const char* cls) { return dynamic_cast<entity*>(Desc(cls)); }
};

TEST_F(EntCreate, TemplatesClassesAndNames)
{
    Template("crate_tpl");
    Template("barrel_tpl");
    Template("typed_tpl", "crate");
    Derive("crate", "entity", "nameTpl = \"crate_tpl\"");
    // Counted after the templates are made, so a later difference can only come from a creation.
    const int32_t instances = m_scene->GetInstanceCount();

    entINST_PARAMS a = Params("a");
    // The template name "-" refuses the creation, even though the class has a nameTpl it could
    // fall back on.
    EXPECT_EQ(entCreateEntity(m_scene, "crate", "-", &a, 0), nullptr);
    EXPECT_EQ(m_scene->GetInstanceCount(), instances);

    // A null template name falls back to the nameTpl key of the class.
    entENTITY* byClass = entCreateEntity(m_scene, "crate", nullptr, &a, 0);
    ASSERT_NE(byClass, nullptr);
    EXPECT_EQ(std::string(byClass->GetInstance()->GetTemplateName().CStr()), "crate_tpl");
    EXPECT_EQ(std::string(byClass->GetName().CStr()), "a");

    entINST_PARAMS b = Params("b");
    // A template named in the call wins over the class's nameTpl.
    entENTITY* explicitTpl = entCreateEntity(m_scene, "crate", "barrel_tpl", &b, 0);
    ASSERT_NE(explicitTpl, nullptr);
    EXPECT_EQ(std::string(explicitTpl->GetInstance()->GetTemplateName().CStr()), "barrel_tpl");

    // No class given: the template's.
    entINST_PARAMS c = Params("c");
    entENTITY* byTemplate = entCreateEntity(m_scene, "", "typed_tpl", &c, 0);
    ASSERT_NE(byTemplate, nullptr);
    EXPECT_EQ(std::string(byTemplate->GetCreatedClassName().CStr()), "crate");

    // Nothing to go by, an unknown template or class: nothing at all.
    const int32_t before = m_scene->GetInstanceCount();
    // The manager's objects are counted as well as the scene's instances, because a failed
    // creation must leave neither an entity nor an instance behind.
    const int32_t objects = iaMANAGER::Get().GetObjectCount();
    entINST_PARAMS d = Params("d");
    // crate_tpl was entered without a class name, so an empty class argument cannot be filled from
    // it as it was from typed_tpl above.
    EXPECT_EQ(entCreateEntity(m_scene, "", "crate_tpl", &d, 0), nullptr);
    EXPECT_EQ(entCreateEntity(m_scene, "crate", "no_such_tpl", &d, 0), nullptr);
    EXPECT_EQ(entCreateEntity(m_scene, "no_such_class", "crate_tpl", &d, 0), nullptr);
    EXPECT_EQ(entCreateEntity(m_scene, "entity", nullptr, &d, 0), nullptr);   // "entity" has no nameTpl
    EXPECT_EQ(m_scene->GetInstanceCount(), before);
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), objects);
}

// A started entity's instance has its level-of-detail record, which lists
// the parts the renderer pushes (the objects with geometry), and its
// geometry takes mode 2.
TEST_F(EntCreate, StartedInstancesListTheirPartsForTheRenderer)
{
    // The template gets a tree of two objects, a root without geometry and a child with three
    // positions, so the part list has one object to skip and one to take.
    lvlTEMPLATE* tpl = Template("box_tpl");
    m3dOBJECT* root = m3dOBJECT::Create();
    root->SetName("root");
    m3dOBJECT* mesh = m3dOBJECT::Create();
    mesh->SetName("mesh");
    mesh->CreateGeometry();
    mesh->ResizePositions(3);
    root->AddChild(mesh);
    tpl->object->AdoptRoot(root);
    Derive("box", "entity", "nameTpl = \"box_tpl\"");

    entINST_PARAMS params = Params("b1");
    entENTITY* entity = entCreateEntity(m_scene, "box", nullptr, &params, 0);
    ASSERT_NE(entity, nullptr);
    objINSTANCE* instance = entity->GetInstance();
    ASSERT_NE(instance, nullptr);
    // Only the mesh counts as a part. This is asserted because the next lines index part 0.
    ASSERT_EQ(instance->GetPartCount(), 1);
    EXPECT_STREQ(instance->GetPart(0)->GetName(), "mesh");
    EXPECT_EQ(instance->GetPart(0)->geom->modeByte, 2);
}

// The scene creates every instance hidden; the entity's start applies the
// instance's collision switches, which show an instance with collision
// parts (its property text or the class's "isIgnoreColl" keep it out).
TEST_F(EntCreate, StartingShowsAnInstanceWithCollision)
{
    // Each case varies one input of the decision: whether the template has collision parts, extra
    // keys of the class, or the property text of the template.
    struct CASE {
        const char* what;
        bool collisionParts;
        const char* classKeys;
        const char* propertyText;
        bool shown;
    };
    // clang-format off
    const CASE cases[] = {
        {"collision parts", true, "", "", true},
        {"no collision parts", false, "", "", false},
        {"cdt_no_collision", true, "", "cdt_no_collision\n", false},
        {"isIgnoreColl", true, "\nisIgnoreColl = 1", "", false},
    };
    // clang-format on
    int n = 0;
    // Every case needs a template and class of its own, since the inputs differ. The counter moves
    // on only in the second name, so the first case uses "shown_tpl0" with "shown0".
    for (const CASE& c : cases) {
        const std::string tplName = "shown_tpl" + std::to_string(n);
        const std::string cls = "shown" + std::to_string(n++);
        lvlTEMPLATE* tpl = Template(tplName.c_str());
        if (c.collisionParts)
            tpl->object->collisionMeshes.Push(new cdtMESH());
        tpl->object->propertyText = dsSTRING(c.propertyText);
        // classKeys brings its own leading newline, so it can follow the nameTpl line directly, or
        // be empty and add nothing.
        Derive(cls.c_str(), "entity", "nameTpl = \"" + tplName + "\"" + c.classKeys);
        entINST_PARAMS params = Params(c.what);
        entENTITY* entity = entCreateEntity(m_scene, cls.c_str(), nullptr, &params, 0);
        ASSERT_NE(entity, nullptr) << c.what;
        objINSTANCE* instance = entity->GetInstance();
        ASSERT_NE(instance, nullptr) << c.what;
        EXPECT_EQ(!instance->IsHidden(), c.shown) << c.what;
        // The collision groups are checked only for the shown instance; the hidden cases make no
        // claim about theirs.
        if (c.shown) {
            EXPECT_EQ(instance->GetGroups(), cdtGROUP_DEFAULT) << c.what;
        }
    }
}

// A description is shared while the instance adds nothing to it. Keys in the instance's section,
// or a property that needs private data, make the creation use a separate one.
TEST_F(EntCreate, InstanceSectionsShareOrUnshareTheDescription)
{
    Template("plain_tpl");
    // The dummy template has to be in the library too, because the last case names it explicitly.
    Template(objTEMPLATE_DUMMY_NAME);
    Derive("prop", "entity", "nameTpl = \"plain_tpl\"");
    Derive("special", "entity", "nameTpl = \"plain_tpl\"\nproperties {\n p {\n  type = \"t_private\"\n }\n}\n");

    // shared is the expected result of comparing the entity's description with the class's by
    // address.
    struct CASE {
        const char* what;
        const char* cls;
        const char* tpl;
        const char* section;   // "-": an empty section
        bool shared;
    };
    // clang-format off
    const CASE cases[] = {
        {"no section", "prop", nullptr, "", true},
        {"an empty section", "prop", nullptr, "-", true},
        {"keys of its own", "prop", nullptr, "dbgID = 7", false},
        {"properties that need their own data", "special", nullptr, "", false},
        {"the same on the dummy template", "special", objTEMPLATE_DUMMY_NAME, "", true},
    };
    // clang-format on
    int n = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The two ways of having no keys are told apart here: "" leaves the section null, while
        // "-" becomes a section that exists and is empty. Both must share the description.
        const bool empty = std::string(c.section) == "-";
        // Each instance gets a name of its own, "inst0", "inst1" and so on, because the entities
        // of earlier cases are not removed before the next one is made.
        entINST_PARAMS params = Params(("inst" + std::to_string(n++)).c_str(), empty ? "" : c.section);
        if (empty)
            params.section.Create();
        entENTITY* entity = entCreateEntity(m_scene, c.cls, c.tpl, &params, 0);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->GetClassDesc() == ClassDesc(c.cls), c.shared);
    }
    entINST_PARAMS own = Params("own", "dbgID = 7");
    entENTITY* entity = entCreateEntity(m_scene, "prop", nullptr, &own, 0);
    ASSERT_NE(entity, nullptr);
    // The instance's key reaches only the private description. The class still reports -1, its
    // value when no dbgID is given, so later instances are not affected.
    EXPECT_EQ(entity->GetDesc()->GetDbgId(), 7);
    EXPECT_EQ(ClassDesc("prop")->GetDbgId(), -1);
    // Without instance parameters the description is always shared.
    entENTITY* bare = entCreateEntity(m_scene, "special", nullptr, nullptr, 0);
    // The same class got a private description in the table above, where it was created with
    // parameters. Passing null for them is what makes the difference.
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetClassDesc(), ClassDesc("special"));
}

TEST_F(EntCreate, InstanceKeysWinOverTemplateKeysAndMergeOnce)
{
    // dbgID is given by both the template and the instance, scaleEffect by the template alone. The
    // result must be 9 from the instance and 2 from the template, which shows a merge by key and
    // not a choice of one section.
    lvlTEMPLATE* tpl = Template("lamp_tpl", "", "dbgID = 3\nscaleEffect = 2\n");
    Derive("lamp", "entity", "nameTpl = \"lamp_tpl\"");
    entINST_PARAMS params = Params("lamp_1", "dbgID = 9");
    entENTITY* first = entCreateEntity(m_scene, "lamp", nullptr, &params, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetDesc()->GetDbgId(), 9);
    EXPECT_FLOAT_EQ(first->GetDesc()->GetScaleEffect(), 2.0f);
    // The creation writes to the caller's parameters: the template's keys are merged into them and
    // this flag records it.
    EXPECT_TRUE(params.merged);

    // A second creation with the same parameters merges nothing again.
    tpl->params = Section("dbgID = 3\nscaleEffect = 2\nextra = 1\n");
    // Only the name changes. The merged flag is still set from the first creation, so the key
    // "extra", just added to the template, must not appear in the section.
    params.name = dsSTRING("lamp_2");
    ASSERT_NE(entCreateEntity(m_scene, "lamp", nullptr, &params, 0), nullptr);
    EXPECT_FALSE(params.section.HasKey("extra"));
}

TEST_F(EntCreate, CreateEntityNamesPlacesAndRefuses)
{
    Template("box_tpl");
    Derive("box", "entity", "nameTpl = \"box_tpl\"");
    // This instance exists only to be named as the track. Its matrix gives the position that the
    // first created entity must take over.
    objINSTANCE* track = NewInstance("track");
    m3dMATR at;
    at.SetIdentity();
    at.SetTranslation(1.0f, 2.0f, 3.0f);
    track->SetMatrix(at, 0);

    // The program's first two unnamed creations.
    entENTITY* first = entScriptCreateEntity(dsSTRING("box"), dsSTRING("track"), dsSTRING(), dsSTRING(), false);
    entENTITY* second = entScriptCreateEntity(dsSTRING("box"), dsSTRING(), dsSTRING(), dsSTRING(), false);
    ASSERT_TRUE(first && second);
    // The number comes from a running count of unnamed creations, so these two names hold only
    // while nothing earlier in the same run creates an unnamed entity through this function. Such
    // a call added to an earlier test would shift them.
    EXPECT_EQ(std::string(first->GetName().CStr()), "_created_entity_1");
    EXPECT_EQ(std::string(second->GetName().CStr()), "_created_entity_2");
    m3dV position;
    // The first entity was created on the track at (1, 2, 3), so its instance must stand there as
    // well.
    first->GetInstance()->GetPos(position);
    EXPECT_FLOAT_EQ(position.x, 1.0f);
    EXPECT_FLOAT_EQ(position.z, 3.0f);

    // A long name is cut to 127 characters.
    const std::string longName(200, 'n');
    entENTITY* named =
        entScriptCreateEntity(dsSTRING("box"), dsSTRING(), dsSTRING(longName.c_str()), dsSTRING(), false);
    ASSERT_NE(named, nullptr);
    // The name had 200 characters. The creation succeeds with the shortened name and is not
    // refused for its length.
    EXPECT_EQ(named->GetName().Length(), 127);

    // An unknown class: null and nothing else.
    const int32_t instances = m_scene->GetInstanceCount();
    EXPECT_EQ(entScriptCreateEntity(dsSTRING("nope"), dsSTRING(), dsSTRING(), dsSTRING(), false), nullptr);
    EXPECT_EQ(m_scene->GetInstanceCount(), instances);
    // Outside the synchronised state the creation is purely local, so none of the calls above may
    // have sent an event.
    EXPECT_EQ(mpWORLD_SYNC::GetSent().Count(), 0);
}

// The world state and the class's MPIsManaged flag together decide whether a creation happens here
// or is sent away as an event. The test keeps the class and changes the state, then keeps the
// state and changes the class.
TEST_F(EntCreate, NetworkManagedClassesGoToTheHostInASynchronisedWorld)
{
    Template("drone_tpl");
    Derive("drone", "entity",
           "nameTpl = \"drone_tpl\"\nproperties {\n sync {\n  type = \"prop_syncable_entity\"\n  MPIsManaged = true\n "
           "}\n}\n");
    // Has the same syncable property but without MPIsManaged, so it shows that the flag decides
    // and not the presence of the property.
    Derive("local_drone", "entity",
           "nameTpl = \"drone_tpl\"\nproperties {\n sync {\n  type = \"prop_syncable_entity\"\n }\n}\n");
    const int32_t instances = m_scene->GetInstanceCount();

    apSetState(APP_SYNC_WORLD);
    // Null here does not mean a failure. No instance is made, and the request appears in the sent
    // list instead.
    EXPECT_EQ(entScriptCreateEntity(dsSTRING("drone"), dsSTRING("pad"), dsSTRING("d1"), dsSTRING(), false), nullptr);
    EXPECT_EQ(m_scene->GetInstanceCount(), instances);
    ASSERT_EQ(mpWORLD_SYNC::GetSent().Count(), 1);
    const mpSENT_EVENT& sent = mpWORLD_SYNC::GetSent()[0];
    EXPECT_EQ(sent.name, dsSTRID("evtCreateEntity"));
    EXPECT_EQ(std::string(sent.params.Find(dsSTRID("nameClass"))->AsString().CStr()), "drone");
    EXPECT_EQ(std::string(sent.params.Find(dsSTRID("nameTrk"))->AsString().CStr()), "pad");
    EXPECT_EQ(std::string(sent.params.Find(dsSTRID("nameEnt"))->AsString().CStr()), "d1");
    // The template name was empty in the call, yet its parameter is still part of the event.
    EXPECT_NE(sent.params.Find(dsSTRID("nameTpl")), nullptr);

    // A class that is not network-managed is created here.
    EXPECT_NE(entScriptCreateEntity(dsSTRING("local_drone"), dsSTRING(), dsSTRING("l1"), dsSTRING(), false), nullptr);

    // The managed form sends the creation record instead.
    entINST_PARAMS params = Params("d2");
    // Three different coordinates are used, so the check of position.y against 5 would notice
    // swapped axes.
    params.matrix.SetTranslation(4.0f, 5.0f, 6.0f);
    dsVECTOR_PARAM_LIST list;
    list.AddInt(dsSTRID("ammo"), 12);
    EXPECT_EQ(entCreateManaged("drone", &params, 0, list), nullptr);
    ASSERT_EQ(mpWORLD_SYNC::GetSent().Count(), 2);
    const mpSENT_EVENT& managed = mpWORLD_SYNC::GetSent()[1];
    EXPECT_EQ(managed.name, dsSTRID("evtEntCreate"));
    const dsDATA* data = managed.params.Find(dsSTRID("data"));
    // The type is compared before the data is cast, because the static_cast on the next line
    // checks nothing itself.
    ASSERT_TRUE(data && data->GetType() == &entGetCreateDataType());
    const auto* record = static_cast<const MANAGED_ENTITY_CREATE_DATA*>(data->GetConstData());
    EXPECT_EQ(std::string(record->className.CStr()), "drone");
    EXPECT_EQ(std::string(record->name.CStr()), "d2");
    EXPECT_FLOAT_EQ(record->position.y, 5.0f);

    // While the host's state is applied the machine creates them itself.
    apSetState(APP_APPLYING_HOST_STATE);
    // The same class that was sent away above is now created locally, and the count stays at 2
    // because no further event goes out.
    EXPECT_NE(entScriptCreateEntity(dsSTRING("drone"), dsSTRING(), dsSTRING("d3"), dsSTRING(), false), nullptr);
    EXPECT_EQ(mpWORLD_SYNC::GetSent().Count(), 2);
}

// Two ways for a start to end in nothing. The refused one is cleaned up before the call returns,
// while the one that terminates itself needs the manager's frames. The creation returns null in
// both.
TEST_F(EntCreate, RefusedAndSelfEndingStartsLeaveNothing)
{
    Template("gadget_tpl");
    Derive("broken", "entity",
           "nameTpl = \"gadget_tpl\"\nproperties {\n c {\n  type = \"t_count\"\n  initOk = false\n }\n}\n");
    Derive("quitter", "entity", "nameTpl = \"gadget_tpl\"\nproperties {\n q {\n  type = \"t_quit\"\n }\n}\n");
    const int32_t instances = m_scene->GetInstanceCount();
    const int32_t objects = iaMANAGER::Get().GetObjectCount();

    // Refused by the manager: deleted at once, with its instance.
    entINST_PARAMS a = Params("broken_1");
    EXPECT_EQ(entCreateEntity(m_scene, "broken", nullptr, &a, 0), nullptr);
    // Checked without running a frame, since a refused entity must be gone by the time the call
    // returns.
    EXPECT_EQ(m_scene->GetInstanceCount(), instances);
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), objects);

    // Terminated by its own start: the manager removes and purges it.
    entINST_PARAMS b = Params("quitter_1");
    EXPECT_EQ(entCreateEntity(m_scene, "quitter", nullptr, &b, 0), nullptr);
    // The frames must run before the checks below, because the terminated entity is removed by the
    // manager and not by the creation call.
    RunFrame();
    RunFrame();
    EXPECT_EQ(m_scene->FindInstance("quitter_1"), nullptr);
    EXPECT_EQ(iaMANAGER::Get().GetObjectCount(), objects);
}

TEST_F(EntCreate, TermAreaEndsWhatOnlyLooseBodiesHold)
{
    // The area's instances come from the scene's instance grid.
    ASSERT_TRUE(phystest::BuildGrid(*m_scene));
    // With bounds of 1 on each side of the centre, a cube at x covers x - 1 to x + 1. The
    // positions chosen below decide from this which cubes touch the area.
    lvlTEMPLATE* cube = Template("cube_tpl");
    cube->object->bounds.min = {-1.0f, -1.0f, -1.0f};
    cube->object->bounds.max = {1.0f, 1.0f, 1.0f};
    Derive("cube", "entity", "nameTpl = \"cube_tpl\"");
    // Makes a cube at the given x. The template has no collision parts, so starting the entity
    // leaves its instance hidden and it is shown here. EXPECT_NE does not stop the test, so a null
    // entity has to be skipped before Show().
    const auto make = [&](const char* name, float x) {
        entINST_PARAMS params = Params(name);
        params.matrix.SetTranslation(x, 0.0f, 0.0f);
        entENTITY* entity = entCreateEntity(m_scene, "cube", nullptr, &params, 0);
        EXPECT_NE(entity, nullptr) << name;
        if (entity)
            entity->GetInstance()->Show();
        return entity;
    };
    // Each body as {flags, inverse mass}.
    struct BODY {
        uint32_t flags;
        float inverseMass;
    };
    // Builds a body set, attaches it to the entity's instance and returns it, so the test can
    // count the bodies afterwards.
    const auto bodies = [](entENTITY* entity, std::initializer_list<BODY> list) {
        physBODY_SET* set = new physBODY_SET();
        for (const BODY& wanted : list) {
            auto* body = new physBODY(entity->GetInstance());
            // The wanted flags are added to those the constructor set. Overwriting them would lose
            // physBODY_CONSTRUCTED, which is expected in the check further down.
            body->SetFlags(body->GetFlags() | wanted.flags);
            body->GetMirror()->SetInverseMass(wanted.inverseMass);
            set->Add(body);
        }
        physAttachBodySet(entity->GetInstance(), set);
        return set;
    };
    // The area covers x from -1 to 1. loose (-0.5 to 1.5), fixed (-1.5 to 0.5) and light (0 to 2)
    // overlap it, while far (49 to 51) does not.
    entENTITY* area = make("area", 0.0f);
    entENTITY* loose = make("loose", 0.5f);
    entENTITY* fixed = make("fixed", -0.5f);
    entENTITY* light = make("light", 1.0f);
    entENTITY* far = make("far", 50.0f);
    ASSERT_TRUE(area && loose && fixed && light && far);
    physBODY_SET* looseBodies = bodies(loose, {{0, 0.1f}, {0, 0.5f}});
    // The fixed body sits between two loose ones, so both neighbours have to be removed without
    // skipping or losing the one in the middle.
    physBODY_SET* fixedBodies = bodies(fixed, {{0, 1.0f}, {physBODY_FIXED, 1.0f}, {0, 0.3f}});
    bodies(light, {{0, 0.0f}});
    physBODY_SET* farBodies = bodies(far, {{0, 1.0f}});
    // The cubes were created and shown after the grid was built, so it is refreshed before the
    // area is looked up in it.
    m_scene->RefreshInstanceGrid();

    // An actor name that matches nothing also returns true, so the result does not tell whether
    // anything was ended.
    EXPECT_TRUE(entTermArea("no_such_actor", ""));
    EXPECT_TRUE(entTermArea("area", ""));
    // Loose bodies go; an entity that only had loose bodies ends.
    EXPECT_EQ(looseBodies->Count(), 0);
    // The body sets are read before any frame runs, because the frames below remove the ended
    // entity together with its instance. The count is asserted since body 0 is used next.
    ASSERT_EQ(fixedBodies->Count(), 1);
    EXPECT_EQ(fixedBodies->At(0)->GetFlags(), physBODY_CONSTRUCTED | physBODY_FIXED);
    EXPECT_EQ(farBodies->Count(), 1);
    RunFrame();
    RunFrame();
    EXPECT_EQ(m_scene->FindInstance("loose"), nullptr);
    EXPECT_NE(m_scene->FindInstance("fixed"), nullptr);
    EXPECT_NE(m_scene->FindInstance("light"), nullptr);   // a body of no inverse mass protects it
    EXPECT_NE(m_scene->FindInstance("far"), nullptr);
}

TEST_F(EntCreate, PathNameAndHasSubstring)
{
    // The path is everything up to and including the last "|", so "a|b|c" gives "a|b|". A text
    // without a "|" comes back whole, so "abc" stays "abc".
    struct PATH {
        const char* text;
        const char* path;
    };
    // clang-format off
    const PATH paths[] = {
        {"a|b|c", "a|b|"},
        {"abc", "abc"},
        {"ab|", "ab|"},
        {"", ""},
        {"|x", "|"},
    };
    // clang-format on
    for (const PATH& p : paths)
        EXPECT_EQ(std::string(entPathName(p.text).CStr()), p.path) << p.text;
    // An empty search text is found in every case here, even in an empty string.
    EXPECT_TRUE(entHasSubstring("barrel_big", ""));
    EXPECT_TRUE(entHasSubstring("", ""));
    EXPECT_TRUE(entHasSubstring("barrel_big", "el_b"));
    // The search is case-sensitive: "big" occurs in the name but "Big" does not.
    EXPECT_FALSE(entHasSubstring("barrel_big", "Big"));
    EXPECT_FALSE(entHasSubstring("", "a"));
}

// --- the creation record -------------------------------------------------------------------

MANAGED_ENTITY_CREATE_DATA SampleRecord()
{
    // The payload stays empty; tests that need one add it. The four orientation values have
    // squares of 0.25 each, which add up to 1, a unit quaternion.
    MANAGED_ENTITY_CREATE_DATA record;
    record.className = dsSTRING("drone");
    record.name = dsSTRING("drone_7");
    record.position = {1.5f, -2.0f, 300.25f};
    record.orientation = {0.5f, 0.5f, -0.5f, 0.5f};
    return record;
}

// Floats are compared exactly, since the record should come back with the values it was sent with.
// The payload is not compared, so callers check it themselves.
void ExpectSame(const MANAGED_ENTITY_CREATE_DATA& a, const MANAGED_ENTITY_CREATE_DATA& b)
{
    EXPECT_EQ(std::string(a.className.CStr()), b.className.CStr());
    EXPECT_EQ(std::string(a.name.CStr()), b.name.CStr());
    EXPECT_EQ(a.position.x, b.position.x);
    EXPECT_EQ(a.position.y, b.position.y);
    EXPECT_EQ(a.position.z, b.position.z);
    EXPECT_EQ(a.orientation.w, b.orientation.w);
    EXPECT_EQ(a.orientation.z, b.orientation.z);
}

TEST(EntCreateData, RoundTripsInBothByteOrders)
{
    // Writer and reader are given the same swap setting in each pass, because a record can only be
    // read back in the byte order it was written in.
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "byte-swapped" : "native");
        MANAGED_ENTITY_CREATE_DATA inner = SampleRecord();
        inner.name = dsSTRING("inner");
        MANAGED_ENTITY_CREATE_DATA record = SampleRecord();
        // Reset first gives the payload the record's own type, so there is an object of that type
        // to assign the inner record to. The inner name differs from the outer one, so mixing up
        // the two levels would show.
        record.payload.Reset(&entGetCreateDataType());
        *static_cast<MANAGED_ENTITY_CREATE_DATA*>(record.payload.GetData()) = inner;

        ds::BIT_STREAM stream;
        stream.ResetForWrite(512);
        stream.SetByteSwap(swap);
        record.Write(stream);
        ds::BIT_STREAM reader;
        reader.SetReadBuffer(stream.GetData(), stream.GetByteSize());
        reader.SetByteSwap(swap);
        MANAGED_ENTITY_CREATE_DATA back;
        back.payload = dsMakeIntData(3);   // replaced by what was sent
        ASSERT_TRUE(back.Read(reader));
        ExpectSame(back, record);
        ASSERT_EQ(back.payload.GetType(), &entGetCreateDataType());
        const auto* innerBack = static_cast<const MANAGED_ENTITY_CREATE_DATA*>(back.payload.GetConstData());
        ExpectSame(*innerBack, inner);
        // The inner record had no payload of its own, so the nesting must end here.
        EXPECT_TRUE(innerBack->payload.IsEmpty());
    }
}

TEST(EntCreateData, PeerInputIsChecked)
{
    // An empty payload goes out as -1 and comes back empty.
    MANAGED_ENTITY_CREATE_DATA record = SampleRecord();
    ds::BIT_STREAM stream;
    stream.ResetForWrite(512);
    record.Write(stream);
    // The length of a complete record in bits. The cases cut it back from the end, where the last
    // 32 bits are the payload's type index.
    const uint32_t fullBits = stream.GetBitPos();

    // Keeping fullBits - 32 leaves just the fixed fields, so another type index can be put behind
    // them. Cutting 60 bits removes that index and the last 28 bits of the orientation.
    struct CASE {
        const char* what;
        uint32_t bits;       // of the written record kept
        int32_t typeIndex;   // written after the fixed fields; 0: none added
        bool ok;
    };
    // clang-format off
    const CASE cases[] = {
        {"the whole record", fullBits, 0, true},
        {"cut in the type index", fullBits - 8, 0, false},
        {"cut in the orientation", fullBits - 60, 0, false},
        {"an unregistered payload type", fullBits - 32, 250, false},
        {"a negative payload type other than -1", fullBits - 32, -7, false},
    };
    // clang-format on
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        ds::BIT_STREAM copy;
        copy.ResetForWrite(512);
        ds::BIT_STREAM source;
        source.SetReadBuffer(stream.GetData(), stream.GetByteSize());
        // Room for 64 * 8 = 512 bits, so the sample record must not grow beyond that.
        uint8_t bits[64] = {};
        ASSERT_TRUE(source.ReadBits(bits, c.bits));
        copy.WriteBits(bits, c.bits);
        if (c.typeIndex != 0)
            copy.Write(static_cast<uint32_t>(c.typeIndex), 32);
        ds::BIT_STREAM reader;
        // Rounding up to whole bytes adds at most 7 bits. The shortest cut takes away 8, so a cut
        // record stays at least one bit too short and cannot be completed by the padding.
        reader.SetReadBuffer(copy.GetData(), (copy.GetBitPos() + 7) / 8);
        MANAGED_ENTITY_CREATE_DATA back;
        // Starts with a payload that is not empty, so the check below proves that the read cleared
        // it.
        back.payload = dsMakeIntData(3);
        EXPECT_EQ(back.Read(reader), c.ok);
        if (c.ok) {
            EXPECT_TRUE(back.payload.IsEmpty());
        }
    }
}

TEST(EntCreateData, NestingFromAPeerIsBounded)
{
    // Records nested deeper than a creation ever sends are refused.
    MANAGED_ENTITY_CREATE_DATA record = SampleRecord();
    // Each pass wraps the record so far as the payload of a new one. Ten passes around the plain
    // sample give eleven records, one inside the other.
    for (int depth = 0; depth < 10; ++depth) {
        MANAGED_ENTITY_CREATE_DATA outer = SampleRecord();
        outer.payload.Reset(&entGetCreateDataType());
        *static_cast<MANAGED_ENTITY_CREATE_DATA*>(outer.payload.GetData()) = record;
        record = outer;
    }
    ds::BIT_STREAM stream;
    // The stream is larger than in the other tests because it has to take all the nested records.
    stream.ResetForWrite(4096);
    record.Write(stream);
    ds::BIT_STREAM reader;
    reader.SetReadBuffer(stream.GetData(), stream.GetByteSize());
    MANAGED_ENTITY_CREATE_DATA back;
    EXPECT_FALSE(back.Read(reader));
    // The flag of the refused nesting does not reach the next read.
    ds::BIT_STREAM plain;
    // The plain record is read into the same object that has just refused the nested one, so
    // anything left over from the failed read would show here.
    plain.ResetForWrite(512);
    SampleRecord().Write(plain);
    ds::BIT_STREAM plainReader;
    plainReader.SetReadBuffer(plain.GetData(), plain.GetByteSize());
    EXPECT_TRUE(back.Read(plainReader));
}

}   // namespace
