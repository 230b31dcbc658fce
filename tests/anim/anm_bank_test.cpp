// Animation banks from files written here: sequences and their derived
// flags, paths and the root motion, transitions, the extension block and
// its named sections, the registry, bad input, and a bank's sequence
// played on a layer.
#include "engine/anim/anm_bank.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/anm_bank_record.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/anim/anm_tran_desc.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_system.h"
#include "engine/geom/obj_template_chunks.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/anim/anm_bank_fixture.h"
#include "tests/anim/anm_skeleton_fixture.h"

namespace {

using namespace anim_test;

// The registry and the named sections are shared by the whole process, so a bank or section left
// by one test would be seen by the next. Banks are cleared on both sides of a test, sections after
// it; a bank index or reference holds only within its own test.
class AnmBank : public ::testing::Test {
protected:
    // An empty registry hands out index 0 first. Several tests check for that index or write it as
    // the bank half of a key, so a leftover bank would break them.
    void SetUp() override { animGetBankRegistry().Clear(); }
    void TearDown() override
    {
        animGetBankRegistry().Clear();
        animClearBankSections();
    }
    // The result of GetBank is dereferenced unchecked, so a test checks the index that Load
    // returned before it relies on this. The reference reaches into the bank and must not be used
    // once the registry lets go of it, unless something else holds the bank.
    static animLOADED_BANK& Bank(int32_t index) { return *animGetBankRegistry().GetBank(index); }
};

}   // namespace

TEST_F(AnmBank, SequencesTakeTheirFramesAndDirection)
{
    // Three cases of start against end: 10 to 40 runs forward, 5 to 5 has no direction, and 40 to
    // 10 runs back. Only the last one brings a span of its own, 12.
    const int32_t index = Load(BankFile([](fioFILE& f) {
        WriteSequences(f, {Sequence("run", 10.0f, 40.0f), Sequence("still", 5.0f, 5.0f),
                           Sequence("back", 40.0f, 10.0f, 12.0f, 2.0f)});
    }));
    ASSERT_EQ(index, 0);
    const animLOADED_BANK& bank = Bank(index);
    ASSERT_EQ(bank.GetSequenceCount(), 3);
    // A key is the sequence's index followed by the bank's, so {0, 0} is the first sequence of the
    // first bank.
    const m3dANIM_RANGE* run = bank.GetSequence({0, 0});
    ASSERT_NE(run, nullptr);
    EXPECT_STREQ(run->name.CStr(), "run");
    EXPECT_EQ(run->frameLength, 30.0f) << "span 0 becomes end - start";
    EXPECT_EQ(run->flags & (m3dRANGE_VALID | m3dRANGE_FORWARD), m3dRANGE_VALID | m3dRANGE_FORWARD);
    EXPECT_NE(run->flags & m3dRANGE_SHARED_CLIP, 0u) << "sampled through a template's shared clip";
    const m3dANIM_RANGE* still = bank.GetSequence({1, 0});
    EXPECT_EQ(still->flags & (m3dRANGE_VALID | m3dRANGE_FORWARD), m3dRANGE_VALID) << "valid, neither direction";
    const m3dANIM_RANGE* back = bank.GetSequence({2, 0});
    EXPECT_EQ(back->flags & m3dRANGE_FORWARD, 0u);
    // A stored span that is not zero is kept as it is: 12 here, although the two frames lie 30
    // apart.
    EXPECT_EQ(back->frameLength, 12.0f);
    EXPECT_EQ(back->duration, 2.0f);
    EXPECT_EQ(bank.FindSequence("back"), 2);
    // With no properties in the file the base play rate is 1.
    EXPECT_EQ(bank.GetPlayRateBase({0, 0}), 1.0f);
}

// Marker texts repeat across a bank's sequences, and a bank may hold more
// distinct ones than it keeps parsed: every event's tags are the ones its
// own text parses to, whichever sequence met the text first.
TEST_F(AnmBank, EachEventKeepsTheTagsOfItsOwnText)
{
    // Thirteen different texts in all: eleven numbered ones that also share a tag, one without an
    // ampersand, and one that names the same tag twice.
    std::vector<std::string> texts;
    for (int i = 0; i < 11; ++i)
        texts.push_back("&tag" + std::to_string(i) + ", &shared");
    texts.push_back("no tags here");
    texts.push_back("&a, &b, &a");
    std::vector<objTEMPLATE_MATERIAL> list;
    // Each text in turn, then all again in reverse, the last two repeated.
    std::vector<std::string> order = texts;
    // The order now holds 26 texts. The reversed half starts with the text that ended the first
    // half, so entries 12 and 13 are equal and the early texts come back only after all the others
    // have been met.
    order.insert(order.end(), texts.rbegin(), texts.rend());
    for (size_t i = 0; i < order.size(); ++i) {
        list.push_back(Sequence(("s" + std::to_string(i)).c_str(), 0.0f, 30.0f));
        list.back().SetMarker(0, 5, order[i].c_str());
        // Marker 1 takes the text of the next sequence, so each text is met from both marker
        // slots. The modulo wraps the last sequence, 25, round to text 0, which is also its own
        // text.
        list.back().SetMarker(1, 9, order[(i + 1) % order.size()].c_str());
    }
    const int32_t index = Load(BankFile([&](fioFILE& f) { WriteSequences(f, list); }));
    ASSERT_EQ(index, 0);
    const animLOADED_BANK& bank = Bank(index);
    ASSERT_EQ(bank.GetSequenceCount(), int32_t(order.size()));
    for (size_t i = 0; i < order.size(); ++i) {
        const m3dANIM_RANGE* range = bank.GetSequence({int32_t(i), 0});
        ASSERT_NE(range, nullptr);
        for (int32_t e = 0; e < 2; ++e) {
            const std::string& text = order[(i + size_t(e)) % order.size()];
            // The expected tags come from a fresh parse of the text, free of anything the bank
            // remembered while loading, so tags handed to the wrong text would show up here.
            dsVECTOR<dsSTRID> expected;
            m3dParseEventTags(text.c_str(), expected);
            const dsVECTOR<dsSTRID>& tags = range->GetEventTags(e);
            EXPECT_STREQ(range->GetEventText(e).CStr(), text.c_str());
            // The counts must agree before the loop below, since it indexes both lists by the same
            // t.
            ASSERT_EQ(tags.Count(), expected.Count()) << text;
            for (int32_t t = 0; t < tags.Count(); ++t)
                EXPECT_EQ(tags[t], expected[t]) << text;
        }
    }
}

