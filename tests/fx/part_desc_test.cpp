// The particle emitter description: its keys and derived values, the
// triples and the bad ones, the attached-emitter lists, the binding to a
// record and the linking of attached emitters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/fx/sfx_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/ps/ps_section.h"
#include "tests/support/ps_parse.h"

namespace {

// The description read from `flames { TEXT }`.
dsREF_PTR<DParticles> Read(const std::string& text, DParticles* into = nullptr)
{
    // The pointer returned here is what owns the description, so a caller passes a plain new
    // object as into and must not delete it. Without one, the text is read over the defaults of a
    // new description.
    dsREF_PTR<DParticles> desc(into ? into : new DParticles());
    // The text sits on lines of its own, so an empty one still gives a well-formed section. The
    // section's name becomes the description's name, which is why the tests below expect "flames".
    const psSECTION root = tvxtest::ParseSection(("flames {\n" + text + "\n}\n").c_str());
    desc->Load(root.GetSectionDef("flames"));
    return desc;
}

TEST(PartDesc, KeysReadWithTheirDefaultsAndDerivedValues)
{
    // An empty section gives no key at all, so what is checked here are the defaults themselves.
    const dsREF_PTR<DParticles> plain = Read("");
    EXPECT_STREQ(plain->name.GetStr(), "flames");
    EXPECT_EQ(plain->flags,
              partDESC_ANIM_TEX_FRAME_CYCLE | partDESC_STARTABLE | partDESC_VISIBLE | partDESC_UPDATE_PART_DIR);
    EXPECT_FLOAT_EQ(plain->probability, 1.01f);
    EXPECT_EQ(plain->filterInd, -1);
    EXPECT_EQ(plain->dir, partDIR_Z_PLUS);
    EXPECT_EQ(plain->blendType, 2);
    EXPECT_FLOAT_EQ(plain->degFar.radStart, 20.0f);
    EXPECT_FLOAT_EQ(plain->degFar.scaleIntensity, 0.3f);
    // Both degradation sections are absent. The case with start keys below gives degNear alone,
    // and then only that mark goes off.
    EXPECT_TRUE(plain->degNear.isDefault && plain->degFar.isDefault);

    struct CASE {
        const char* what;
        const char* text;
        // A plain function pointer, so the checks must be lambdas that capture nothing.
        void (*check)(const DParticles&);
    };
    // Several rows give a value out of range and expect a corrected one. A life of 2 with a spread
    // of 2 keeps a spread of 1.99, so value minus spread stays above zero. A size of 1 with a
    // spread of -0.5 still reaches 1.5, as the sign of the spread does not count. A size curve of
    // -1 and -2 gives a largest size of 0, not a negative one. A ratio of -3 becomes 0 and one of
    // 100 becomes partMAX_RATIO_XY. An unknown blend name leaves the default of 2.
    const CASE cases[] = {
        {"only nFrameX", "texture { animation { nFrameX = 4 } }",
         [](const DParticles& d) {
             // The frame count is the product of both directions, here 4 * 1, since nFrameY
             // defaults to 1.
             EXPECT_EQ(d.nFrameX, 4);
             EXPECT_EQ(d.nFrameY, 1);
             EXPECT_EQ(d.nFrameMax, 4);
             EXPECT_FALSE(d.flags & partDESC_FRAME_ANIMATION);
         }},
        {"20 by 20 frames", "texture { animation { nFrameX = 20; nFrameY = 20; speedFrame = 2 } }",
         [](const DParticles& d) {
             // 20 * 20 would be 400 frames; the count is held to partMAX_FRAMES.
             EXPECT_EQ(d.nFrameMax, partMAX_FRAMES);
             EXPECT_TRUE(d.flags & partDESC_FRAME_ANIMATION);
         }},
        {"life from maxTimeLifePart", "particleParams { maxTimeLifePart = 3 }",
         [](const DParticles& d) {
             // With no time_life triple the life is taken from maxTimeLifePart, and it has no
             // spread.
             EXPECT_FLOAT_EQ(d.timeLife.value, 3.0f);
             EXPECT_FLOAT_EQ(d.timeLife.disp, 0.0f);
         }},
        {"a life spread as large as the life", "particleParams { time_life { value = 2; disp = 2 } }",
         [](const DParticles& d) { EXPECT_NEAR(d.timeLife.disp, 1.99f, 1e-6f); }},
        {"a negative size spread", "particleParams { size { value = 1; disp = -0.5 } }",
         [](const DParticles& d) { EXPECT_FLOAT_EQ(d.maxSize, 1.5f); }},
        {"a size curve of negative keys", "particleParams { size { value = 4; spline = [0, -1, 1, -2] } }",
         [](const DParticles& d) { EXPECT_FLOAT_EQ(d.maxSize, 0.0f); }},
        {"a surface type", "type = \"Surface\"\nareaEmission { isAreaEmission = false }",
         [](const DParticles& d) {
             // The text switches area emission off, yet the flag is on: a surface type forces it.
             EXPECT_EQ(d.type, partSHAPE_SURFACE);
             EXPECT_TRUE(d.flags & partDESC_AREA_EMISSION);
         }},
        {"a blend of another case", "colorParams { blendType = \"ADD\" }",
         [](const DParticles& d) { EXPECT_EQ(d.blendType, 3); }},
        {"an unknown blend", "colorParams { blendType = \"glow\" }",
         [](const DParticles& d) { EXPECT_EQ(d.blendType, 2); }},
        {"a negative ratio", "particleParams { ratioXY = -3 }",
         [](const DParticles& d) { EXPECT_FLOAT_EQ(d.ratioXY, 0.0f); }},
        {"a large ratio", "particleParams { ratioXY = 100 }",
         [](const DParticles& d) { EXPECT_FLOAT_EQ(d.ratioXY, partMAX_RATIO_XY); }},
        {"start keys and degradation",
         "optimization { maxTotalNoStart = 1000; probability = 0.5; filterInd = 3\n"
         " degNear { radStart = 5; radEnd = 0 } }",
         [](const DParticles& d) {
             EXPECT_EQ(d.maxTotalNoStart, 1000);
             EXPECT_FLOAT_EQ(d.probability, 0.5f);
             EXPECT_EQ(d.filterInd, 3);
             EXPECT_FALSE(d.degNear.isDefault);
             EXPECT_TRUE(d.degFar.isDefault);
         }},
        {"a colour in its text order", "colorParams { color { value = [128, 200, 100, 50] } }",
         [](const DParticles& d) {
             // The first number of the text, 128, is stored last, at index 3, and the ones after
             // it move down by one place.
             EXPECT_FLOAT_EQ(d.color.value[0], 200.0f);
             EXPECT_FLOAT_EQ(d.color.value[2], 50.0f);
             EXPECT_FLOAT_EQ(d.color.value[3], 128.0f);
         }},
        {"collision keys and planes",
         "physics { friction = 0.5\n CDT { radius = 0.1; maxNCdt = 3; killOnCDT = true\n"
         " plane2 = \"floor\"; plane3 = \"wall\" } }",
         [](const DParticles& d) {
             EXPECT_FLOAT_EQ(d.friction, 0.5f);
             EXPECT_FLOAT_EQ(d.cdtRadius, 0.1f);
             EXPECT_EQ(d.maxNCdt, 3);
             EXPECT_TRUE(d.killOnCDT);
             // The names are packed: plane2 is the first one given, so "floor" lands at index 0.
             // The size is asserted because the next line indexes the list.
             ASSERT_EQ(d.planes.size(), 2u);
             EXPECT_STREQ(d.planes[0].CStr(), "floor");
         }},
        {"the physics emitter mark", "parentDesc = \"emitter_phys\"",
         [](const DParticles& d) { EXPECT_TRUE(d.IsPhysicsEmitter()); }},
        {"top-level flags and an axis", "isStartable = false\nisUpdatePos = true\ndir = \"y-\"",
         [](const DParticles& d) {
             // One flag that is on by default is cleared and one that is off by default is set, so
             // both directions of the flag keys are covered.
             EXPECT_FALSE(d.flags & partDESC_STARTABLE);
             EXPECT_TRUE(d.flags & partDESC_UPDATE_POS);
             EXPECT_EQ(d.dir, partDIR_Y_MINUS);
         }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary pointer lives until the end of this statement, which keeps the description
        // alive while the check runs.
        c.check(*Read(c.text));
    }
}

TEST(PartDesc, TriplesThatHoldNoNumbersKeepWhatTheyHad)
{
    // The starting point of the cases: value 60, spread 5 and a curve of the two keys (0, 10) and
    // (1, 20).
    const dsREF_PTR<DParticles> parent =
        Read("emission { intensity { value = 60; disp = 5; spline = [0, 10, 1, 20] } }");
    ASSERT_NE(parent->intensity.spline, nullptr);
    ASSERT_EQ(parent->intensity.spline->GetKeyCount(), 2);

    struct CASE {
        const char* what;
        const char* text;
        float value;
        int keys;
    };
    // Input that can't be used leaves the inherited numbers alone; only the last row changes the
    // value. In the row with the odd count, five numbers form the pairs (0, 1) and (2, 3) and the
    // 4 is dropped, which gives two keys.
    const CASE cases[] = {
        {"a curve of words", "emission { intensity { spline = [\"a\", \"b\"] } }", 60.0f, 2},
        {"a curve of one number", "emission { intensity { spline = [3] } }", 60.0f, 2},
        {"a value that is a word", "emission { intensity { value = \"much\" } }", 60.0f, 2},
        {"a plain number is no triple", "emission { intensity = 9 }", 60.0f, 2},
        {"an odd count drops the last", "emission { intensity { spline = [0, 1, 2, 3, 4] } }", 60.0f, 2},
        {"a new value alone", "emission { intensity { value = 30 } }", 30.0f, 2},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of the parent, so a key that is not read shows the parent's number and not the
        // default. Read takes over the ownership.
        auto* child = new DParticles(*parent);
        const dsREF_PTR<DParticles> read = Read(c.text, child);
        EXPECT_FLOAT_EQ(read->intensity.value, c.value);
        // No case gives a spread, so 5 must survive even where the value beside it is replaced.
        EXPECT_FLOAT_EQ(read->intensity.disp, 5.0f);
        ASSERT_NE(read->intensity.spline, nullptr);
        EXPECT_EQ(read->intensity.spline->GetKeyCount(), c.keys);
        // The child has a curve object of its own, even when its keys are the inherited ones, so
        // the two descriptions do not share it.
        EXPECT_NE(read->intensity.spline.get(), parent->intensity.spline.get());
    }
    // The colour curve in groups of five; a word among them keeps none.
    const dsREF_PTR<DParticles> colored =
        Read("colorParams { color { spline = [0, 255, 10, 20, 30, 1, 0, 40, 50, 60] } }");
    // Ten numbers make two groups of five, thus two keys.
    ASSERT_NE(colored->color.spline, nullptr);
    EXPECT_EQ(colored->color.spline->GetKeyCount(), 2);
    // Here there is no inherited curve to keep, so a rejected one leaves a null pointer.
    EXPECT_EQ(Read("colorParams { color { spline = [0, 255, \"red\", 20, 30] } }")->color.spline, nullptr);
}

TEST(PartDesc, AttachedEmittersAreListedWithinTheirLimits)
{
    // A section may name an emitter directly and hold nested entries too. The entry c has no name,
    // so it is left out together with its count of 7; b has no numParts and gets 0. Names and
    // counts thus stay in step, index by index.
    const dsREF_PTR<DParticles> mixed =
        Read("AttachedEmitter { GenOnCDT { name = \"sparks\"; numParts = 2\n a { name = \"smoke\"; numParts = 1 }\n"
             " b { name = \"dust\" }\n c { numParts = 7 } } }");
    ASSERT_EQ(mixed->genOnCDTNames.size(), 3u);
    EXPECT_STREQ(mixed->genOnCDTNames[0].CStr(), "sparks");
    EXPECT_EQ(mixed->genOnCDTParts, (std::vector<int32_t>{2, 1, 0}));

    const dsREF_PTR<DParticles> fly =
        Read("AttachedEmitter { GenOnFly { a { name = \"1\" }\n b { name = \"2\" }\n c { name = \"3\" }\n"
             " d { name = \"4\" }\n e { name = \"5\" } } }");
    // Five names are too many, and the whole list is dropped rather than cut down to the limit.
    EXPECT_TRUE(fly->genOnFlyNames.empty());
    const dsREF_PTR<DParticles> events =
        Read("AttachedEmitter { GenOnCDT { a { name = \"1\" }\n b { name = \"2\" }\n c { name = \"3\" } }\n"
             " GenOnDie { a { name = \"4\" }\n b { name = \"5\" } } }");
    // Collision and death names share one limit. Three collision names alone are kept above, but
    // three and two make five, and then both lists and the part counts are emptied.
    EXPECT_TRUE(events->genOnCDTNames.empty() && events->genOnDieNames.empty() && events->genOnDieParts.empty());
    const dsREF_PTR<DParticles> constrained =
        Read("AttachedEmitter { Constraint { a { name = \"first\" }\n b { name = \"second\" } } }");
    // Both constraint names are stored; the choice of the first one is left to the linking.
    EXPECT_EQ(constrained->constraintNames.size(), 2u);
}

// Records take slots in a global emitter table, so the fixture empties it before and after a test;
// otherwise one test's records would be seen by the next.
class PartDescBind : public ::testing::Test {
protected:
    void SetUp() override { sfxReleaseAllEmitters(); }
    void TearDown() override
    {
        // The fixture gives up its own references first, then the table is made to release what it
        // still holds.
        for (partEMITTER* record : m_records)
            record->Release();
        sfxReleaseAllEmitters();
    }
    // Gives a new record that the fixture keeps a reference to, so it is released even when a
    // failed assertion leaves the test early.
    partEMITTER* Record()
    {
        m_records.push_back(new partEMITTER());
        return m_records.back();
    }
    std::vector<partEMITTER*> m_records;
};

TEST_F(PartDescBind, BindingGivesTheRecordTheDescriptionsPart)
{
    sfxPART_DESC owner;
    owner.renderPassId = 5;
    m3dOBJECT root;
    root.SetName("root");
    auto* muzzle = new m3dOBJECT();
    // The description asks for "muzzle" and must find this node, so the search does not need the
    // whole name to match.
    muzzle->SetName("muzzle_1");
    root.AddChild(muzzle);

    const dsREF_PTR<DParticles> desc = Read(
        "nameParent = \"muzzle\"\ntype = \"directional\"\nisUseCS = true\ndir = \"y-\"\nscale = 2\n"
        "emission { intensity { value = 40; disp = 4 } }\ncolorParams { isUseDistortion = true; isAlphaKill = true }\n"
        "optimization { filterInd = 7 }\nphysics { gravity = [0, -1, 0]; friction = 0.25 }");
    // Set before Bind, which passes the owner's render pass id of 5 on to the record's slot in the
    // table.
    desc->owner = &owner;
    partEMITTER* record = Record();
    desc->Bind(record, &root);
    const sfxEMITTER_TABLE& table = sfxGetEmitterTable();
    EXPECT_EQ(record->desc, desc.Get());
    // LinkAttachedEmitters is not told whose children it links; it works for the record remembered
    // here.
    EXPECT_EQ(desc->lastBound, record);
    EXPECT_STREQ(record->name.GetStr(), "flames");
    EXPECT_EQ(record->attachment, muzzle);
    EXPECT_FLOAT_EQ(record->rate, 40.0f);
    EXPECT_FLOAT_EQ(record->rateSpread, 4.0f);
    EXPECT_EQ(table.GetRenderPassId(record->GetSlotIndex()), 5);
    // The description asks for both distortion and alpha kill, and distortion wins.
    EXPECT_EQ(table.GetRenderKind(record->GetSlotIndex()), partRENDER_DISTORTION);
    EXPECT_FLOAT_EQ(record->direction.y, -1.0f);
    EXPECT_EQ(record->filterIndex, 7);
    EXPECT_FLOAT_EQ(record->drag, 0.25f);
    // The scale doubles the size scale and the gravity copied before it.
    EXPECT_FLOAT_EQ(record->scale, 2.0f);
    // -1 * 2 gives -2, while the direction and the drag checked above are not scaled.
    EXPECT_FLOAT_EQ(record->gravityDir.y, -2.0f);

    // Not startable: the parent name is not looked for.
    const dsREF_PTR<DParticles> fixed = Read("nameParent = \"muzzle\"\nisStartable = false");
    partEMITTER* other = Record();
    fixed->Bind(other, &root);
    // The record is attached to the node handed to Bind, though a child of the wanted name exists.
    EXPECT_EQ(other->attachment, &root);
    EXPECT_EQ(table.GetRenderKind(other->GetSlotIndex()), partRENDER_COMMON);
    // A null record or a null node must be accepted without a crash; nothing more is asked of
    // these two calls.
    fixed->Bind(nullptr, &root);
    fixed->Bind(other, nullptr);
    // A scale within 1e-6 of 1 scales nothing.
    const dsREF_PTR<DParticles> nearlyOne = Read("scale = 1.0000005\nphysics { gravity = [0, -1, 0] }");
    partEMITTER* unscaled = Record();
    nearlyOne->Bind(unscaled, &root);
    // Compared exactly on purpose: 1.0000005 lies about four float steps above 1, which
    // EXPECT_FLOAT_EQ would still take as equal.
    EXPECT_EQ(unscaled->scale, 1.0f);
    EXPECT_EQ(unscaled->gravityDir.y, -1.0f);
    // Taken out of the tree before it is deleted, so root is not left with a pointer to a deleted
    // child.
    muzzle->Unlink();
    delete muzzle;
}

TEST_F(PartDescBind, AttachedEmittersLinkToTheRecordsOfTheirNames)
{
    const dsREF_PTR<DParticles> flames =
        Read("AttachedEmitter { GenOnDie { name = \"smoke\"; numParts = 2 }\n GenOnFly { name = \"sparks\" }\n"
             " Constraint { name = \"smoke\" } }");
    m3dOBJECT root;
    partEMITTER* flame = Record();
    partEMITTER* smoke = Record();
    partEMITTER* otherSmoke = Record();
    partEMITTER* sparks = Record();
    flames->Bind(flame, &root);
    // Linking goes by record name. Bind has named the first record "flames"; the others were never
    // bound, so they are named by hand.
    smoke->name = dsSTRID("smoke");
    otherSmoke->name = dsSTRID("smoke");
    sparks->name = dsSTRID("sparks");
    flames->LinkAttachedEmitters({flame, smoke, otherSmoke, sparks});
    // One name in the description matches two records, and both become children with the same part
    // count of 2.
    EXPECT_EQ(flame->GetEventChildCount(), 2);
    EXPECT_EQ(flame->eventChildParts[1], 2);
    EXPECT_TRUE(otherSmoke->flags2 & partFLAG2_DEATH_CHILD);
    EXPECT_EQ(flame->GetFlightChildCount(), 1);
    // There is room for one linked record only, so the first match in the list is taken.
    EXPECT_EQ(flame->linked, smoke);

    // Without a bound record nothing is linked.
    const dsREF_PTR<DParticles> unbound = Read("AttachedEmitter { GenOnDie { name = \"smoke\" } }");
    EXPECT_EQ(unbound->LinkAttachedEmitters({smoke}), 0);
    EXPECT_EQ(smoke->GetEventChildCount(), 0);
}

// The effect's records are named a, a, b, c (two records of the name "a");
// each case's attached emitters link the first description's record to
// them.
TEST_F(PartDescBind, TheLinkingPassFollowsTheListsAndTheirLimits)
{
    struct CASE {
        const char* text;
        // links is the value returned: flight children, event children and the linked record added
        // up.
        int32_t links, flight, events;
        int32_t linked;   // index into the records of the linked one, -1 none
        std::vector<int32_t> parts;
    };
    // The limits count names, not records: the third row has three names and passes, although "a"
    // matches twice and four links result. Its counts follow the names, 3 for b, 1 for c, and 2
    // for both records of a.
    const CASE cases[] = {
        // Five fly names: none links.
        {"GenOnFly { a { name = \"a\" }\n b { name = \"b\" }\n c { name = \"c\" }\n d { name = \"d\" }\n"
         " e { name = \"e\" } }",
         0,
         0,
         0,
         -1,
         {}},
        // Three collision and two death names: neither links.
        {"GenOnCDT { a { name = \"a\" }\n b { name = \"b\" }\n c { name = \"c\" } }\n"
         " GenOnDie { a { name = \"a\" }\n b { name = \"b\" } }",
         0,
         0,
         0,
         -1,
         {}},
        // A direct entry and two nested: three, the direct one first (the
        // name "a" matches two records, each linked).
        {"GenOnCDT { name = \"b\"; numParts = 3\n x { name = \"c\"; numParts = 1 }\n y { name = \"a\"; numParts = 2 } "
         "}",
         4,
         0,
         4,
         -1,
         {3, 1, 2, 2}},
        // A name matching two records links both.
        {"GenOnFly { name = \"a\" }", 2, 2, 0, -1, {}},
        // Two constraint names: the first one's first match.
        {"Constraint { x { name = \"b\" }\n y { name = \"c\" } }", 1, 0, 0, 3, {}},
        {"Constraint { name = \"a\" }", 1, 0, 0, 1, {}},
        // An empty name neither links nor takes a part count; an unknown
        // name links nothing.
        {"GenOnDie { numParts = 5\n x { name = \"nobody\"; numParts = 2 } }", 0, 0, 0, -1, {}},
    };
    m3dOBJECT root;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        const dsREF_PTR<DParticles> desc = Read(std::string("AttachedEmitter { ") + c.text + " }");
        partEMITTER* owner = Record();
        desc->Bind(owner, &root);
        // The owner takes index 0, so the linked index 1 means the first "a" and 3 means "b".
        std::vector<partEMITTER*> records{owner};
        for (const char* name : {"a", "a", "b", "c"}) {
            records.push_back(Record());
            records.back()->name = dsSTRID(name);
        }
        EXPECT_EQ(desc->LinkAttachedEmitters(records), c.links);
        EXPECT_EQ(owner->GetFlightChildCount(), c.flight);
        // Asserted, since the loop below reads that many entries of both arrays.
        ASSERT_EQ(owner->GetEventChildCount(), c.events);
        for (int32_t i = 0; i < c.events; ++i)
            EXPECT_EQ(owner->eventChildParts[i], c.parts[size_t(i)]);
        EXPECT_EQ(owner->linked, c.linked < 0 ? nullptr : records[size_t(c.linked)]);
    }
    // The direct entry's record comes first among the event children.
    const dsREF_PTR<DParticles> order = Read("AttachedEmitter { GenOnDie { name = \"b\"\n x { name = \"c\" } } }");
    partEMITTER* owner = Record();
    order->Bind(owner, &root);
    partEMITTER* b = Record();
    partEMITTER* c = Record();
    b->name = dsSTRID("b");
    c->name = dsSTRID("c");
    // The records are given with c before b, yet b becomes the first child: the order comes from
    // the description, not from this list.
    EXPECT_EQ(order->LinkAttachedEmitters({owner, c, b}), 2);
    ASSERT_EQ(owner->GetEventChildCount(), 2);
    EXPECT_EQ(owner->eventChildren[0], b);
    EXPECT_EQ(owner->eventChildren[1], c);
}

}   // namespace
