// The gravity-link equipment: its description with merged upgrades, the
// upgrade announced to the owner's state machine at set-up and on each
// change, the battery, the pump radii and their script additions.
#include <gtest/gtest.h>

#include <vector>

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "game/gravlink/prop_grap_mng.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Drives the equipment property on a real owner entity and watches what it tells the outside.
// Descriptions are parsed from short texts, one or more merged into the same object, and the
// property is then attached and initialised. Upgrade events go through the owner's state machine
// property to a handler that stores copies, which the tests count and inspect. The later tests
// build a body of named objects first, because set-up shows, hides or attaches by those names.
// This text is the common description: "a" is the default and comes first, so it has index 0 and
// "b" has index 1.
const char kTwoUpgrades[] =
    "defaultUpgrade = \"a\"\n"
    "listGrapplerObjNames = [\"g1\"]\n"
    "upgrades {\n"
    " a { extraAmmo = 5\n pumpRadiusLow = 4\n idUpgrade = 7\n property = [\"p2\", \"p1\", \"p2\"] }\n"
    " b { pumpRadiusHigh = 6\n idUpgrade = 9 }\n"
    "}\n";

// Gives each test an owner with a state machine property that is already listening, so that events
// sent during the equipment's Init are recorded as well.
class PropGrapMng : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        ASSERT_TRUE(propRegisterFsm());
        ASSERT_TRUE(propRegisterGrapMng());
        m_owner = Make("entity", "player");
        ASSERT_NE(m_owner, nullptr);
        BRAND_KIND* brand = propGetBrand();
        BRAND_ENTRY* entry = brand->FindDesc("fsm");
        ASSERT_NE(entry, nullptr);
        // The entry's description tree is parsed before the property is created and before
        // entry->prototype is read for SetDesc.
        brand->ParseDescTree(entry);
        m_fsm = dynamic_cast<propFSM*>(propCreateObject(entry));
        ASSERT_NE(m_fsm, nullptr);
        m_fsm->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        m_fsm->Attach(m_owner, propCREATE_CONTEXT{});
        m_owner->GetContainer()->AppendPlain(m_fsm);
        // Subscribing has to come before Equip. Init announces the default upgrade, and a later
        // subscription would miss that event.
        m_fsm->Subscribe(gvlSetUpgradeEventId(), &PropGrapMng::OnUpgrade, this);
    }
    void TearDown() override
    {
        delete m_owner;
        EntityTest::TearDown();
    }
    static void OnUpgrade(void* self, void* data)
    {
        // The event is copied, so the tests can look at it after the sender's call has returned.
        // The untyped self pointer is the fixture passed to Subscribe.
        static_cast<PropGrapMng*>(self)->m_events.push_back(*static_cast<const gvlUPGRADE_EVENT*>(data));
    }
    // The equipment on the owner, its description read from the texts in
    // turn (a parent class, then a derived one), set up.
    propGRAP_MNG* Equip(std::initializer_list<const char*> texts)
    {
        dsREF_PTR<propGRAP_MNG_DESC> desc(new propGRAP_MNG_DESC());
        // All texts are read into one description, so a later text merges over what the earlier
        // ones left.
        for (const char* text : texts)
            desc->ReadParams(m_loader.ParseText(dsSTRING(text), "x", "", "mem"), "test");
        // The fixture keeps its own reference so that tests can inspect the merged description; a
        // further Equip call replaces it.
        m_desc = desc;
        auto* equipment = new propGRAP_MNG();
        equipment->SetDesc(desc.Get());
        equipment->Attach(m_owner, propCREATE_CONTEXT{});
        m_owner->GetContainer()->AppendPlain(equipment);
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // a pointer, so this is an EXPECT.
        EXPECT_TRUE(equipment->Init());
        return equipment;
    }

    psLOADER m_loader;
    entENTITY* m_owner = nullptr;
    propFSM* m_fsm = nullptr;
    dsREF_PTR<propGRAP_MNG_DESC> m_desc;
    std::vector<gvlUPGRADE_EVENT> m_events;
};