TEST_F(AnmBank, TheRootPathGivesTheRootMotion)
{
    // The only path here is "hips", so nothing feeds the root motion and it has to stay at its
    // resting values.
    const int32_t plain = Load(BankFile([](fioFILE& f) { WritePaths(f, {{"hips", MovingTrack()}}); }), "plain");
    ASSERT_GE(plain, 0);
    const objTRACK& none = Bank(plain).clip.rootMotion;
    EXPECT_EQ(none.flags & (objTRACK_POS | objTRACK_ROT), 0);
    EXPECT_EQ(none.pos.x, 0.0f);
    EXPECT_EQ(none.rot.w, 1.0f) << "identity without a \"ROOT\" path";
    // The ordinary path is still read as a track; only the root motion is left without data.
    EXPECT_EQ(Bank(plain).clip.tracks.Count(), 1);

    // The registry is not cleared in between, so this bank takes a second entry beside the first.
    // Its "ROOT" path has scale 2, which tells its scale apart from the default.
    const int32_t rooted = Load(BankFile([](fioFILE& f) {
                                    WritePaths(f, {{"hips", MovingTrack()}, {"ROOT", MovingTrack(2.0f)}});
                                }),
                                "rooted");
    const animLOADED_BANK& bank = Bank(rooted);
    ASSERT_NE(bank.clip.rootMotion.posSpline, nullptr);
    m3dV at{};
    // The path's x equals the frame, so frame 30 must give 30. That shows the keys themselves
    // arrived in the root motion, not just a spline pointer.
    bank.clip.rootMotion.SamplePosition(30.0f, false, at);
    EXPECT_NEAR(at.x, 30.0f, 1e-4f);
    // The "ROOT" path keeps its place among the tracks, but its position now belongs to the root
    // motion: the spline pointer is null and the position and rotation flags are gone.
    const objTRACK* root = bank.FindPath("ROOT");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->posSpline, nullptr);
    EXPECT_EQ(root->flags & (objTRACK_POS | objTRACK_ROT), 0);
    EXPECT_NE(root->flags & objTRACK_SCALE, 0) << "the scale stays";
    EXPECT_EQ(root->scale.x, 2.0f);
    // The addresses are compared: FindPath gives the track inside the clip, not a copy, and the
    // first path written is track 0.
    EXPECT_EQ(bank.FindPath("hips"), &bank.clip.tracks[0]);
    EXPECT_EQ(bank.FindPath("nobody"), nullptr);
}

// The paths' keys live in the bank's blocks: a second path list replaces
// the first one's tracks, while the root motion taken from the first list
// (the second has no "ROOT") still reads its keys.
TEST_F(AnmBank, ASecondPathListKeepsTheFirstRootMotion)
{
    const int32_t index = Load(BankFile([](fioFILE& f) {
        WritePaths(f, {{"ROOT", MovingTrack()}, {"hips", MovingTrack()}});
        WritePaths(f, {{"arm", MovingTrack(3.0f)}});
    }));
    ASSERT_GE(index, 0);
    const animLOADED_BANK& bank = Bank(index);
    // One track, not three: the second list takes the place of the first instead of adding to it.
    ASSERT_EQ(bank.clip.tracks.Count(), 1);
    EXPECT_EQ(bank.FindPath("hips"), nullptr);
    m3dV at{};
    // The scale of 3 does not touch the translation, so frame 15 still gives 15.
    bank.clip.tracks[0].SamplePosition(15.0f, false, at);
    EXPECT_NEAR(at.x, 15.0f, 1e-4f);
    ASSERT_NE(bank.clip.rootMotion.posSpline, nullptr);
    // Frame 45 lies between the keys at 0 and 60, so both keys from the first list have to be
    // readable for x to come out as 45.
    bank.clip.rootMotion.SamplePosition(45.0f, false, at);
    EXPECT_NEAR(at.x, 45.0f, 1e-4f);
}

