// The particle effect kind "sfx_part": its description's emitters and their
// inheritance, and its effect's records through attach, start, hide, kill,
// colour and the end of the effect.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/fx/part_emitter.h"
#include "engine/fx/sfx_emitter_table.h"
#include "engine/fx/sfx_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_crash.h"
#include "tests/fx/sfx_test_support.h"
#include "tests/support/error_capture.h"
#include "tests/support/ps_parse.h"

namespace {

// Tests of the particle effects run against one emitter table that all effects share, so it is
// emptied before and after each test. Derive registers a description from text, and Attached makes
// an effect of it by name, ties it to m_node and keeps it in m_effects. Attaching or starting the
// effect puts one record per emitter in the table, and the tests read those records. Clearing
// m_effects is how a test ends its effects; the records stay in the table until its
// ReleaseFinished pass.
class SfxPart : public sfx_test::SfxTest {
protected:
    void SetUp() override
    {
        SfxTest::SetUp();
        // Several tests compare the table's use with fixed numbers, such as 0 or one slot short of
        // full, so nothing may be left in it from before.
        sfxReleaseAllEmitters();
    }
    void TearDown() override
    {
        // The effects end first, while the records they mark on their way out are still in the
        // table.
        m_effects.clear();
        sfxReleaseAllEmitters();
        SfxTest::TearDown();
    }
    // The description derived under `parent` from the text.
    const sfxPART_DESC* Derive(const char* name, const char* parent, const std::string& text)
    {
        m_registry->DeriveDesc(name, parent, tvxtest::ParseSection(text.c_str()));
        return dynamic_cast<const sfxPART_DESC*>(Effect(name));
    }
    // A new effect of the description, attached to the node.
    sfxPART* Attached(const char* name)
    {
        sfxEFFECT* effect = sfxCreateByName(name);
        auto* part = dynamic_cast<sfxPART*>(effect);
        EXPECT_NE(part, nullptr);
        if (!part) {
            // An effect of another kind has no owner yet, so it is deleted here; deleting null
            // does nothing.
            delete effect;
            return nullptr;
        }
        m_effects.emplace_back(part);
        part->Attach(nullptr, &m_node);
        return part;
    }