TEST_F(PropGrapMng, DerivedSectionsMergeIntoTheUpgradeTable)
{
    // The second text changes one value of "b" and adds an empty "c". Entries are matched by name
    // and new ones go to the end, giving a, b, c.
    Equip({kTwoUpgrades, "listGrapplerObjNames = [\"g2\"]\nupgrades {\n b { extraAmmo = 2 }\n c { }\n}\n"});
    ASSERT_EQ(m_desc->upgrades.size(), 3u);
    EXPECT_STREQ(m_desc->upgrades[1].name.GetStr(), "b");
    EXPECT_EQ(m_desc->upgrades[1].desc.extraAmmo, 2);
    EXPECT_FLOAT_EQ(m_desc->upgrades[1].desc.pumpRadiusHigh, 6.0f);   // kept from the parent
    EXPECT_STREQ(m_desc->upgrades[2].name.GetStr(), "c");
    // "c" sets nothing, so this is the built-in default of 3, not the 4 that "a" sets.
    EXPECT_FLOAT_EQ(m_desc->upgrades[2].desc.pumpRadiusLow, 3.0f);
    // Object name lists add up across texts: "g1" from the first and "g2" from the second.
    ASSERT_EQ(m_desc->listGrapplerObjNames.size(), 2u);
    EXPECT_EQ(m_desc->upgrades[0].desc.property.size(), 2u);   // each name once
    EXPECT_STREQ(m_desc->defaultUpgrade.GetStr(), "a");
    EXPECT_FALSE(m_desc->isOn);
}

TEST_F(PropGrapMng, SetupAnnouncesTheDefaultUpgrade)
{
    propGRAP_MNG* equipment = Equip({kTwoUpgrades});
    ASSERT_FALSE(m_events.empty());
    const gvlUPGRADE_EVENT& first = m_events.front();
    // The bonus is the extraAmmo of "a", and the stage is its index in the table, not its
    // idUpgrade of 7.
    EXPECT_EQ(first.chargeBonus, 5);
    EXPECT_EQ(first.stage, 0);
    // The flags match the property list of "a", where the repeated "p2" counts once.
    EXPECT_EQ(first.flags.size(), 2u);
    EXPECT_FALSE(first.isNew);
    EXPECT_EQ(equipment->GetGravlinkUpgrade(), 0);
    EXPECT_STREQ(equipment->GetUpgradeId().GetStr(), "a");
    EXPECT_FLOAT_EQ(equipment->GetPumpRadiusLow(), 4.0f);
    // "a" sets only the low radius, so the high one stays at its default of 3.
    EXPECT_FLOAT_EQ(equipment->GetPumpRadiusHigh(), 3.0f);
    EXPECT_EQ(equipment->GetGravlinkIndicator(), nullptr);   // no indicator class

    // A default naming no upgrade: the first entry without its values.
    m_events.clear();
    // The second text replaces only the default's name. The index still reads 0, but ammunition
    // and radius read 0 instead of the 5 and 4 of "a", so index 0 alone does not prove that "a" is
    // active.
    propGRAP_MNG* other = Equip({kTwoUpgrades, "defaultUpgrade = \"zz\"\n"});
    EXPECT_EQ(other->GetGravlinkUpgrade(), 0);
    EXPECT_EQ(other->GetExtraAmmo(), 0);
    EXPECT_FLOAT_EQ(other->GetPumpRadiusLow(), 0.0f);
    // Without upgrades the one entry "none" carries nothing.
    propGRAP_MNG* none = Equip({"defaultUpgrade = \"none\"\n"});
    EXPECT_STREQ(none->GetUpgradeId().GetStr(), "none");
    std::vector<dsSTRID> sets;
    none->GetManipCategories(sets);
    EXPECT_TRUE(sets.empty());
}