TEST_F(AnmBank, TheExtensionBlockReadsLayersAndProperties)
{
    // A section is registered under a name and a kind. The file holds only the names, so the
    // sections must be in place before the bank loads.
    animRegisterBankSection("hero_layers", "bank_layers",
                            BankSection("LayerList = [ { Name = base; Type = MainMultiStitch } ]"));
    animRegisterBankSection("common", "bank_seq_props_common", BankSection("PLAY_RATE = 2.0"));
    animRegisterBankSection("run_props", "bank_seq_props", BankSection("MOTION = \"LOOP\"\nTURN_SPEED = 3.5"));
    // One writer serves both loads below, so the two banks differ only in whether their loader has
    // an owner.
    const BANK_WRITER writer = [](fioFILE& f) {
        WriteSequences(f, {Sequence("run", 0.0f, 30.0f), Sequence("idle", 0.0f, 30.0f)});
        // The block follows the sequence list because its property chunk is matched against the
        // sequences already read.
        WriteExtension(f, [](fioFILE& g) {
            WriteStringChunk(g, animBANK_CHUNK_LAYERS, "hero_layers");
            WriteStringChunk(g, animBANK_CHUNK_COMMON_PROPS, "common");
            // This chunk holds one name per sequence, in the order of the list: "run_props" for
            // run and "none" for idle. WriteStringChunk puts a single string in a chunk, so it is
            // written by hand.
            fioCHUNK c;
            g.BeginChunk(animBANK_CHUNK_SEQ_PROPS, &c);
            for (const char* name : {"run_props", "none"})
                fioWriteString(&g, name, int32_t(std::strlen(name)));
            g.EndChunk(&c);
        });
    };
    auto loader = std::make_unique<animBANK_LOADER>();
    // Only the address matters, as a non-null owner. It is static so that the pointer kept in the
    // loader stays valid for as long as the bank lives.
    static const int kOwner = 0;
    loader->owner = &kOwner;
    const int32_t index = Load(BankFile(writer), "hero", std::move(loader));
    ASSERT_GE(index, 0);
    const animLOADED_BANK& bank = Bank(index);
    // The loader was moved into the load, so from here on it is reached through the bank.
    const animBANK_LOADER& l = *bank.GetLoader();
    ASSERT_EQ(l.layers.Count(), 1);
    EXPECT_EQ(l.layers[0].name, dsSTRID("base"));
    EXPECT_TRUE(l.common.IsNull()) << "released with the block";
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    // Turn speed and motion come from the section named for the first sequence.
    EXPECT_EQ(bank.sequences[0].values.GetFloat(schema.turnSpeed), 3.5f);
    EXPECT_EQ(bank.sequences[0].values.GetByte(schema.motion[0]), 2);
    // PLAY_RATE stands only in the common section, yet both sequences report 2, including idle,
    // whose own name "none" was never registered.
    EXPECT_EQ(bank.GetPlayRateBase({0, 0}), 2.0f) << "the common properties";
    EXPECT_EQ(bank.GetPlayRateBase({1, 0}), 2.0f);
    EXPECT_TRUE(bank.sequences[1].values.GetBool(schema.isFakeSet)) << "finished";

    // Without an owner the names are read but nothing is applied.
    const int32_t bare = Load(BankFile(writer), "bare");
    // The same bytes now give the default rate of 1 instead of 2, while the layer list is filled
    // either way.
    EXPECT_EQ(Bank(bare).GetPlayRateBase({0, 0}), 1.0f);
    EXPECT_EQ(Bank(bare).GetLoader()->layers.Count(), 1);
}

TEST_F(AnmBank, PropertiesNeedTheSequencesFirst)
{
    // Properties are applied only for a loader with an owner, so both banks in this test need one.
    // A loader is moved into its load, hence a new one per call.
    auto withOwner = [] {
        auto loader = std::make_unique<animBANK_LOADER>();
        static const int kOwner = 0;
        loader->owner = &kOwner;
        return loader;
    };
    // No sequences: the 590 chunk holds no names and succeeds.
    const int32_t empty = Load(BankFile([](fioFILE& f) {
                                   // A list with no records still counts as the sequence list
                                   // having been read, which is what the property chunk asks for.
                                   WriteSequences(f, {});
                                   WriteExtension(f, [](fioFILE& g) {
                                       fioCHUNK c;
                                       g.BeginChunk(animBANK_CHUNK_SEQ_PROPS, &c);
                                       g.EndChunk(&c);
                                       WriteStringChunk(g, animBANK_CHUNK_LAYERS, "none");
                                   });
                               }),
                               "empty", withOwner());
    ASSERT_GE(empty, 0);
    EXPECT_EQ(Bank(empty).GetSequenceCount(), 0);
    // Before the sequence list 590 is refused: the block ends there, the
    // bank loads.
    animRegisterBankSection("lay", "bank_layers", BankSection("LayerList = [ { Name = a; Type = BaseLayer } ]"));
    // The order is turned round: the extension block comes first, when there are no sequences for
    // the property names to belong to.
    const int32_t early = Load(BankFile([](fioFILE& f) {
                                   WriteExtension(f, [](fioFILE& g) {
                                       WriteStringChunk(g, animBANK_CHUNK_SEQ_PROPS, "x");
                                       // "lay" is registered and holds one layer, so if this chunk
                                       // were reached the loader would end up with a count of 1.
                                       WriteStringChunk(g, animBANK_CHUNK_LAYERS, "lay");
                                   });
                                   // This chunk lies outside the block. Reading it shows that the
                                   // refusal ends only the block and that the file goes on at the
                                   // right place.
                                   WriteSequences(f, {Sequence("run", 0.0f, 30.0f)});
                               }),
                               "early", withOwner());
    ASSERT_GE(early, 0);
    EXPECT_EQ(Bank(early).GetLoader()->layers.Count(), 0) << "nothing after the refused chunk";
    EXPECT_EQ(Bank(early).GetSequenceCount(), 1);
}

