// The physical container's category and rank, and the camera filters that
// let the camera pass through, or hide, light gravity objects that float.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_prop.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/cover/ho_interaction.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/phys/phys_globals.h"
#include "engine/physactor/phys_cont.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_text_reader.h"
#include "game/gravity/dro_camera_filter.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/dro_prop_float.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"
#include "tests/support/memory_files.h"
#include "tests/support/source_path.h"

namespace {

psSECTION Parse(const std::string& text)
{
    psPARSER parser;
    psSECTION section;
    parser.Parse(text.data(), text.data() + text.size(), section);
    return section;
}

// Runs the category registry on a category file served from memory: the test data is read from
// disk and stored under the name that the registry asks for.
class physContCategory : public ::testing::Test {
protected:
    void SetUp() override
    {
        psLoaderCreate();
        // The loader gets its files from m_files, so this has to be set before the classes are
        // parsed below.
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
        m_files.ignoreFolders = true;
        std::ifstream in(tvxtest::SourcePath("tests/data/gravity") / "dro_phys_cat.cls");
        std::stringstream text;
        text << in.rdbuf();
        m_files.files[droPHYS_CATEGORY_FILE] = text.str();
        ASSERT_TRUE(droRegisterPhysicsCategories());
        BRAND_FACTORY* brand = propGetPhysCategoryBrand();
        ASSERT_NE(brand, nullptr);
        // The listed classes are registered first and parsed second, and only then can a
        // description find its category by name.
        brand->RegisterListedClasses();
        brand->ParseAll();
    }
    void TearDown() override
    {
        BRAND_LIST::Destroy();
        // The loader lets go of m_files before it is destroyed, and the brands, which were parsed
        // through it, go before both.
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psLoaderDestroy();
    }

    tvxtest::MEMORY_FILES m_files;
};

TEST_F(physContCategory, TheClassNamesItsCategoryByKeyOrSubSection)
{
    struct CASE {
        const char* text;
        int32_t rank;   // -1: no category
    };
    // A name that is given but unknown leads to no category at all, while a missing name leads to
    // the registry's default. Both the plain and the default category have the rank physRANK_NONE,
    // which is not the same as having no category.
    const CASE cases[] = {
        {"physCategory = \"heavy\"", physRANK_HEAVY}, {"physCategory { type = \"heavy\" }", physRANK_HEAVY},
        {"physCategory = \"plain\"", physRANK_NONE},                         // "defaultObj"
        {"physCategory = \"no_such_category\"", -1},  {"", physRANK_NONE},   // no name: the registry's "default"
    };
    for (const CASE& c : cases) {
        physCONT_DESC desc;
        desc.ReadParams(Parse(c.text), "test");
        // A negative rank stands for a null category, so the loop moves on before the pointer is
        // read.
        if (c.rank < 0) {
            EXPECT_EQ(desc.GetCategory(), nullptr) << c.text;
            continue;
        }
        ASSERT_NE(desc.GetCategory(), nullptr) << c.text;
        EXPECT_EQ(physCategoryTypeRank(desc.GetCategory()->typeName), c.rank) << c.text;
    }
}

// Supplies a physics world and entities with a chosen weight category and gravity, which the
// filters are then asked about one at a time.
class droCameraFilter : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        m_physics.InitKit();
        m_physics.CreateWorld(nullptr);
        gravity_test::RegisterGravityProperty();
    }
    void TearDown() override
    {
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
        EntityTest::TearDown();
    }

    // A gravity entity whose one body has the magnitude, its class's
    // category of the type (none for null).
    entENTITY* Place(const char* type, float magnitude)
    {
        // The counter gives each entity its own name, as the table tests place several in one
        // test.
        entENTITY* entity = StartEntity("entity", ("camera_" + std::to_string(m_count++)).c_str());
        EXPECT_NE(entity, nullptr);
        if (!entity)
            return nullptr;
        // The hide filter's tests put another group in place of this one, since that filter
        // refuses the default group.
        entity->GetInstance()->SetGroups(cdtGROUP_DEFAULT);
        propGRAVITY* gravity = gravity_test::AddGravity(entity, {magnitude});
        EXPECT_NE(gravity, nullptr);
        auto* desc = gravity ? dynamic_cast<physCONT_DESC*>(gravity->GetDesc()) : nullptr;
        EXPECT_NE(desc, nullptr);
        if (!desc)
            return entity;
        propPHYS_CATEGORY* category = nullptr;
        if (type) {
            category = new propPHYS_CATEGORY();
            category->typeName = dsSTRID(type);
        }
        // Set even when null, so that a category the description may already have does not remain
        // in the rows without a type.
        desc->SetCategory(category);
        return entity;
    }

    droPHYS_SYSTEM m_physics;
    int m_count = 0;
};