TEST_F(PropGrapMng, TheScriptFunctionsChangeAndAnnounce)
{
    propGRAP_MNG* equipment = Equip({kTwoUpgrades});
    // Drops the event sent at set-up, so the counts below start from zero.
    m_events.clear();
    equipment->SetGravlinkExtraAmmo(3);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events.back().chargeBonus, 3);
    EXPECT_TRUE(m_events.back().isNew);
    // A negative radius addition is ignored and the low radius stays at the 4 of "a".
    equipment->SetGravlinkPumpRadiusLow(-2.0f);
    EXPECT_FLOAT_EQ(equipment->GetPumpRadiusLow(), 4.0f);
    // Despite its name the call stores an addition on top of the upgrade's radius. It is checked
    // after the change to "b": 6 + 1.5 = 7.5.
    equipment->SetGravlinkPumpRadiusHigh(1.5f);
    EXPECT_EQ(m_events.size(), 1u);   // the radii announce nothing

    equipment->SetGravlinkUpgrade("b", true);
    ASSERT_EQ(m_events.size(), 2u);
    EXPECT_EQ(m_events.back().stage, 1);
    EXPECT_EQ(m_events.back().chargeBonus, 0);   // b's extra ammunition, not the 3 set before
    EXPECT_TRUE(m_events.back().isNew);
    EXPECT_FLOAT_EQ(equipment->GetPumpRadiusHigh(), 7.5f);   // the addition is kept

    // An empty name and names that match no upgrade must leave the current upgrade alone and send
    // no event; the count staying at 2 shows the latter.
    for (const char* unknown : {"", "zz", "never_interned_upgrade_name"}) {
        equipment->SetGravlinkUpgrade(unknown, false);
        EXPECT_EQ(m_events.size(), 2u) << unknown;
    }
    EXPECT_EQ(equipment->GetGravlinkUpgrade(), 1);

    struct CASE {
        bool add;
        int32_t count;
        int32_t battery;
    };
    // The battery never goes below 0.
    const CASE cases[] = {{false, 4, 4}, {true, 3, 7}, {true, -10, 0}, {false, -1, 0}};
    // The cases run on one battery, so their order matters: set to 4, add 3 for 7, add -10 for -3,
    // which is held at 0, then set to -1, also held at 0.
    for (const CASE& c : cases) {
        if (c.add)
            equipment->AddGravlinkBattery(c.count);
        else
            equipment->SetGravlinkBattery(c.count);
        EXPECT_EQ(equipment->GetGravlinkBattery(), c.battery) << c.count;
        // Battery changes are announced too, and the event carries the resulting level, not the
        // amount passed in.
        EXPECT_EQ(m_events.back().chargeBonus, c.battery);
    }
    // "b" is the last of the two upgrades, so stepping on wraps round to index 0.
    equipment->SelectNextUpgrade();
    EXPECT_EQ(equipment->GetGravlinkUpgrade(), 0);

    // Showing keeps isOn as the caller sets it.
    equipment->ShowGravlinkEquipment(true);
    EXPECT_TRUE(equipment->IsOn());
    equipment->OnHide();
    EXPECT_TRUE(equipment->IsOn());
}

TEST_F(PropGrapMng, HidingTheOwnerHidesTheWornObjectsAndKeepsItOn)
{
    // The owner's body: "g1" worn while on, "plate" shown and "cover"
    // hidden by the locator tag that "cover" selects.
    m3dOBJECT* root = new m3dOBJECT();
    m3dOBJECT* worn = new m3dOBJECT();
    m3dOBJECT* plate = new m3dOBJECT();
    m3dOBJECT* cover = new m3dOBJECT();
    worn->SetName("g1");
    plate->SetName("plate");
    cover->SetName("cover");
    for (m3dOBJECT* child : {worn, plate, cover})
        root->AddChild(child);
    // The body must be in place before Equip, because the hide flags are checked straight after
    // set-up and the description finds its objects by name.
    m_owner->GetInstance()->AdoptTree(root);
    propGRAP_MNG* equipment = Equip({"isOn = true\nlistGrapplerObjNames = [\"g1\"]\n"
                                     "indicatorLocatorTags {\n any { bodyObjPresentNames = [\"cover\"]\n"
                                     "  bodyObjShow = [\"plate\"]\n bodyObjHide = [\"cover\"] }\n}\n"});
    // Reads only the object's own hide bit; a hidden parent would not show up here.
    const auto hidden = [](const m3dOBJECT* object) { return (object->hideFlags & m3dHIDE_NODE) != 0; };
    EXPECT_FALSE(hidden(worn));
    EXPECT_FALSE(hidden(plate));
    // "cover" is both the name that selects the tag and the one the tag hides. Being hidden must
    // not stop it from selecting the tag.
    EXPECT_TRUE(hidden(cover));
    // Hiding the owner also hides "plate", which the tag otherwise shows. isOn stays true, and
    // that is what lets OnShow bring the objects back.
    equipment->OnHide();
    EXPECT_TRUE(hidden(worn));
    EXPECT_TRUE(hidden(plate));
    EXPECT_TRUE(hidden(cover));
    EXPECT_TRUE(equipment->IsOn());
    equipment->OnShow();
    EXPECT_FALSE(hidden(worn));
    EXPECT_FALSE(hidden(plate));
    // Showing applies the tag again instead of unhiding everything, so "cover" stays hidden.
    EXPECT_TRUE(hidden(cover));
    // Switched off, showing the owner leaves it off.
    equipment->ShowGravlinkEquipment(false);
    EXPECT_TRUE(hidden(worn));
    equipment->OnShow();
    EXPECT_TRUE(hidden(worn));
    EXPECT_FALSE(equipment->IsOn());
}