TEST_F(AnmBank, NamedTransitionsCompileOverTheBanksSequences)
{
    // The section names its states by sequence name. They can be matched only once the bank's
    // sequences are known, so the file below writes the sequences before this chunk.
    animRegisterBankSection("hero_tran", "bank_trans",
                            BankSection("base { transitions = [ { from = idle; to = walk; coef = 0.25; "
                                        "tran = interrupt; blend = dual } ] }"));
    const int32_t index = Load(BankFile([](fioFILE& f) {
        WriteSequences(f, {Sequence("idle", 0.0f, 30.0f), Sequence("walk", 30.0f, 60.0f)});
        WriteStringChunk(f, animBANK_CHUNK_NAMED_TRANSITIONS, "hero_tran");
    }));
    ASSERT_GE(index, 0);
    const animTRANSITION_SET& set = Bank(index).transitions;
    ASSERT_EQ(set.tables.Count(), 1);
    animTRANSITION cell;
    // Idle is sequence 0 and walk is sequence 1, so the one transition in the section must be
    // found from 0 to 1.
    ASSERT_GE(set.Get(0, 1, cell, 0), 0);
    EXPECT_EQ(cell.tran, animTRAN_INTERRUPT);
    EXPECT_EQ(cell.blend, animTranBlendFromText("dual"));
    // The coef of 0.25 comes back as the time, checked to within a hundredth.
    EXPECT_NEAR(cell.time, 0.25f, 0.01f);
}

TEST_F(AnmBank, FailedLoadsLeaveNoEntry)
{
    // An unknown top-level chunk fails the load.
    const int32_t bad = Load(BankFile([](fioFILE& f) {
        WriteSequences(f, {Sequence("run", 0.0f, 30.0f)});
        WriteStringChunk(f, 999, "x");
    }));
    EXPECT_EQ(bad, -1);
    EXPECT_EQ(animGetBankRegistry().Count(), 0);
    // So does a load without "PathBank".
    EXPECT_EQ(animGetBankRegistry().LoadBank("hero", nullptr), -1);
    EXPECT_EQ(animGetBankRegistry().Count(), 0);
    // An empty file is an empty bank.
    EXPECT_EQ(Load(BANK_FILE()), 0);
    // "test" is the name Load gives when the caller passes none.
    EXPECT_EQ(animGetBankRegistry().Find("test"), 0);
    EXPECT_STREQ(animGetBankRegistry().GetName(0), "test");
    EXPECT_STREQ(animBankExtension(), ".abk");
}

TEST_F(AnmBank, CountsAndLengthsAreBoundedByTheirChunk)
{
    // A count no chunk can hold, or more than this one holds: nothing is
    // read (or allocated); the load goes on.
    for (const int32_t count : {INT_MAX, 1000, INT_MIN}) {
        const int32_t index = Load(BankFile([count](fioFILE& f) {
            // One good record follows the false count. It is not read either: the count is judged
            // as a whole and not cut down to what fits.
            WriteSequences(f, {Sequence("run", 0.0f, 30.0f)}, &count);
            WritePaths(f, {{"hips", MovingTrack()}});
        }));
        ASSERT_GE(index, 0) << count;
        EXPECT_EQ(Bank(index).GetSequenceCount(), 0) << count;
        // The path chunk after the refused list still reads, so the reader moved on to the end of
        // the sequence chunk.
        EXPECT_EQ(Bank(index).paths.Count(), 1) << count;
        // Each round then starts from an empty registry and loads under the same name without
        // meeting the bank before it.
        animGetBankRegistry().Clear();
    }
    // A failed sequence record is stepped over and the next one reads.
    const int32_t index = Load(BankFile([](fioFILE& f) {
        // The records are built by hand because the normal writer cannot produce a broken one. The
        // list announces two: the first holds an unknown part, the second is good.
        fioCHUNK c, record, part;
        f.BeginChunk(animBANK_CHUNK_SEQUENCES, &c);
        const int32_t n = 2;
        f.WriteSwapped(&n, 4, 4);
        f.BeginChunk(765, &record);
        f.BeginChunk(999, &part);   // not a record's own
        f.EndChunk(&part);
        // Ends the list of parts inside the record. Only the unknown id is wrong; the nesting and
        // lengths are sound, so the reader can find the record's end.
        f.WriteEndChunk();
        f.EndChunk(&record);
        objWriteTemplateMaterial(f, Sequence("idle", 0.0f, 30.0f));
        f.EndChunk(&c);
    }));
    ASSERT_GE(index, 0);
    // The failed record keeps its index, so "idle" stays sequence 1. Closing the gap would shift
    // every later sequence that transitions and keys name by index.
    EXPECT_EQ(Bank(index).GetSequence({0, 0}), nullptr) << "its slot stays empty";
    ASSERT_NE(Bank(index).GetSequence({1, 0}), nullptr);
    EXPECT_STREQ(Bank(index).GetSequence({1, 0})->name.CStr(), "idle");
    // A transition table whose n x n cells do not fit its chunk is left out.
    const int32_t table = Load(BankFile([](fioFILE& f) {
                                   fioCHUNK c;
                                   f.BeginChunk(animBANK_CHUNK_TRANSITIONS, &c);
                                   // A table of 40 states has 40 x 40 = 1600 cells, while only
                                   // four bytes follow the count.
                                   const int32_t n = 40;
                                   f.WriteSwapped(&n, 4, 4);
                                   f.Write("xxxx", 4);
                                   f.EndChunk(&c);
                               }),
                               "table");
    ASSERT_GE(table, 0);
    EXPECT_EQ(Bank(table).transitions.tables.Count(), 0);
    // The counterpart to the refused table: a small one written by its own writer must load, so
    // the check above does not simply reject every table.
    animTRANSITION_TABLE good;
    good.Create(2);
    const int32_t whole = Load(BankFile([&](fioFILE& f) {
                                   fioCHUNK c;
                                   f.BeginChunk(animBANK_CHUNK_TRANSITIONS, &c);
                                   good.Write(f);
                                   f.EndChunk(&c);
                               }),
                               "whole");
    ASSERT_EQ(Bank(whole).transitions.tables.Count(), 1);
    EXPECT_EQ(Bank(whole).transitions.tables[0].GetStateCount(), 2);
}