    // Declared before m_effects because members are destroyed in reverse order, so the node
    // outlives the effects attached to it.
    m3dOBJECT m_node;
    std::vector<std::unique_ptr<sfxPART>> m_effects;
};

// Only flames has a degradation of its own, the near one; the far one belongs to the whole effect.
// Its radEnd 10 lies below its radStart 30, which is there to be corrected.
const char* const kFire = "emitters {\n"
                          " flames { emission { maxParticles = 100 }\n"
                          "          optimization { degNear { radStart = 2; radEnd = 1 } } }\n"
                          " smoke { emission { maxParticles = 50 } }\n"
                          "}\n"
                          "degFar { radStart = 30; radEnd = 10 }\n";

TEST_F(SfxPart, ADerivedDescriptionChangesOnlyTheEmittersItNames)
{
    const sfxPART_DESC* fire = Derive("fx_fire", "sfx_part", kFire);
    ASSERT_NE(fire, nullptr);
    ASSERT_EQ(fire->emitters.size(), 2u);
    EXPECT_EQ(fire->emitters[0]->owner, fire);
    // Emitters without their own degradation take the effect's.
    EXPECT_FLOAT_EQ(fire->emitters[1]->degFar.radStart, 30.0f);
    // An end that is not beyond the start is moved just past it: 10 becomes 30 + 0.01.
    EXPECT_NEAR(fire->emitters[1]->degFar.radEnd, 30.01f, 1e-5f);
    // The near degradation of flames stays with flames; smoke, which names none, has 1.
    EXPECT_FLOAT_EQ(fire->emitters[0]->degNear.radStart, 2.0f);
    EXPECT_FLOAT_EQ(fire->emitters[1]->degNear.radStart, 1.0f);

    const sfxPART_DESC* big = Derive("fx_big_fire", "fx_fire",
                                     "scale = 2\nrenderPassId = 300\nisDelayCreation = true\n"
                                     "emitters {\n flames { emission { maxParticles = 300 } }\n sparks { }\n}\n");
    ASSERT_NE(big, nullptr);
    // Inherited emitters keep their places and new ones follow: flames is changed in place, smoke
    // is carried over, sparks is added.
    ASSERT_EQ(big->emitters.size(), 3u);
    EXPECT_STREQ(big->emitters[0]->name.GetStr(), "flames");
    EXPECT_STREQ(big->emitters[1]->name.GetStr(), "smoke");
    EXPECT_STREQ(big->emitters[2]->name.GetStr(), "sparks");
    EXPECT_EQ(big->emitters[0]->maxParticles, 300);
    EXPECT_EQ(big->emitters[1]->maxParticles, 50);
    // The parent must still have 100: changing flames in the child works on a copy.
    EXPECT_EQ(fire->emitters[0]->maxParticles, 100);
    // Even smoke, which the child does not name, is a copy, because each emitter points back to
    // the one description that owns it.
    EXPECT_NE(big->emitters[1].Get(), fire->emitters[1].Get());
    EXPECT_EQ(big->emitters[1]->owner, big);
    EXPECT_FLOAT_EQ(big->scale, 2.0f);
    // The id is kept in a byte, so 300 wraps to 300 - 256 = 44.
    EXPECT_EQ(big->renderPassId, uint8_t(300));
    EXPECT_TRUE(big->isDelayCreation);
    EXPECT_FALSE(fire->isDelayCreation);
}

TEST_F(SfxPart, AnEmittersEntryThatIsNoSectionIsSkippedWithALine)
{
    // The capture has to be in place before the description is derived, because the line is
    // written during that call.
    tvxtest::ERROR_CAPTURE errors;
    const sfxPART_DESC* desc = Derive("fx_odd", "sfx_part", "emitters {\n flames { }\n count = 3\n smoke { }\n}\n");
    ASSERT_NE(desc, nullptr);
    // The stray key stands between two sections, so the count of 2 shows that reading goes on
    // after it.
    EXPECT_EQ(desc->emitters.size(), 2u);
    ASSERT_EQ(errors.Lines().size(), 1u);
    EXPECT_NE(errors.Lines()[0].find("fx_odd: emitters: count is no section"), std::string::npos) << errors.Lines()[0];
}

TEST_F(SfxPart, AConstraintTakesTheSizeOfItsEmitter)
{
    const sfxPART_DESC* desc = Derive("fx_tied", "sfx_part",
                                      "emitters {\n"
                                      " lead { particleParams { size { value = 2; disp = 0.5 } }\n"
                                      "        AttachedEmitter { Constraint { name = \"tail\" } } }\n"
                                      " tail { particleParams { size { value = 9 } } }\n"
                                      "}\n");
    ASSERT_NE(desc, nullptr);
    // The tail's own 9 gives way to the lead's 2, although tail comes later in the text. The
    // largest size follows as 2 + 0.5 = 2.5.
    EXPECT_FLOAT_EQ(desc->emitters[1]->size.value, 2.0f);
    EXPECT_FLOAT_EQ(desc->emitters[1]->maxSize, 2.5f);
}

TEST_F(SfxPart, RecordsAreMadeAtAttachOrWithDelayedCreationAtTheFirstStart)
{
    Derive("fx_fire", "sfx_part", kFire);
    sfxPART* now = Attached("fx_fire");
    ASSERT_NE(now, nullptr);
    ASSERT_EQ(now->GetRecordCount(), 2);
    EXPECT_EQ(now->GetRecord(0)->attachment, &m_node);
    EXPECT_EQ(now->GetRecord(0)->owner, now);
    // An index outside the records, at either end, gives null.
    EXPECT_EQ(now->GetRecord(2), nullptr);
    EXPECT_EQ(now->GetRecord(-1), nullptr);

    Derive("fx_later", "fx_fire", "isDelayCreation = true\n");
    // The count already includes the two records of the first effect, so the delayed one is
    // measured against it: nothing more after Attach, two more after Start.
    const int used = sfxGetEmitterTable().CountUsed();
    sfxPART* later = Attached("fx_later");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->GetRecordCount(), 0);
    EXPECT_TRUE(later->IsCreationPending());
    EXPECT_EQ(sfxGetEmitterTable().CountUsed(), used);
    // No record exists yet to take the flag, so the effect must remember the hidden view and hand
    // it to the records when Start makes them.
    later->HideInView(1);
    later->Start();
    ASSERT_EQ(later->GetRecordCount(), 2);
    EXPECT_FALSE(later->IsCreationPending());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const partEMITTER* record = later->GetRecord(i);
        EXPECT_EQ(record->attachment, &m_node);
        EXPECT_TRUE(record->flags & partFLAG_ACTIVE);
        EXPECT_TRUE(record->flags2 & partFLAG2_HIDDEN_VIEW1);
        EXPECT_FALSE(record->flags2 & partFLAG2_HIDDEN_VIEW0);
    }
    // A second start makes nothing more.
    later->Start();
    EXPECT_EQ(later->GetRecordCount(), 2);
    EXPECT_EQ(sfxGetEmitterTable().CountUsed(), used + 2);

    // Hidden everywhere before the first start: both views.
    sfxPART* hidden = Attached("fx_later");
    hidden->HideAll();
    hidden->Start();
    ASSERT_EQ(hidden->GetRecordCount(), 2);
    EXPECT_TRUE(hidden->GetRecord(0)->flags2 & partFLAG2_HIDDEN_VIEW0);
    EXPECT_TRUE(hidden->GetRecord(0)->flags2 & partFLAG2_HIDDEN_VIEW1);
}