TEST_F(PropGrapMng, TheIndicatorRidesOnItsLocatorAndFollowsTheOwnerInEachCamera)
{
    // The owner's body: the locator tag that "hand" selects puts the
    // indicator on "hand" instead of the description's "belt".
    m3dOBJECT* root = new m3dOBJECT();
    m3dOBJECT* hand = new m3dOBJECT();
    m3dOBJECT* belt = new m3dOBJECT();
    hand->SetName("hand");
    belt->SetName("belt");
    root->AddChild(hand);
    root->AddChild(belt);
    m_owner->GetInstance()->AdoptTree(root);
    objTEMPLATE* model = m_scene->AllocTemplate();
    model->SetName("t_ind_tpl");
    // The template goes into the library under the name that the derived class gives as nameTpl,
    // before Equip creates an indicator of that class.
    lvlTEMPLATE_LIBRARY::Get().Add("t_ind_tpl", "", psSECTION(), model);
    Derive("t_ind", "entity", "nameTpl = \"t_ind_tpl\"\n");
    propGRAP_MNG* equipment = Equip({"indicatorClass = \"t_ind\"\nindicatorLocator = \"belt\"\n"
                                     "indicatorLocatorTags {\n any { bodyObjPresentNames = [\"hand\"]\n"
                                     "  indicatorLocator = \"hand\" }\n}\n"});
    entENTITY* indicator = equipment->GetGravlinkIndicator();
    ASSERT_NE(indicator, nullptr);
    ASSERT_NE(indicator->GetInstance(), nullptr);
    // The indicator's name is made of the owner's name, an underscore and the class name: "player"
    // and "t_ind".
    EXPECT_EQ(indicator->GetName(), dsSTRING("player_t_ind"));
    EXPECT_EQ(indicator->GetFollowLink().GetLinkedEntity(), m_owner);
    // Both locators exist on the body, so "hand" wins through the matching tag and not because
    // "belt" is absent.
    EXPECT_EQ(indicator->GetFollowLink().GetAttach().GetObject(), hand);

    // Hidden from one camera, the owner takes its indicator along there
    // alone; a camera without views of its own changes no instance.
    const auto flags = [](const entENTITY* entity) {
        // Only the two camera bits are compared, so other instance flags cannot disturb the
        // result.
        return entity->GetInstance()->GetFlags2() & (objINST2_HIDDEN_CAMERA0 | objINST2_HIDDEN_CAMERA1);
    };
    m_owner->HideFromCamera(1);
    EXPECT_EQ(flags(m_owner), objINST2_HIDDEN_CAMERA1);
    EXPECT_EQ(flags(indicator), objINST2_HIDDEN_CAMERA1);
    // Camera 0 is hidden before camera 1 is shown again, so both bits are set for a moment. Only
    // bit 0 may remain, which shows that each call touches its own camera's bit.
    m_owner->HideFromCamera(0);
    m_owner->ShowToCamera(1);
    EXPECT_EQ(flags(m_owner), objINST2_HIDDEN_CAMERA0);
    EXPECT_EQ(flags(indicator), objINST2_HIDDEN_CAMERA0);
    m_owner->HideFromCamera(5);
    m_owner->ShowToCamera(5);
    EXPECT_EQ(flags(indicator), objINST2_HIDDEN_CAMERA0);
    m_owner->ShowToCamera(0);
    EXPECT_EQ(flags(indicator), 0u);
    // The equipment is ended before the library is cleared, while the indicator's template is
    // still registered.
    equipment->Term();
    lvlTEMPLATE_LIBRARY::Get().Clear();
}