TEST_F(AnmBank, AStringIsCutAtItsZeroAndBoundedByItsChunkAndTheFile)
{
    // The length is what the chunk claims and count is how many bytes are really written. They are
    // kept apart so that a case can lie about its length, and count is needed anyway because some
    // texts hold a zero byte inside.
    struct CASE {
        int32_t length;
        const char* bytes;   // what follows the length in the chunk
        int32_t count;
        bool ok;
        const char* text;
    } cases[] = {
        {3, "abc", 3, true, "abc"},    // whole
        {4, "ab\0d", 4, true, "ab"},   // cut at its zero
        {0, "", 0, true, ""},          // empty
        {2, "\0x", 2, true, ""},       // empty at once
        {5, "abc", 3, false, ""},      // past its chunk's end
        {-1, "abc", 3, false, ""},     // no length
    };
    for (const CASE& c : cases) {
        fioFILE_MEM w;
        w.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
        fioCHUNK chunk;
        w.BeginChunk(766, &chunk);
        w.WriteSwapped(&c.length, 4, 4);
        w.Write(c.bytes, c.count);
        w.EndChunk(&chunk);
        // These bytes follow the chunk so that the file itself does not run out. In the case of
        // length 5 with three bytes, a reader bound only by the file would take two bytes from
        // here and succeed.
        const int32_t more = 12345;   // what the next record holds
        w.WriteSwapped(&more, 4, 4);
        w.Close();
        std::vector<uint8_t> bytes(w.GetBuffer(), w.GetBuffer() + w.GetSize());
        fioFILE_MEM r;
        r.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        fioCHUNK read;
        // Reads the chunk's header and leaves the file at the string's length. The end it fills in
        // is the bound for the string.
        ASSERT_TRUE(fioReadListHeader(r, read));
        dsSTRING out;
        EXPECT_EQ(animReadBankString(r, read, out), c.ok) << c.length << " " << c.count;
        // After a refusal neither the text nor the position is checked.
        if (!c.ok)
            continue;
        EXPECT_STREQ(out.CStr(), c.text) << c.length;
        // For length 4 with a zero in third place the text is two characters long, yet all four
        // bytes are consumed. Stopping at the zero would leave the next read in the middle of the
        // string.
        EXPECT_EQ(r.GetPosition(), read.end) << "every byte of the length is taken: " << c.length;
    }
    // A length past the file's end (a chunk end that lies beyond it).
    uint8_t cut[] = {0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 'a', 'b'};
    // Here the chunk's bound is no help: it claims to end at 1000 while the buffer has 12 bytes.
    // The size of the file has to refuse the length.
    fioFILE_MEM r;
    r.OpenBuffer(cut, int32_t(sizeof cut), fioFLAG_READ);
    fioCHUNK chunk;
    chunk.id = 766;
    chunk.start = 0;
    chunk.end = 1000;
    // Position 6 is where the string's length starts. Its four bytes leave only two, "ab", for the
    // text.
    r.SetPosition(6);
    dsSTRING out;
    EXPECT_FALSE(animReadBankString(r, chunk, out));
}