TEST_F(droCameraFilter, PassesThroughLightObjectsThatFloat)
{
    struct CASE {
        const char* type;
        float magnitude;
        bool gravityObject;
        bool accepted;
    };
    // Refused means that the camera passes through. That takes three things at once: a light or
    // superlight category, gravity of 0 and the gravity object flag. The third row breaks the
    // second condition, the last row breaks the third, and an object without a category blocks the
    // camera as well.
    const CASE cases[] = {
        {"lightObj", 0.0f, true, false},  {"superlightObj", 0.0f, true, false}, {"lightObj", 9.8f, true, true},
        {"averageObj", 0.0f, true, true}, {"heavyObj", 0.0f, true, true},       {nullptr, 0.0f, true, true},
        {"lightObj", 0.0f, false, true},
    };
    droCAMERA_FILTER filter;
    for (const CASE& c : cases) {
        entENTITY* entity = Place(c.type, c.magnitude);
        ASSERT_NE(entity, nullptr);
        if (!c.gravityObject)
            entity->ClearEntityFlags(entFLAG_GRAVITY_OBJECT);
        EXPECT_EQ(filter.AcceptInstance(entity->GetInstance()), c.accepted)
            << (c.type ? c.type : "none") << " " << c.magnitude << " " << c.gravityObject;
    }
}

TEST_F(droCameraFilter, RefusesTheIgnoredEntityAndMarkedObjects)
{
    // A heavy object under gravity is accepted by itself, so the refusal below can only come from
    // its being the ignored entity.
    entENTITY* entity = Place("heavyObj", 9.8f);
    ASSERT_NE(entity, nullptr);
    droCAMERA_FILTER filter;
    EXPECT_TRUE(filter.AcceptInstance(entity->GetInstance()));
    filter.SetIgnoredEntity(entity);
    EXPECT_FALSE(filter.AcceptInstance(entity->GetInstance()));
    // Each query starts without it.
    filter.Notify();
    EXPECT_EQ(filter.GetIgnoredEntity(), nullptr);
    EXPECT_TRUE(filter.AcceptInstance(entity->GetInstance()));

    m3dOBJECT object;
    // The same value as the type mask that IsRegisteredByName expects of both filters. The object
    // is accepted with it, so the later refusal comes from the skip flag alone.
    object.flags64[0] = 0x4000000;
    EXPECT_TRUE(filter.AcceptObject(&object));
    object.flags |= droCAMERA_SKIP_OBJECT;
    EXPECT_FALSE(filter.AcceptObject(&object));
}

// A cover the camera user's body holds, owned by an entity.
class HELD_COVER final : public hoINTERACTION {
public:
    // Each answer comes from a public field, so a test can change the state of the cover between
    // two queries.
    bool IsValid() const override { return valid; }
    bool IsFinished() const override { return finished; }
    entENTITY* GetOwner() const override { return owner; }
    bool valid = true;
    bool finished = false;
    entENTITY* owner = nullptr;
};

// The body's answer to "bfsm__get_ho_info": the cover it holds, if any.
struct COVER_ANSWER {
    std::shared_ptr<HELD_COVER> cover;
    bool holds = true;
    // Subscribed as a plain function, with the COVER_ANSWER itself passed as self. When the body
    // holds nothing the data is left as it arrived, so the asker sees no cover.
    static void Answer(void* self, void* data)
    {
        auto* answer = static_cast<COVER_ANSWER*>(self);
        if (answer->holds)
            static_cast<hoBODY_COVER_INFO*>(data)->current = answer->cover;
    }
};