TEST_F(SfxPart, KillStopsEveryRecordAndDropsAllParticlesWhenAnyIsBusy)
{
    Derive("fx_three", "sfx_part", "emitters {\n a { }\n b { }\n c { }\n}\n");
    sfxPART* effect = Attached("fx_three");
    ASSERT_EQ(effect->GetRecordCount(), 3);
    effect->Start();
    EXPECT_TRUE(effect->IsEmpty());
    // All three records are empty, so Kill only stops them and asks for no dropping.
    effect->Kill();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(effect->GetRecord(i)->flags2 & partFLAG2_DROP_ALL) << i;

    effect->Start();
    // A particle is pushed by hand to make one record busy without running the simulation. One is
    // enough for Kill to mark all three, the two empty ones included.
    effect->GetRecord(1)->particles.Push();
    EXPECT_FALSE(effect->IsEmpty());
    effect->Kill();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(effect->GetRecord(i)->flags & partFLAG_ACTIVE);
        EXPECT_TRUE(effect->GetRecord(i)->flags2 & partFLAG2_DROP_ALL);
    }
}

TEST_F(SfxPart, HideShowSuspendScaleAndIntensityReachEveryRecord)
{
    Derive(
        "fx_pair", "sfx_part",
        "emitters {\n a { emission { intensity { value = 10 } } }\n b { emission { intensity { value = 4 } } }\n}\n");
    sfxPART* effect = Attached("fx_pair");
    ASSERT_EQ(effect->GetRecordCount(), 2);
    // Hiding everywhere and then showing view 1 leaves only view 0 hidden.
    effect->Hide(-1);
    effect->Show(1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(effect->GetRecord(i)->flags2 & partFLAG2_HIDDEN_VIEW0);
        EXPECT_FALSE(effect->GetRecord(i)->flags2 & partFLAG2_HIDDEN_VIEW1);
    }
    effect->Start();
    effect->Suspend();
    EXPECT_TRUE(effect->GetRecord(0)->flags & partFLAG_PAUSED);
    effect->Resume();
    EXPECT_TRUE(effect->GetRecord(0)->flags & partFLAG_ACTIVE);
    effect->Stop();
    EXPECT_FALSE(effect->GetRecord(1)->flags & partFLAG_ACTIVE);

    // The force is set by hand so that scaling has something to act on: -2 x 3 = -6.
    effect->GetRecord(0)->force = m3dV{0.0f, -2.0f, 0.0f};
    effect->SetScale(3.0f);
    EXPECT_FLOAT_EQ(effect->GetRecord(0)->scale, 3.0f);
    EXPECT_FLOAT_EQ(effect->GetRecord(0)->force.y, -6.0f);
    effect->SetAbsoluteScale(0.5f);
    EXPECT_FLOAT_EQ(effect->GetRecord(1)->scale, 0.5f);
    // SetAbsoluteScale replaces the scale but leaves the force alone, so it is still -6.
    EXPECT_FLOAT_EQ(effect->GetRecord(0)->force.y, -6.0f);
    effect->SetIntensity(0.5f);
    // The intensity multiplies each emitter's own rate: 10 x 0.5 = 5 and 4 x 0.5 = 2.
    EXPECT_FLOAT_EQ(effect->GetRecord(0)->rate, 5.0f);
    EXPECT_FLOAT_EQ(effect->GetRecord(1)->rate, 2.0f);
    effect->SetTimeScale(0.25f);
    EXPECT_FLOAT_EQ(effect->GetRecord(1)->timeScale, 0.25f);

    // A new node: every record follows it; a point emitter builds no surface.
    m3dOBJECT moved;
    effect->SetNode(&moved);
    EXPECT_EQ(effect->GetRecord(1)->attachment, &moved);
    EXPECT_FALSE(effect->GetRecord(1)->flags & partFLAG_SURFACE_BUILT);
    // Without an owner the records let go of their node.
    effect->Update(nullptr, 0.1f);
    EXPECT_EQ(effect->GetRecord(0)->attachment, nullptr);
}