TEST_F(AnmBank, ABanksSequencePlaysOnALayer)
{
    anim_test::SKELETON_FIXTURE f;
    objBODY_SET& set = f.Build("{ Name = base; Type = MainMultiStitch }");
    const int32_t index = Load(BankFile([](fioFILE& file) {
        WriteSequences(file, {Sequence("stride", 0.0f, 30.0f)});
        // Only the spine and the head get paths. The hips are left out on purpose, to see what a
        // bone without a path does.
        WritePaths(file, {{"spine", MovingTrack()}, {"head", MovingTrack()}});
    }));
    ASSERT_GE(index, 0);
    // The template has to know the bank before the layer plays from it, since this is what links
    // the bank's paths to the skeleton's bones.
    animBindBank(Bank(index), *f.tpl);
    const objBODY_KEY stride{0, int16_t(index)};
    // The addresses are compared: the body set resolves the key to the bank's own range and does
    // not keep a copy.
    EXPECT_EQ(set.GetSequence(stride), Bank(index).GetSequence(stride));
    // Playback is manual at half of a 30-frame sequence, so the position is the one given here and
    // the time step below does not carry it past frame 15.
    set.Apply(animCMD_PLAY(0, stride, animPLAYBACK_MANUAL, 0.5f));   // frame 15
    f.Frame(1.0f / 30.0f);
    EXPECT_EQ(set.GetPartKey(0), stride);
    EXPECT_NEAR(f.X(2), 15.0f, 1e-3f) << "the spine follows its path";
    EXPECT_NEAR(f.X(3), 15.0f, 1e-3f);
    EXPECT_NEAR(f.X(1), 0.0f, 1e-3f) << "the hips have no path: they keep their rest";
}

// A template bound to a bank holds it: clearing the registry leaves the
// bound clip readable, and a bank loaded next never takes its entry (its
// clip cannot come at the same address while the old one is held).
TEST_F(AnmBank, ABoundTemplateHoldsItsBankPastTheRegistrysClear)
{
    anim_test::SKELETON_FIXTURE f;
    objBODY_SET& set = f.Build("{ Name = base; Type = MainMultiStitch }");
    // The second path always has scale 2 and the first scale 1. Swapping the two names therefore
    // swaps which bone is scaled, which later tells the banks apart.
    auto load = [](const char* first, const char* second) {
        return Load(BankFile([&](fioFILE& file) {
            WriteSequences(file, {Sequence("stride", 0.0f, 30.0f)});
            WritePaths(file, {{first, MovingTrack()}, {second, MovingTrack(2.0f)}});
        }));
    };
    const int32_t first = load("spine", "head");
    ASSERT_GE(first, 0);
    animBindBank(Bank(first), *f.tpl);
    // The address is kept to look the entry up after the clear. It may be followed only while the
    // template still holds the old bank.
    const objTEMPLATE_ANIM* oldClip = &Bank(first).clip;
    // A weak pointer watches the bank without keeping it alive, so it shows when the last real
    // holder is gone.
    const std::weak_ptr<const animLOADED_BANK> old = Bank(first).weak_from_this();
    animGetBankRegistry().Clear();
    ASSERT_FALSE(old.expired()) << "the template's entry holds the bank";
    const objSHARED_CLIP* kept = f.tpl->FindSharedClip(oldClip);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->clip, oldClip);
    EXPECT_EQ(kept->clip->tracks.Count(), 2);

    // The paths the other way round: the new bank needs its own entry.
    const int32_t second = load("head", "spine");
    // The cleared registry hands out index 0 again, so the index alone cannot tell the new bank
    // from the old. The clip's address can, as the old one is still in use.
    ASSERT_EQ(second, 0);
    EXPECT_NE(&Bank(second).clip, oldClip);
    // Before it is bound, the new clip must not be found. A hit here would mean that the old
    // bank's entry was being taken for it.
    EXPECT_EQ(f.tpl->FindSharedClip(&Bank(second).clip), nullptr);
    animBindBank(Bank(second), *f.tpl);
    // Binding adds an entry and leaves the old one in place, so the template now holds both banks.
    EXPECT_EQ(f.tpl->sharedClips.Count(), 2);
    set.Apply(animCMD_PLAY(0, objBODY_KEY{0, int16_t(second)}, animPLAYBACK_MANUAL, 0.5f));   // frame 15
    f.Frame(1.0f / 30.0f);
    EXPECT_NEAR(f.X(2), 15.0f, 1e-3f) << "the spine follows the new bank's second path";
    // In the old bank the spine was the first path, with scale 1; in the new one it is the second,
    // with scale 2. A stale link between paths and bones would show as 1 here, even though the
    // position is the same in both.
    EXPECT_NEAR(f.Bone(2).GetLocal().m[0][0], 2.0f, 1e-3f) << "at its scale";

    // Dropping the entries lets the old bank go; the registry keeps the new one.
    const std::weak_ptr<const animLOADED_BANK> current = Bank(second).weak_from_this();
    // The template's entries were the last holders of the old bank, so oldClip must not be
    // followed after this.
    f.tpl->sharedClips.Destroy();
    EXPECT_TRUE(old.expired());
    EXPECT_FALSE(current.expired());
}