TEST_F(droCameraFilter, ItIgnoresTheMarkedFloatingObjectWhoseCoverTheCameraUsersBodyHolds)
{
    // The classes of the properties built by hand below, the body state machine and the floating
    // one, are registered first.
    ASSERT_TRUE(propRegisterSyncable());
    ASSERT_TRUE(propRegisterFsm());
    ASSERT_TRUE(bsmRegisterPropertyClasses());
    ASSERT_TRUE(droRegisterFloatProperty());
    // The camera user with its body state machine.
    entENTITY* user = StartEntity("entity", "camera_user");
    ASSERT_NE(user, nullptr);
    auto* body = new propFSM();
    body->SetDesc(new propBODY_FSM_DESC());
    user->GetContainer()->AppendPlain(body);
    body->Attach(user, propCREATE_CONTEXT());
    COVER_ANSWER answer;
    answer.cover = std::make_shared<HELD_COVER>();
    // The subscription holds the address of a local variable, so it has to be removed before the
    // test returns; the last line does that.
    body->Subscribe(bsmGetBfsmGetHoInfoEventId(), &COVER_ANSWER::Answer, &answer);
    // The floating object the cover is on.
    entENTITY* floating = Place("heavyObj", 9.8f);
    ASSERT_NE(floating, nullptr);
    auto* floatDesc = new propHO_FLOAT_BASE_DESC();
    auto* property = new propHO_FLOAT_BASE();
    property->SetDesc(floatDesc);
    property->Attach(floating, propCREATE_CONTEXT{});
    floating->GetContainer()->AppendPlain(property);
    answer.cover->owner = floating;

    droCAMERA_FILTER filter;
    // The filter starts from this instance: Notify goes from the camera user to its body, asks the
    // body for its cover, and takes the owner of that cover as the ignored entity.
    filter.ignoredInstance = user->GetInstance();
    struct CASE {
        bool holds, valid, finished, marked;
        bool ignored;
    };
    // The first row meets all four conditions, and each later row breaks exactly one of them, so
    // each condition is shown to be needed.
    const CASE cases[] = {
        {true, true, false, true, true},     // held, in use, marked
        {true, true, false, false, false},   // not marked
        {true, false, false, true, false},   // not valid
        {true, true, true, true, false},     // finished
        {false, true, false, true, false},   // the body holds no cover
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.holds << c.valid << c.finished << c.marked);
        answer.holds = c.holds;
        answer.cover->valid = c.valid;
        answer.cover->finished = c.finished;
        // The property shares this description, so the mark takes effect without attaching it
        // again.
        floatDesc->isIgnoreUserCameraCdt = c.marked;
        filter.Notify();
        // Notify works the entity out anew each time, so the one found in the first row does not
        // carry over into the second.
        EXPECT_EQ(filter.GetIgnoredEntity(), c.ignored ? floating : nullptr);
        EXPECT_EQ(filter.AcceptInstance(floating->GetInstance()), !c.ignored);
    }
    // A camera without an owner, or an owner without a body, ignores nothing.
    floatDesc->isIgnoreUserCameraCdt = true;
    answer.holds = true;
    answer.cover->valid = true;
    answer.cover->finished = false;
    // The cover is again held, valid and marked, so only the missing camera user can explain the
    // empty result.
    filter.ignoredInstance = nullptr;
    filter.Notify();
    EXPECT_EQ(filter.GetIgnoredEntity(), nullptr);
    // The floating object has no body state machine, so there is no one to ask about a cover.
    filter.ignoredInstance = floating->GetInstance();
    filter.Notify();
    EXPECT_EQ(filter.GetIgnoredEntity(), nullptr);
    // Ends the subscription while answer is still alive.
    body->Unsubscribe(&answer);
}

TEST_F(droCameraFilter, HidesOnlyLightObjectsThatFloat)
{
    struct CASE {
        const char* type;
        float magnitude;   // negative: the body's gravity was never set
        bool accepted;
    };
    // Here accepted means hidden, so the rows mirror those of the pass-through test. Gravity that
    // was never set does not count as 0: the light object with -1 stays visible.
    const CASE cases[] = {
        {"lightObj", 0.0f, true},    {"superlightObj", 0.0f, true}, {"lightObj", 9.8f, false},
        {"averageObj", 0.0f, false}, {"heavyObj", 0.0f, false},     {nullptr, 0.0f, false},
        {"lightObj", -1.0f, false},
    };
    droCAMERA_HIDE_FILTER filter;
    for (const CASE& c : cases) {
        entENTITY* entity = Place(c.type, c.magnitude);
        ASSERT_NE(entity, nullptr);
        // Place leaves the default group, which this filter's base test refuses. Without the
        // change each row would be refused before its weight was looked at.
        entity->GetInstance()->SetGroups(cdtGROUP_PHYS_REGULAR);
        EXPECT_EQ(filter.AcceptInstance(entity->GetInstance()), c.accepted)
            << (c.type ? c.type : "none") << " " << c.magnitude;
    }
}