TEST_F(PropGrapMng, TheIndicatorShowsTheCurrentUpgradeAndOnceItIsGoneItsObjectsAreLeftAlone)
{
    m3dOBJECT* root = new m3dOBJECT();
    m3dOBJECT* locator = new m3dOBJECT();
    locator->SetName("belt");
    root->AddChild(locator);
    m_owner->GetInstance()->AdoptTree(root);
    // The indicator's model: a root with one object per upgrade.
    objTEMPLATE* model = m_scene->AllocTemplate();
    m3dOBJECT* modelRoot = m3dOBJECT::Create();
    // The part names match the nameObj lists of the two upgrades below; that match ties an object
    // to its upgrade.
    for (const char* name : {"up_a", "up_b"}) {
        m3dOBJECT* part = m3dOBJECT::Create();
        part->SetName(name);
        modelRoot->AddChild(part);
    }
    model->AdoptRoot(modelRoot);
    model->SetName("t_ind_tpl");
    lvlTEMPLATE_LIBRARY::Get().Add("t_ind_tpl", "", psSECTION(), model);
    Derive("t_ind", "entity", "nameTpl = \"t_ind_tpl\"\n");
    propGRAP_MNG* equipment = Equip({"isOn = true\nindicatorClass = \"t_ind\"\nindicatorLocator = \"belt\"\n"
                                     "defaultUpgrade = \"a\"\n"
                                     "upgrades {\n a { nameObj = [\"up_a\"] }\n b { nameObj = [\"up_b\"] }\n}\n"});
    entENTITY* indicator = equipment->GetGravlinkIndicator();
    ASSERT_NE(indicator, nullptr);
    // The objects are looked up in the indicator's own instance, since that is where the equipment
    // shows and hides them, not in the template.
    m3dOBJECT* upA = indicator->GetInstance()->FindObject("up_a");
    m3dOBJECT* upB = indicator->GetInstance()->FindObject("up_b");
    ASSERT_NE(upA, nullptr);
    ASSERT_NE(upB, nullptr);
    const auto hidden = [](const m3dOBJECT* object) { return (object->hideFlags & m3dHIDE_NODE) != 0; };
    // Of the listed objects only those of the current upgrade are visible, so the change to "b"
    // below has to swap both flags.
    EXPECT_FALSE(hidden(upA));
    EXPECT_TRUE(hidden(upB));
    equipment->SetGravlinkUpgrade("b", false);
    EXPECT_TRUE(hidden(upA));
    EXPECT_FALSE(hidden(upB));
    // The indicator ends (its model with it): the equipment reads null and
    // touches none of the objects it listed, yet still announces.
    iaMANAGER::Get().RemoveObject(indicator, nullptr);
    // After the purge upA and upB no longer point at live objects, so the test does not read them
    // again.
    iaMANAGER::Get().Purge();
    EXPECT_EQ(equipment->GetGravlinkIndicator(), nullptr);
    m_events.clear();
    equipment->SetGravlinkUpgrade("a", true);
    // Both calls would normally change the indicator's objects. With the indicator gone they must
    // skip that part and still do the rest of their work.
    equipment->ShowGravlinkEquipment(false);
    ASSERT_FALSE(m_events.empty());
    // The list was cleared just before the upgrade call, so the first event is the one for "a",
    // whatever the hiding call may add after it.
    EXPECT_EQ(m_events.front().stage, 0);
    EXPECT_TRUE(m_events.front().isNew);
    equipment->Term();
    lvlTEMPLATE_LIBRARY::Get().Clear();
}

}   // namespace