// A bank's names, texts, event lists and splines lie in its own blocks:
// what is copied out of it (a range, a track, the whole clip, a name) stays
// whole after the bank is released, and a spline changed after loading
// leaves the bank's block.
TEST_F(AnmBank, WhatIsCopiedOutOfABankOutlivesIt)
{
    const int32_t index = Load(BankFile([](fioFILE& f) {
        objTEMPLATE_MATERIAL run = Sequence("run", 0.0f, 60.0f);
        run.SetMarker(0, 10, "&step, &land");
        // Marker 1 is skipped, so the event list has a gap between two filled slots.
        run.SetMarker(2, 50, "&stop");
        WriteSequences(f, {run});
        WritePaths(f, {{"hips", MovingTrack()}, {"arm", MovingTrack(2.0f)}});
    }));
    ASSERT_GE(index, 0);
    // Not const, because a spline of the bank is changed further down.
    animLOADED_BANK& bank = Bank(index);
    ASSERT_NE(bank.clip.tracks[0].posSpline, nullptr);
    EXPECT_TRUE(bank.clip.tracks[0].posSpline->IsInPlace()) << "the spline lies in the bank's block";

    // These four are copies by value, made while the bank is alive: a range, the second path's
    // track, the whole clip and the first path's name. They must own everything they point to.
    const m3dANIM_RANGE range = *bank.GetSequence({0, int16_t(index)});
    const objTRACK track = bank.clip.tracks[1];
    const objTEMPLATE_ANIM clip = bank.clip;
    const dsSTRING name = bank.paths[0];
    ASSERT_NE(track.posSpline, nullptr);
    EXPECT_FALSE(track.posSpline->IsInPlace()) << "a copied track clones its splines onto the heap";
    // A key added to a loaded spline moves its keys out of the bank's block.
    bank.clip.tracks[0].posSpline->AppendKeys(1);
    // Nothing else holds the bank, so this releases it and its blocks. Everything read below comes
    // from the copies alone.
    animGetBankRegistry().Clear();

    EXPECT_STREQ(range.name.CStr(), "run");
    // Three events from two markers: the skipped slot 1 still counts, so the marker set at 2 keeps
    // that index.
    ASSERT_EQ(range.events.Count(), 3);
    EXPECT_STREQ(range.GetEventText(0).CStr(), "&step, &land");
    EXPECT_EQ(range.GetEventTags(0).Count(), 2);
    EXPECT_EQ(range.GetEventFrame(2), 50);
    EXPECT_EQ(range.GetEventTags(2).Count(), 1);
    EXPECT_STREQ(name.CStr(), "hips");
    m3dV at{};
    track.SamplePosition(30.0f, false, at);
    EXPECT_NEAR(at.x, 30.0f, 1e-4f);
    EXPECT_EQ(track.scale.x, 2.0f);
    ASSERT_EQ(clip.tracks.Count(), 2);
    // This is the copy of the very track whose spline was changed in the bank. It still gives 45
    // at frame 45.
    clip.tracks[0].SamplePosition(45.0f, false, at);
    EXPECT_NEAR(at.x, 45.0f, 1e-4f);
}

// A bank on disk in its folder reads as from memory: its sequences and
// paths whole; a name the folder lacks loads nothing.
TEST_F(AnmBank, ABankOnDiskLoadsFromItsFolder)
{
    // mkdtemp writes the folder's unique name over the X's, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tvx_bank_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const BANK_FILE bytes = BankFile([](fioFILE& f) {
        WriteSequences(f, {Sequence("run", 10.0f, 40.0f), Sequence("idle", 0.0f, 5.0f)});
        WritePaths(f, {{"hips", MovingTrack()}});
    });
    std::FILE* out = std::fopen((folder + "/hero.abk").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    // The caller gives the bare name; the file found for it is hero.abk.
    const int32_t index = animGetBankRegistry().LoadBankFromFolder(folder.c_str(), "hero", nullptr);
    const int32_t absent = animGetBankRegistry().LoadBankFromFolder(folder.c_str(), "absent", nullptr);
    // The file and folder are removed before the checks, because a failing ASSERT returns at once
    // and would leave them behind. The file goes first, as rmdir takes only an empty folder.
    std::remove((folder + "/hero.abk").c_str());
    rmdir(folder.c_str());
    ASSERT_GE(index, 0);
    EXPECT_EQ(absent, -1);
    // The absent name left no entry behind, so only the bank that loaded is counted.
    EXPECT_EQ(animGetBankRegistry().Count(), 1);
    ASSERT_EQ(Bank(index).GetSequenceCount(), 2);
    EXPECT_STREQ(Bank(index).GetSequence({1, int16_t(index)})->name.CStr(), "idle");
    EXPECT_EQ(Bank(index).GetSequence({0, int16_t(index)})->frameLength, 30.0f);
    EXPECT_EQ(Bank(index).paths.Count(), 1);
}