TEST_F(droCameraFilter, HidesWhatTheStateByteMarksUnlessTheBaseTestRefusesIt)
{
    droCAMERA_HIDE_FILTER filter;
    entENTITY* plain = StartEntity("entity", "camera_plain");
    ASSERT_NE(plain, nullptr);
    objINSTANCE* instance = plain->GetInstance();
    instance->SetGroups(cdtGROUP_PHYS_REGULAR);
    // Without a gravity property only the state bit lets it through.
    EXPECT_FALSE(filter.AcceptInstance(instance));
    // The bit is added to the present state, so the other state bits keep their values and the
    // change in the answer comes from this bit alone.
    instance->SetVisState(instance->GetVisState() | droCAMERA_HIDE_STATE_BIT);
    EXPECT_TRUE(filter.AcceptInstance(instance));
    // The base test still decides first: a group outside the mask, a
    // disabled instance.
    instance->SetGroups(cdtGROUP_DEFAULT);
    // The state bit is still set here, so the refusal shows that the group test comes before it.
    EXPECT_FALSE(filter.AcceptInstance(instance));
    // The accepted group is put back, so that the disabled flag is the only reason left for the
    // next refusal.
    instance->SetGroups(cdtGROUP_PHYS_REGULAR);
    instance->SetFlagsOn(objINST_DISABLED);
    EXPECT_FALSE(filter.AcceptInstance(instance));

    // The bit overrides a heavy object's weight.
    entENTITY* heavy = Place("heavyObj", 9.8f);
    ASSERT_NE(heavy, nullptr);
    heavy->GetInstance()->SetGroups(cdtGROUP_PHYS_REGULAR);
    // By weight the object is refused; the next step changes only its state byte and turns the
    // answer round.
    EXPECT_FALSE(filter.AcceptInstance(heavy->GetInstance()));
    heavy->GetInstance()->SetVisState(droCAMERA_HIDE_STATE_BIT);
    EXPECT_TRUE(filter.AcceptInstance(heavy->GetInstance()));
    // A null instance is refused, so a caller may pass one on without a check of its own.
    EXPECT_FALSE(filter.AcceptInstance(nullptr));
}

TEST_F(droCameraFilter, IsRegisteredByName)
{
    struct CASE {
        const char* name;
        uint32_t queryFlags;
        uint32_t groupMask;
    };
    // The query flags also tell the two filters apart in the loop: 0 expects the pass-through
    // filter, 0x10 the hiding one.
    const CASE cases[] = {{droCAMERA_FILTER_NAME, 0u, 0xFFFF9777u}, {droCAMERA_HIDE_FILTER_NAME, 0x10u, 0x4C8Eu}};
    for (const CASE& c : cases) {
        // The registry makes a new filter on each call and the caller owns it, hence the delete at
        // the end of the loop.
        cdtFILTER* made = cdtGetFilterRegistry().Create(dsSTRID(c.name));
        ASSERT_NE(made, nullptr) << c.name;
        if (c.queryFlags == 0)
            EXPECT_NE(dynamic_cast<droCAMERA_FILTER*>(made), nullptr);
        else
            EXPECT_NE(dynamic_cast<droCAMERA_HIDE_FILTER*>(made), nullptr);
        EXPECT_EQ(made->groupMask, c.groupMask) << c.name;
        // Unlike the group mask and the query flags, the type mask is the same for both filters,
        // so it is not part of the table.
        EXPECT_EQ(made->typeMask, 0x4000000u) << c.name;
        EXPECT_EQ(made->queryFlags, c.queryFlags) << c.name;
        delete made;
    }
}

}   // namespace