TEST_F(SfxPart, ATintReachesOnlyEmittersThatTakeOne)
{
    Derive("fx_tinted", "sfx_part",
           "emitters {\n"
           " plain { colorParams { color { value = [255, 200, 100, 50] } } }\n"
           " bent { colorParams { isUseDistortion = true } }\n"
           " fixed { colorParams { isNoColorize = true } }\n"
           "}\n");
    sfxPART* effect = Attached("fx_tinted");
    ASSERT_EQ(effect->GetRecordCount(), 3);
    effect->SetColor(2.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(effect->GetRecord(0)->tint[0], 2.0f);
    // The 400 is the second colour value, 200, times the first tint factor, 2. The leading 255 is
    // not the one tinted; that would give 510 / 255 = 2.
    EXPECT_NEAR(effect->GetRecord(0)->colorScale, 400.0f / 255.0f, 1e-5f);
    // Distortion and isNoColorize each keep an emitter's tint at 1.
    EXPECT_FLOAT_EQ(effect->GetRecord(1)->tint[0], 1.0f);
    EXPECT_FLOAT_EQ(effect->GetRecord(2)->tint[0], 1.0f);
}

TEST_F(SfxPart, TheEffectsEndMarksItsRecordsAndTheTableLetsThemGo)
{
    Derive("fx_fire", "sfx_part", kFire);
    sfxPART* effect = Attached("fx_fire");
    ASSERT_EQ(effect->GetRecordCount(), 2);
    partEMITTER* record = effect->GetRecord(0);
    // The slot is noted now because after the last pass the record may be gone and only the table
    // can be asked.
    const int slot = record->GetSlotIndex();
    // The pass must skip a record that still has an owner, even when its effect was never started.
    sfxGetEmitterTable().ReleaseFinished();
    EXPECT_EQ(sfxGetEmitterTable().Get(slot), record);   // still the effect's

    m_effects.clear();
    // The pointer may still be read here: the effect has let go, but the table keeps the record
    // until its next pass.
    EXPECT_TRUE(record->flags2 & partFLAG2_RELEASE);
    EXPECT_EQ(record->owner, nullptr);
    sfxGetEmitterTable().ReleaseFinished();
    EXPECT_EQ(sfxGetEmitterTable().Get(slot), nullptr);
    EXPECT_EQ(sfxGetEmitterTable().CountUsed(), 0);
}

TEST_F(SfxPart, WithEveryTableSlotTakenTheEffectHasFewerRecords)
{
    Derive("fx_fire", "sfx_part", kFire);
    std::vector<partEMITTER*> fillers;
    // Each new emitter takes a slot by itself, which is what ends the loop. One slot stays free,
    // so of the two emitters of fx_fire only one gets a record.
    while (sfxGetEmitterTable().CountUsed() < sfxEMITTER_SLOTS - 1)
        fillers.push_back(new partEMITTER());
    sfxPART* effect = Attached("fx_fire");
    EXPECT_EQ(effect->GetRecordCount(), 1);
    EXPECT_EQ(sfxGetEmitterTable().CountUsed(), sfxEMITTER_SLOTS);
    // The records are reference counted, so the fillers are let go with Release and not deleted.
    for (partEMITTER* filler : fillers)
        filler->Release();
}

// The lines live in a function's static because the sinks below are lambdas turned into plain
// function pointers, which cannot capture a local. They last across tests, so each user clears
// them first.
std::vector<std::string>& gDebugLines()
{
    static std::vector<std::string> lines;
    return lines;
}

TEST_F(SfxPart, AStartSaysWhichSlotsTheRecordsHold)
{
    Derive("fx_fire", "sfx_part", kFire);
    sfxPART* effect = Attached("fx_fire");
    // The debug line uses this name of the effect, not the name of its description.
    effect->SetName(dsSTRID("flames"));
    gDebugLines().clear();
    const osDEBUG_OUTPUT_SINK previous = osSetDebugOutputSink([](const char* text) { gDebugLines().push_back(text); });
    effect->Start();
    osSetDebugOutputSink(previous);
    // The slot numbers are read from the records, as the test does not rely on which slots the
    // table hands out.
    const std::string expected = "part: flames: 2 emitters in slots " +
                                 std::to_string(effect->GetRecord(0)->GetSlotIndex()) + " and " +
                                 std::to_string(effect->GetRecord(1)->GetSlotIndex()) + "\n";
    EXPECT_EQ(gDebugLines(), std::vector<std::string>{expected});
}

}   // namespace