namespace {

// Everything a load builds, as text: each sequence's name, frames, length,
// flags and events with their tags; each path's name, flags, constants and
// its splines' kinds and keys.
std::string BankDump(const animLOADED_BANK& bank)
{
    std::string out;
    // Appends each argument followed by a space, from left to right, so neighbouring values cannot
    // run together and make two different banks look alike.
    const auto add = [&out](const auto&... parts) { ((out += parts, out += ' '), ...); };
    const auto num = [](float v) { return std::to_string(v); };
    for (const m3dANIM_RANGE& range : bank.ranges) {
        // std::to_string prints six decimals, so two dumps agree when the numbers match to that
        // precision.
        add("seq", range.name.CStr(), num(range.startFrame), num(range.endFrame), num(range.duration),
            std::to_string(range.flags));
        for (const m3dANIM_EVENT& event : range.events) {
            add("event", std::to_string(event.frame), event.text.CStr());
            for (const dsSTRID& tag : event.tags)
                add("tag", tag.GetStr());
        }
        out += '\n';
    }
    for (int32_t i = 0; i < bank.paths.Count(); ++i) {
        // Names and tracks are parallel lists: path i's name belongs to track i.
        const objTRACK& t = bank.clip.tracks[i];
        add("path", bank.paths[i].CStr(), std::to_string(t.flags), num(t.pos.x), num(t.pos.y), num(t.pos.z),
            num(t.rot.w), num(t.rot.x), num(t.scale.x), num(t.visibility));
        for (const m3dSPL* spline : {t.posSpline, t.rotSpline, t.scaleSpline, t.visSpline}) {
            // A missing spline is written as -1 instead of being left out. Without that, a key set
            // moved from one of the four slots to another could give the same text.
            add("spline", std::to_string(spline ? spline->GetKind() : -1));
            const float* keys = spline ? static_cast<const float*>(spline->GetData()) : nullptr;
            // The data size is in bytes and each key value is a 4-byte float. The test on spline
            // keeps the loop from running when there is none.
            for (int32_t k = 0; spline && k < spline->GetDataSize() / 4; ++k)
                add(num(keys[k]));
        }
        out += '\n';
    }
    return out;
}

}   // namespace

// A bank read where its bytes lie in memory builds what the general reads
// of a file on disk build: every sequence, event, tag, path and spline key.
TEST_F(AnmBank, ABankReadInMemoryMatchesTheGeneralReads)
{
    std::vector<objTEMPLATE_MATERIAL> sequences;
    for (int32_t i = 0; i < 12; ++i) {
        objTEMPLATE_MATERIAL m =
            Sequence(("seq_" + std::to_string(i)).c_str(), float(i * 10), float(i * 10 + 9), 9.0f, 0.3f);
        // Odd sequences carry one tag and even ones two, written with no separator between them.
        m.SetMarker(0, i * 10 + 2, i % 2 ? "&step" : "&step&left");
        if (i % 3 == 0)
            m.SetMarker(2, i * 10 + 5, "hit");
        sequences.push_back(m);
    }
    std::vector<std::pair<const char*, objTRACK>> paths;
    const char* const names[] = {"ROOT", "hips", "spine", "head", "hand_l"};
    for (int32_t p = 0; p < 5; ++p) {
        objTRACK t;
        t.posSpline = m3dSplCreate(2, 4);
        t.rotSpline = m3dSplCreate(7, 3);
        for (int32_t k = 0; k < 4; ++k) {
            // A position key is the frame followed by x, y and z. The values depend on both k and
            // p, so keys or paths read in the wrong order change the dump.
            const float pos[4] = {float(k * 20), float(k + p), 0.5f * float(p), -float(k)};
            t.posSpline->SetKeyRaw(k, pos);
        }
        for (int32_t k = 0; k < 3; ++k) {
            // A rotation key has five values, the frame and four more, so the two splines differ
            // in stride as well as in kind and number of keys.
            const float rot[5] = {float(k * 30), 1.0f, 0.0f, 0.1f * float(k), 0.0f};
            t.rotSpline->SetKeyRaw(k, rot);
        }
        t.scale = m3dV{1.0f + float(p), 1.0f, 1.0f};
        t.visibility = p == 4 ? 0.5f : 1.0f;
        t.flags = objTRACK_POS | objTRACK_ROT | objTRACK_SCALE | objTRACK_CONSTANT;
        paths.emplace_back(names[p], t);
    }
    const BANK_FILE bytes = BankFile([&](fioFILE& f) {
        WriteSequences(f, sequences);
        WritePaths(f, paths);
    });

    char pattern[] = "/tmp/tvx_bank_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::FILE* out = std::fopen((folder + "/walk.abk").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    // Opened through the file system instead of being read into a buffer first, so that the loader
    // gets a real file on disk.
    fioFILE* disk = fioSYSTEM::Get().Open(folder.c_str(), "walk", "abk", fioFLAG_READ);
    int32_t left = -1;
    // A null pointer here means the file does not offer its bytes in memory. Without this check
    // both loads might take the same route and the comparison would prove nothing.
    const bool general = disk && disk->GetBytesInMemory(left) == nullptr;
    // A failed open gives -1 instead of stopping, so that the cleanup below still runs; the ASSERT
    // on fromDisk then reports it.
    const int32_t fromDisk = disk ? animGetBankRegistry().LoadBankFromStream("disk", nullptr, *disk) : -1;
    if (disk)
        fioCloseFile(disk);
    std::remove((folder + "/walk.abk").c_str());
    rmdir(folder.c_str());
    EXPECT_TRUE(general);
    const int32_t fromMemory = Load(bytes, "memory");
    ASSERT_GE(fromDisk, 0);
    ASSERT_GE(fromMemory, 0);
    const std::string dump = BankDump(Bank(fromMemory));
    EXPECT_EQ(dump, BankDump(Bank(fromDisk)));
    EXPECT_EQ(Bank(fromMemory).GetSequenceCount(), 12);
    EXPECT_EQ(Bank(fromMemory).paths.Count(), 5);
    // Two dumps that lack tags would also be equal, so this makes sure that the events and their
    // tags were really read.
    EXPECT_NE(dump.find("tag"), std::string::npos) << dump;
}
