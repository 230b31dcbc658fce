/*
 * Tests how an instance picks its level of detail from the viewing distance and how distance
 * switches parts of its drawing and animation off. The fixture grows a tree of named nodes, hangs
 * it under a scene's template, has the template build its table of detail objects, then places
 * instances that turn the table into level lists and thresholds. Most tests then call UpdateLod
 * with a seen flag and a distance, and read back the current level, the drawn parts, the flag bits
 * and what the animation side was told. The table has to exist before an instance is initialised,
 * and a section or flag meant to shape the thresholds has to be on the instance by then.
 */
#include "engine/obj/obj_lod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_attach.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// The animation side as a recorder of what it was told.
struct LOD_ANIM_SPY : objANIM_SIDE {
    // Squared distances in call order; -1 stands among them where UpdateLod passed no real
    // distance on.
    std::vector<float> told;
    void SetViewDistanceSq(float squaredDistance) override { told.push_back(squaredDistance); }
};

// An empty list writes no LOD.dist key, so the section exists but leaves the distances to their
// defaults. That differs from an instance without a section, which reads the template's script.
psSECTION LodSection(const std::vector<float>& dist)
{
    psSECTION section;
    section.Create();
    if (!dist.empty()) {
        psARRAY array;
        for (float d : dist)
            array.Append(dsDATA::FromFloat(d));
        section.SetValue("LOD.dist", dsDataFromArray(array));
    }
    return section;
}

// One scene, at most one template and one tree at a time. A test that builds several trees must
// delete the old one and clear m_root itself, because Node overwrites m_root for each parentless
// node.
class LodTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Asking for the instance after null gives the first one, so the loop restarts from the
        // front after each removal and never steps from an instance already removed. Instances go
        // before the tree whose nodes they refer to.
        while (objINSTANCE* i = m_scene.NextInstance(nullptr))
            m_scene.RemoveInstance(i);
        // The tree is deleted here by the fixture, so the template, which stays with the scene,
        // must not keep pointing at it.
        if (m_tpl)
            m_tpl->root = nullptr;
        m3dOBJECT::DeleteTree(m_root);
    }

    // A node of the template tree, with geometry unless said.
    m3dOBJECT* Node(const char* name, m3dOBJECT* parent, const char* properties = "", bool geometry = true)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->SetName(name);
        o->properties = properties;
        if (geometry)
            o->CreateGeometry();
        if (parent)
            m3dOBJECT::LinkToParent(o, parent);
        else
            m_root = o;
        return o;
    }

    // The template over the tree built so far, its nodes numbered.
    objTEMPLATE& Template()
    {
        // Table entries name objects by node index, so the numbers must be set before
        // BuildLodTable runs. Place comes through here too; an unchanged tree simply gets the same
        // numbers again.
        m3dOBJECT::Renumber(m_root, 0);
        // The template is allocated once and reused for later trees, so its lodList survives a
        // change of root unless the test destroys it.
        if (!m_tpl) {
            m_tpl = m_scene.AllocTemplate();
            m_tpl->SetName("lod");
        }
        m_tpl->root = m_root;
        return *m_tpl;
    }

    // A template holding one system of `levels` objects: the root "body"
    // (level 0) with children "body_lod1" ... in reverse order.
    objTEMPLATE& OneSystem(int levels)
    {
        m3dOBJECT* top = Node("body", nullptr, "lod_system_root\n\n");
        // With three levels the children are linked as body_lod2, then body_lod1, so a table in
        // level order shows that the order comes from the names and not from the tree.
        for (int l = levels - 1; l >= 1; --l)
            Node(("body_lod" + std::to_string(l)).c_str(), top);
        objTEMPLATE& tpl = Template();
        tpl.BuildLodTable();
        return tpl;
    }

    // Creates an instance the way the tests need it: own section and flags first, InitLod last,
    // since InitLod derives the thresholds from both. Flags set after this call no longer change
    // the thresholds, only what UpdateLod does with them.
    objINSTANCE* Place(const psSECTION* ownParams = nullptr, uint32_t flags = 0)
    {
        objINSTANCE* i = m_scene.CreateInstance(&Template(), nullptr);
        if (ownParams)
            i->SetParams(*ownParams);
        i->SetFlagsOn(flags);
        i->InitLod();
        return i;
    }

    static std::vector<std::string> Names(const dsVECTOR<m3dOBJECT*>& list)
    {
        std::vector<std::string> out;
        for (const m3dOBJECT* o : list)
            out.push_back(o->GetName());
        return out;
    }
    // The names of the instance's current part list, in list order. UpdateLod changes this list
    // when the level changes, so it shows what a level really draws.
    static std::vector<std::string> Drawn(const objINSTANCE& i)
    {
        std::vector<std::string> out;
        for (int32_t p = 0; p < i.GetPartCount(); ++p)
            out.push_back(i.GetPart(p)->GetName());
        return out;
    }

    objSCENE m_scene;
    // Allocated from m_scene and never deleted by the fixture; m_root below is the fixture's own
    // to delete.
    objTEMPLATE* m_tpl = nullptr;
    m3dOBJECT* m_root = nullptr;
};