namespace {

// The flames leave a spark where each dies: the effect's records link once
// they are made, and the debug output says how many links the owner has.
TEST_F(SfxPart, AttachedEmittersLinkWhenTheRecordsAreMade)
{
    Derive("fx_sparking_fire", "sfx_part",
           "emitters {\n flames { AttachedEmitter { GenOnDie { name = \"sparks\"; numParts = 1 } } }\n"
           " sparks { }\n smoke { }\n}\n");
    // The debug lines name the node, so it needs its name before the effect is attached.
    m_node.SetName("fire");
    gDebugLines().clear();
    // The sink is set before Attached because without delayed creation the records are made and
    // linked inside that call.
    const osDEBUG_OUTPUT_SINK previous = osSetDebugOutputSink([](const char* text) { gDebugLines().push_back(text); });
    sfxPART* effect = Attached("fx_sparking_fire");
    osSetDebugOutputSink(previous);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->GetRecordCount(), 3);
    EXPECT_EQ(effect->GetAttachedLinkCount(), 1);
    ASSERT_EQ(effect->GetRecord(0)->GetEventChildCount(), 1);
    // The link is found by the name "sparks" and leads to the second record; smoke, which nobody
    // names, stays without links.
    EXPECT_EQ(effect->GetRecord(0)->eventChildren[0], effect->GetRecord(1));
    EXPECT_TRUE(effect->GetRecord(1)->flags2 & partFLAG2_DEATH_CHILD);
    EXPECT_EQ(effect->GetRecord(2)->GetEventChildCount(), 0);
    EXPECT_EQ(gDebugLines(), (std::vector<std::string>{"particles: 3 emitters bound on fire\n",
                                                       "particles: fire links 1 attached emitter\n"}));
}

// Emitters of one effect that name each other hold each other's records:
// once the effect ends, the table's pass drops their children, so nothing
// but the test's own reference is left on any record (and the sanitizers
// see no leak once the test lets go).
TEST_F(SfxPart, RecordsLinkedInALoopAreFreedWhenTheEffectEnds)
{
    // One loop to try: a label for the failure trace and the text that goes inside the emitters
    // section.
    struct CASE {
        const char* what;
        const char* emitters;
    };
    // The first two cases are pairs that point at each other. The third runs a to b to c and back
    // to a through three kinds of link, and c also names itself as its Constraint.
    const CASE cases[] = {
        {"GenOnDie both ways", "a { AttachedEmitter { GenOnDie { name = \"b\"; numParts = 1 } } }\n"
                               " b { AttachedEmitter { GenOnDie { name = \"a\"; numParts = 1 } } }\n"},
        {"a Constraint loop", "a { AttachedEmitter { Constraint { name = \"b\" } } }\n"
                              " b { AttachedEmitter { Constraint { name = \"a\" } } }\n"},
        {"a loop of three kinds",
         "a { AttachedEmitter { GenOnCDT { name = \"b\"; numParts = 2 } } }\n"
         " b { AttachedEmitter { GenOnFly { name = \"c\" } } }\n"
         " c { AttachedEmitter { GenOnDie { name = \"a\" }\n Constraint { name = \"c\" } } }\n"},
    };
    int index = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets its own description, fx_loop0 to fx_loop2, so none is derived over
        // another.
        const std::string name = "fx_loop" + std::to_string(index++);
        Derive(name.c_str(), "sfx_part", std::string("emitters {\n ") + c.emitters + "}\n");
        sfxPART* effect = Attached(name.c_str());
        ASSERT_NE(effect, nullptr);
        ASSERT_GE(effect->GetRecordCount(), 2);
        EXPECT_GE(effect->GetAttachedLinkCount(), 2);
        std::vector<partEMITTER*> held;
        for (int32_t i = 0; i < effect->GetRecordCount(); ++i) {
            held.push_back(effect->GetRecord(i));
            // The test's own reference keeps each record alive past the table's pass, so that its
            // count can still be read.
            held.back()->AddRef();
            EXPECT_GT(held.back()->GetRefCount(), 3);   // the test, the effect, the table, a link
        }
        // The effects must end before the pass, which lets go only of records marked by their
        // effect. Had the pass not dropped the links too, two records holding each other would
        // never reach a count of 0.
        m_effects.clear();
        sfxGetEmitterTable().ReleaseFinished();
        EXPECT_EQ(sfxGetEmitterTable().CountUsed(), 0);
        for (partEMITTER* record : held) {
            EXPECT_EQ(record->GetRefCount(), 1);
            EXPECT_EQ(record->linked, nullptr);
            // The two counts are added, so the sum is 0 only when both lists are empty.
            EXPECT_EQ(record->GetEventChildCount() + record->GetFlightChildCount(), 0);
        }
        // These are the last references, given up only after every record has been checked.
        for (partEMITTER* record : held)
            record->Release();
    }
}

}   // namespace