using LodTable = LodTest;
using LodLevels = LodTest;
using LodSwitches = LodTest;

TEST(M3dLodDigit, LastDigitOfTheNameOrMinusOne)
{
    // One digit counts, not a whole number, and it need not be at the end: "a1b7c" gives 7 and
    // "x10" gives 0.
    const struct {
        const char* name;
        int digit;
    } cases[] = {{"", -1}, {"plain", -1}, {"body_lod2", 2}, {"a1b7c", 7}, {"lod3_x", 3}, {"9", 9}, {"x10", 0}};
    for (const auto& c : cases) {
        m3dOBJECT o;
        o.SetName(c.name);
        EXPECT_EQ(o.GetLodDigit(), c.digit) << c.name;
    }
}

TEST_F(LodTable, TwoRootsInLevelOrderTheLastPersistsUnlessNextIsFake)
{
    for (bool fake : {false, true}) {
        SCOPED_TRACE(fake ? "fake" : "real");
        m3dOBJECT* top = Node("scene", nullptr, "", false);
        m3dOBJECT* body = Node("body", top, "lod_system_root\n\n");
        Node("body_lod2", body);
        Node("body_lod1", body);
        // The excluded child gets no table entry, hence five entries for six nodes under the two
        // roots' systems counted with it. It belongs to no level and is still drawn beside "body"
        // below.
        Node("body_helper", body, "lod_system_exclude\n\n");
        m3dOBJECT* head = Node("head", top, "lod_system_root\n\n");
        Node("head_lod1", head, fake ? "lod_next_is_fake\n\n" : "");
        objTEMPLATE& tpl = Template();
        tpl.BuildLodTable();

        ASSERT_EQ(tpl.lodList.Count(), 5);
        const char* names[] = {"body", "body_lod1", "body_lod2", "head", "head_lod1"};
        const uint8_t levels[] = {0, 1, 2, 0, 1};
        // Only the last object of a system can persist. The mark keeps a short system visible at
        // levels it has no object for, and lod_next_is_fake on that last object takes it away.
        const uint8_t persists[] = {0, 0, 1, 0, fake ? uint8_t(0) : uint8_t(1)};
        for (int k = 0; k < 5; ++k) {
            const objLOD_ITEM& item = tpl.lodList[k];
            EXPECT_STREQ(m3dOBJECT::FindByIndex(m_root, item.objIndex)->GetName(), names[k]);
            EXPECT_EQ(item.level, levels[k]) << names[k];
            EXPECT_EQ(item.persists, persists[k]) << names[k];
        }
        // The finished table holds no spare room.
        EXPECT_EQ(tpl.lodList.Capacity(), tpl.lodList.Count());

        // The instance: the 2-object root stands in level 2 with its last
        // object only when that is not fake.
        objINSTANCE* i = Place();
        const objLOD& lod = *i->GetLod();
        // The deepest system sets the number of levels: "body" has three objects and "head" two,
        // so there are three lists.
        ASSERT_EQ(lod.levels.Count(), 3);
        EXPECT_EQ(Names(lod.levels[0]), (std::vector<std::string>{"body", "head"}));
        EXPECT_EQ(Names(lod.levels[1]), (std::vector<std::string>{"body_lod1", "head_lod1"}));
        const std::vector<std::string> last =
            fake ? std::vector<std::string>{"body_lod2"} : std::vector<std::string>{"body_lod2", "head_lod1"};
        EXPECT_EQ(Names(lod.levels[2]), last);
        EXPECT_EQ(lod.curLevel, 0);
        EXPECT_EQ(Drawn(*i), (std::vector<std::string>{"body", "body_helper", "head"}));
        // The mark also falls on a persisting object: in the real case head_lod1 stands in lists 1
        // and 2 and still carries objLOD_NOT_LAST, because it is found in list 1.
        for (int l = 0; l < 2; ++l)
            for (const m3dOBJECT* o : lod.levels[l])
                EXPECT_TRUE(o->hideFlags & objLOD_NOT_LAST) << o->GetName();
        EXPECT_FALSE(lod.levels[2][0]->hideFlags & objLOD_NOT_LAST);

        m_scene.RemoveInstance(i);
        // BuildLodTable leaves a filled table alone, so without this the second pass would test
        // the table of the first tree.
        tpl.lodList.Destroy();
        tpl.root = nullptr;
        m3dOBJECT::DeleteTree(m_root);
        m_root = nullptr;
    }
}

TEST_F(LodTable, NestedRootsSkinIndexAndAnExistingTableKept)
{
    m3dOBJECT* outer = Node("outer", nullptr, "lod_system_root\n\n");
    m3dOBJECT* inner = Node("inner1", outer, "lod_system_root\n\ncompound_skin_lod_index\nindex\n4\n\n");
    Node("leaf2", inner);
    objTEMPLATE& tpl = Template();
    tpl.BuildLodTable();

    // The outer system holds all three; the inner one is walked again.
    ASSERT_EQ(tpl.lodList.Count(), 5);
    // Table order is outer, inner1, leaf2, then inner1, leaf2 for the nested system. The index
    // property puts inner1 at 4 in both despite the digit in its name, while leaf2 is 2 in the
    // outer system and 1 in the inner, so a level is relative to its system.
    const int levels[] = {0, 4, 2, 4, 1};
    const int persists[] = {0, 0, 1, 0, 1};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(tpl.lodList[k].level, levels[k]) << k;
        EXPECT_EQ(tpl.lodList[k].persists, persists[k]) << k;
    }

    tpl.lodList.Destroy();
    // A hand-made entry for node 2 stands in for a table that is already there; building again
    // must neither add to it nor replace it.
    tpl.lodList.Push(objLOD_ITEM{2, 0, 1});
    tpl.BuildLodTable();
    ASSERT_EQ(tpl.lodList.Count(), 1);
    EXPECT_EQ(tpl.lodList[0].objIndex, 2);
}

TEST_F(LodLevels, DistancesFromTheLodSection)
{
    // Without LOD.dist the expected values follow 100 * (k / (levels - 1)) ^ 1.5 for k = 1, 2 and
    // so on, with the last level reaching to objLOD_FAR. For three levels that is 100 * 0.5 ^ 1.5
    // = 35.3553, then 100. A list that is too short is filled up with objLOD_FAR, and one that is
    // too long is cut at the level count; the values are not sorted.
    const struct {
        int levels;
        std::vector<float> dist;
        std::vector<float> want;
    } cases[] = {
        {3, {}, {35.3553f, 100.0f, objLOD_FAR}},
        {3, {7.0f}, {7.0f, objLOD_FAR, objLOD_FAR}},
        {3, {5.0f, 90.0f, 13.0f, 20.0f}, {5.0f, 90.0f, 13.0f}},   // as written, the rest unused
        {1, {}, {objLOD_FAR}},
        {2, {}, {100.0f, objLOD_FAR}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        OneSystem(c.levels);
        const psSECTION params = LodSection(c.dist);
        objINSTANCE* i = Place(&params);
        const objLOD& lod = *i->GetLod();
        ASSERT_EQ(lod.distances.Count(), int32_t(c.want.size()));
        for (size_t k = 0; k < c.want.size(); ++k)
            EXPECT_NEAR(lod.distances[int32_t(k)], c.want[k], 1e-3f) << k;

        // The instance goes first, then table and tree, so that the next case can build a system
        // with another number of levels under the same template.
        m_scene.RemoveInstance(i);
        m_tpl->lodList.Destroy();
        m_tpl->root = nullptr;
        m3dOBJECT::DeleteTree(m_root);
        m_root = nullptr;
    }
}

TEST_F(LodLevels, TemplateScriptWhenTheInstanceHasNoSectionAndMaxDistGamma)
{
    objTEMPLATE& tpl = OneSystem(3);
    tpl.script.Create();
    // With gamma 1 the spacing is linear: 50 * 1/2 = 25 for level 0 and 50 * 2/2 = 50 for level 1.
    tpl.script.SetValue("LOD.maxDist", dsDATA::FromFloat(50.0f));
    tpl.script.SetValue("LOD.gamma", dsDATA::FromFloat(1.0f));
    tpl.script.SetValue("LOD.distLODAnim", dsDATA::FromFloat(3.0f));   // switches read only the own section

    objINSTANCE* fromTemplate = Place();
    EXPECT_NEAR(fromTemplate->GetLod()->distances[0], 25.0f, 1e-4f);
    EXPECT_NEAR(fromTemplate->GetLod()->distances[1], 50.0f, 1e-4f);
    // The 3 written to the template's script is ignored and the default of 50 stays. It equals
    // maxDist here only by coincidence.
    EXPECT_EQ(fromTemplate->GetLod()->distLODAnim, 50.0f);

    const psSECTION own = LodSection({11.0f, 22.0f});
    objINSTANCE* fromOwn = Place(&own);
    EXPECT_EQ(fromOwn->GetLod()->distances[0], 11.0f);
    EXPECT_EQ(fromOwn->GetLod()->distances[1], 22.0f);

    // A creation record's section is the instance's own.
    objINST_PARAMS record;
    record.section = LodSection({13.0f});
    objINSTANCE* created = m_scene.CreateInstance(&tpl, &record);
    created->InitLod();
    EXPECT_EQ(created->GetLod()->distances[0], 13.0f);
    tpl.script.Release();
}

TEST_F(LodLevels, LevelByDistanceWithoutHysteresis)
{
    OneSystem(3);
    const psSECTION params = LodSection({30.0f, 60.0f});
    objINSTANCE* i = Place(&params);
    objLOD& lod = *i->GetLod();
    // Level k holds while the distance is below distances[k]. The cases jump up and down on
    // purpose: the level depends on the distance alone, whatever level was current before.
    const struct {
        float distance;
        int level;
        std::vector<std::string> drawn;
    } cases[] = {
        {29.9f, 0, {"body"}},      {30.0f, 1, {"body_lod1"}},   // equal to distances[0]: level 1
        {59.0f, 1, {"body_lod1"}}, {60.0f, 2, {"body_lod2"}},   //
        {10.0f, 0, {"body"}},      {objLOD_FAR, -1, {}},        // at the last distance: nothing
        {3.0e6f, -1, {}},          {0.0f, 0, {"body"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        i->UpdateLod(true, c.distance);
        EXPECT_EQ(lod.curLevel, c.level);
        EXPECT_EQ(lod.fade, 0.0f);
        EXPECT_EQ(Drawn(*i), c.drawn);
    }
    // The result tells whether the level or fade changed. The last case already left level 0 at
    // distance 0, so the same distance again gives false.
    EXPECT_FALSE(lod.SelectLevel(0.0f));   // nothing changed
}

TEST_F(LodLevels, CrossFadeBandBehindTheSwitchDistance)
{
    OneSystem(3);
    psSECTION params = LodSection({30.0f, 60.0f});
    params.SetValue("LOD.distLODTrans", dsDATA::FromFloat(10.0f));
    objINSTANCE* i = Place(&params);
    objLOD& lod = *i->GetLod();
    m3dOBJECT* fine = lod.levels[0][0];
    m3dOBJECT* coarse = lod.levels[1][0];

    i->UpdateLod(true, 35.0f);
    EXPECT_EQ(lod.curLevel, 1);
    // The band starts at the switch distance 30 and is 10 long, so the fade is 1 - (35 - 30) / 10
    // = 0.5. While it is above 0 the level before is drawn along with the current one.
    EXPECT_NEAR(lod.fade, 0.5f, 1e-6f);
    EXPECT_EQ(Drawn(*i), (std::vector<std::string>{"body", "body_lod1"}));
    // Opacity and lodFade on the geometry are written by this call from the fade UpdateLod
    // computed, so it has to follow UpdateLod.
    i->ApplyLodFade();
    EXPECT_NEAR(fine->geom->opacity, 0.5f, 1e-6f);
    EXPECT_NEAR(coarse->geom->opacity, 0.5f, 1e-6f);
    EXPECT_NEAR(fine->geom->lodFade, 0.5f, 1e-6f);
    EXPECT_NEAR(coarse->geom->lodFade, 0.5f, 1e-6f);

    i->UpdateLod(true, 32.0f);
    EXPECT_NEAR(lod.fade, 0.8f, 1e-5f);

    // The band is open at its far end: at exactly 30 + 10 = 40 the fade is already 0, the finer
    // object is gone and the coarse one must be back at full opacity.
    for (float beyond : {40.0f, 45.0f}) {
        i->UpdateLod(true, beyond);
        EXPECT_EQ(lod.curLevel, 1);
        EXPECT_EQ(lod.fade, 0.0f);
        EXPECT_EQ(Drawn(*i), (std::vector<std::string>{"body_lod1"}));
        i->ApplyLodFade();
        EXPECT_EQ(coarse->geom->opacity, 1.0f);
        EXPECT_EQ(coarse->geom->lodFade, 1.0f);
    }
}

TEST_F(LodLevels, AlwaysFinestForcedLevelDisabledAndBadLevels)
{
    OneSystem(3);
    const psSECTION params = LodSection({30.0f, 60.0f});
    objINSTANCE* i = Place(&params);
    objLOD& lod = *i->GetLod();

    lod.flags |= objLOD_ALWAYS_FINEST;
    // Distance 100 would give level 2 with these thresholds, so level 0 can only come from the
    // flag.
    i->UpdateLod(true, 100.0f);
    EXPECT_EQ(lod.curLevel, 0);
    lod.flags = 0;

    lod.forcedLevel = 7;   // past the last level: the last
    i->UpdateLod(true, 1.0f);
    EXPECT_EQ(lod.curLevel, 2);
    lod.forcedLevel = -5;   // any other negative value: level 0
    i->UpdateLod(true, 100.0f);
    EXPECT_EQ(lod.curLevel, 0);
    // -1 hands the choice back to the distance.
    lod.forcedLevel = -1;

    i->SetFlagsOn(objINST_DISABLED);
    // A disabled instance keeps its level: 100 would otherwise move it from 0 to 2.
    EXPECT_FALSE(lod.SelectLevel(100.0f));
    EXPECT_EQ(lod.curLevel, 0);
    i->SetFlagsOff(objINST_DISABLED);

    // Levels outside the lists change nothing; a fade at level 0 has no
    // level before it to show.
    EXPECT_FALSE(lod.SetLevel(3, 0.0f));
    EXPECT_FALSE(lod.SetLevel(-2, 0.0f));
    // The level is 0 already, so the changed fade alone makes SetLevel report a change.
    EXPECT_TRUE(lod.SetLevel(0, 0.5f));
    i->ApplyLodFade();
    EXPECT_NEAR(lod.levels[0][0]->geom->opacity, 0.5f, 1e-6f);
    EXPECT_TRUE(lod.SetLevel(1, 0.0f));
    EXPECT_EQ(lod.levels[0][0]->hideFlags & objLOD_HIDDEN, objLOD_HIDDEN);
}

TEST_F(LodLevels, EmptyTableNoLevelsButSwitchesWork)
{
    // No node is a system root, so the table is empty and no level list is made. The instance
    // still gets its record, because the distance switches live there too.
    Node("plain", nullptr);
    objINSTANCE* i = Place();
    objLOD& lod = *i->GetLod();
    EXPECT_TRUE(lod.levels.IsEmpty());
    EXPECT_EQ(lod.curLevel, -1);
    EXPECT_FALSE(lod.SelectLevel(5.0f));
    i->ApplyLodFade();
    i->UpdateLod(true, 100.0f);
    EXPECT_EQ(Drawn(*i), (std::vector<std::string>{"plain"}));
    // 100 is past the matrix threshold of 25, so switches are evaluated even though there is no
    // level to select.
    EXPECT_TRUE(i->GetFlags() & objINST_LOD_MATRIX_OFF);

    // Without a record UpdateLod and ApplyLodFade have to return quietly, since callers may run
    // them on an instance with no root.
    objINSTANCE bare;
    bare.InitLod();   // no root: no record
    EXPECT_EQ(bare.GetLod(), nullptr);
    bare.UpdateLod(true, 1.0f);
    bare.ApplyLodFade();
}

TEST_F(LodSwitches, DefaultsFarSetOwnKeysAndTheLowerBoundOf25)
{
    OneSystem(2);
    // Field order matches the keys array of the configured case, so values[k] there lands in the
    // k-th expected field.
    struct EXPECTED {
        float anim, matr, blend, ltBlend, hide, hideObj, pause;
    };
    auto check = [](const objLOD& lod, const EXPECTED& e) {
        EXPECT_EQ(lod.distLODAnim, e.anim);
        EXPECT_EQ(lod.distLODOffMatrModel, e.matr);
        EXPECT_EQ(lod.distLODOffAnimBlend, e.blend);
        EXPECT_EQ(lod.distLODOffLTAnimBlend, e.ltBlend);
        EXPECT_EQ(lod.distLODHide, e.hide);
        EXPECT_EQ(lod.distLODHideObj, e.hideObj);
        EXPECT_EQ(lod.distLODPauseAnim, e.pause);
    };
    {
        SCOPED_TRACE("defaults: 12 becomes 25");
        check(*Place()->GetLod(), {50, 25, 55, 8, 20, 20, objLOD_FAR});
    }
    {
        SCOPED_TRACE("no animation switches");
        // The flag has to be set before InitLod, because it selects a different set of defaults;
        // the pause distance is the same in both sets.
        check(*Place(nullptr, objINST_NO_ANIM_SWITCHES)->GetLod(), {200, 1000, 1000, 1000, 1000, 1000, objLOD_FAR});
    }
    {
        SCOPED_TRACE("configured");
        psSECTION own;
        own.Create();
        const char* keys[] = {"distLODAnim", "distLODOffMatrModel", "distLODOffAnimBlend", "distLODOffLTAnimBlend",
                              "distLODHide", "distLODHideObj",      "distLODPauseAnim"};
        // The lower bound applies to two of the seven: matrix 5 and blend 24 both become 25, while
        // the long-term blend keeps its 3.
        const float values[] = {70, 5, 24, 3, 90, 80, 150};
        for (int k = 0; k < 7; ++k)
            own.SetValue((std::string("LOD.") + keys[k]).c_str(), dsDATA::FromFloat(values[k]));
        check(*Place(&own)->GetLod(), {70, 25, 25, 3, 90, 80, 150});
    }
}

TEST_F(LodSwitches, DistanceVisibilityBlock)
{
    OneSystem(2);
    // Placed before the template has the property block, to show that the flag comes from the
    // block and not from the LOD section.
    objINSTANCE* plain = Place();
    EXPECT_FALSE(plain->GetFlags2() & objINST2_LOD_DISTANCE_VIS);

    m_tpl->propertyText = "lod_distance_vis\ndistance\n70\n\n";
    objINSTANCE* i = Place();
    EXPECT_TRUE(i->GetFlags2() & objINST2_LOD_DISTANCE_VIS);
    EXPECT_EQ(i->GetLod()->distLODHide, 70.0f);

    LOD_ANIM_SPY spy;
    i->SetAnimSide(&spy);
    i->UpdateLod(true, 75.0f);   // beyond: the root hides, the animation hears -1
    EXPECT_TRUE(i->GetRootObject()->hideFlags & objLOD_ROOT_HIDDEN);
    EXPECT_TRUE(i->GetFlags() & objINST_LOD_MATRIX_OFF);
    i->UpdateLod(true, 70.0f);   // equal counts as near
    EXPECT_FALSE(i->GetRootObject()->hideFlags & objLOD_ROOT_HIDDEN);
    // The hidden update tells -1 in place of a distance, the near one tells 70 * 70 = 4900.
    EXPECT_EQ(spy.told, (std::vector<float>{-1.0f, 4900.0f}));
    m_tpl->propertyText = "";
}

TEST_F(LodSwitches, SeenSwitchesAreStrictAndFollowTheDistance)
{
    OneSystem(2);
    psSECTION own;
    own.Create();
    own.SetValue("LOD.distLODPauseAnim", dsDATA::FromFloat(300.0f));
    own.SetValue("LOD.distLODHideObj", dsDATA::FromFloat(40.0f));
    objINSTANCE* i = Place(&own);
    LOD_ANIM_SPY spy;
    i->SetAnimSide(&spy);
    // Thresholds: anim 50, matrix 25, blend 55, long-term blend 8, hide-obj 40, pause 300.
    const struct {
        // Column a holds the expected bits of the first flag word, b those of the second. A switch
        // goes on only when the distance is greater than its threshold: 8 and 25 leave theirs off,
        // 9 and 41 turn them on. The last case, at distance 1, shows that all of them go off
        // again.
        float distance;
        uint32_t a;
        uint32_t b;
    } cases[] = {
        {8.0f, 0, 0},
        {9.0f, objINST_LOD_LT_ANIM_BLEND_OFF, 0},
        {25.0f, objINST_LOD_LT_ANIM_BLEND_OFF, 0},
        {41.0f, objINST_LOD_LT_ANIM_BLEND_OFF | objINST_LOD_MATRIX_OFF, objINST2_LOD_HIDDEN_BY_DIST},
        {50.5f, objINST_LOD_LT_ANIM_BLEND_OFF | objINST_LOD_MATRIX_OFF | objINST_LOD_ANIM_THIN,
         objINST2_LOD_HIDDEN_BY_DIST},
        {301.0f,
         objINST_LOD_LT_ANIM_BLEND_OFF | objINST_LOD_MATRIX_OFF | objINST_LOD_ANIM_THIN | objINST_LOD_ANIM_BLEND_OFF,
         objINST2_LOD_HIDDEN_BY_DIST | objINST2_LOD_ANIM_PAUSED},
        {1.0f, 0, 0},
    };
    const uint32_t allA =
        objINST_LOD_LT_ANIM_BLEND_OFF | objINST_LOD_MATRIX_OFF | objINST_LOD_ANIM_THIN | objINST_LOD_ANIM_BLEND_OFF;
    const uint32_t allB = objINST2_LOD_HIDDEN_BY_DIST | objINST2_LOD_ANIM_PAUSED;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        i->UpdateLod(true, c.distance);
        EXPECT_EQ(i->GetFlags() & allA, c.a);
        EXPECT_EQ(i->GetFlags2() & allB, c.b);
        // Even a paused or hidden-by-distance instance passes its real squared distance on, as
        // long as it is seen.
        EXPECT_EQ(spy.told.back(), c.distance * c.distance);
    }

    // Always finest: only the matrix and animation switches stay off.
    i->GetLod()->flags |= objLOD_ALWAYS_FINEST;
    i->UpdateLod(true, 400.0f);
    EXPECT_EQ(i->GetFlags() & allA, 0u);
    // The two bits of the second word are still set at 400, past both 40 and 300, so always finest
    // does not touch hiding and pausing.
    EXPECT_EQ(i->GetFlags2() & allB, allB);
    // Without animation switches only the matrix-model bit moves.
    i->GetLod()->flags = 0;
    i->SetFlagsOn(objINST_NO_ANIM_SWITCHES);
    i->UpdateLod(true, 400.0f);
    EXPECT_EQ(i->GetFlags() & allA, objINST_LOD_MATRIX_OFF);
}

TEST_F(LodSwitches, UnseenInstance)
{
    OneSystem(2);
    objINSTANCE* i = Place();
    LOD_ANIM_SPY spy;
    i->SetAnimSide(&spy);
    // These three go on for an unseen instance whatever the distance; 5 is below all of their
    // thresholds.
    const uint32_t unseenA = objINST_LOD_MATRIX_OFF | objINST_LOD_ANIM_THIN | objINST_LOD_ANIM_BLEND_OFF;

    // Pause at 2,000,000: never paused.
    i->UpdateLod(false, 5.0f);
    EXPECT_EQ(i->GetFlags() & unseenA, unseenA);
    EXPECT_FALSE(i->GetFlags() & objINST_LOD_LT_ANIM_BLEND_OFF);
    EXPECT_FALSE(i->GetFlags2() & objINST2_LOD_ANIM_PAUSED);
    EXPECT_EQ(spy.told, (std::vector<float>{-1.0f}));
    EXPECT_EQ(i->GetLod()->curLevel, 0);   // no selection while unseen

    i->GetLod()->distLODPauseAnim = 100.0f;
    i->UpdateLod(false, 5.0f);
    // The distance is still 5, far below 100. For an unseen instance it is enough that a pause
    // distance below the far default has been set.
    EXPECT_TRUE(i->GetFlags2() & objINST2_LOD_ANIM_PAUSED);

    // The matrix keeper with always finest keeps the matrix model.
    objATTACH keeper;
    i->SetMatrixKeeper(&keeper);
    i->GetLod()->flags |= objLOD_ALWAYS_FINEST;
    i->UpdateLod(false, 5.0f);
    EXPECT_EQ(i->GetFlags() & unseenA, 0u);
    // Keeper and always finest are both taken away, so an ordinary unseen update would set the
    // three bits again. That they stay clear below is the work of objLOD_FROZEN.
    i->SetMatrixKeeper(nullptr);

    // Frozen: nothing at all.
    i->GetLod()->flags = objLOD_FROZEN;
    i->UpdateLod(false, 5.0f);
    EXPECT_EQ(i->GetFlags() & unseenA, 0u);
    // One entry for each of the three updates before the freeze; the frozen one tells nothing.
    EXPECT_EQ(spy.told.size(), 3u);
}

TEST_F(LodSwitches, ASwitchGoingOffMarksThePoseDirty)
{
    OneSystem(2);
    objINSTANCE* i = Place();
    // 60 is past 50, 25 and 55, so thinning, matrix and blend switches are on. Update then clears
    // the dirty mark, giving a clean start for the steps below.
    i->UpdateLod(true, 60.0f);   // thinning, matrix off, blend off
    i->Update(objDIRTY_POSE);
    ASSERT_TRUE(i->IsClean(objDIRTY_POSE));

    i->UpdateLod(true, 58.0f);   // still all on
    EXPECT_TRUE(i->IsClean(objDIRTY_POSE));
    // 52 is below the blend threshold of 55 but above 50 and 25, so exactly one switch goes off,
    // and one is enough to make the pose stale.
    i->UpdateLod(true, 52.0f);   // blend off goes off
    EXPECT_FALSE(i->IsClean(objDIRTY_POSE));

    i->Update(objDIRTY_POSE);
    i->SetFlags2On(objINST2_LOD_NO_DIRTY);
    // At distance 1 all the switches go off, which would mark the pose dirty were it not for
    // objINST2_LOD_NO_DIRTY.
    i->UpdateLod(true, 1.0f);
    EXPECT_TRUE(i->IsClean(objDIRTY_POSE));
}

}   // namespace
