// Animation projects built from class-tree texts over animation files kept
// by the data loader: holdings and their records, parameters, layers and
// graph nodes, transitions, procedural entries, the use count, the names a
// later class adds and the binary form.
#include "engine/anim/anm_project.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/anm_project_builder.h"
#include "engine/anim/anm_skel_dict.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/fio/fio_file_mem.h"
#include "tests/anim/anm_project_fixture.h"

using namespace anim_test;

namespace {

const std::vector<TREE_NODE> kBones = {{"ROOT", -1, 0}, {"hips", 0, 1}, {"spine", 1, 2}};

// Holdings B (files b1, b2) and A (a1); B has no "wave"; b2's "walk"
// replaces b1's. Every sequence on the layer "base"; the graph lets idle
// interrupt into walk and walk into itself.
const char* const kHero = R"(
Properties { nameDictSkel = "human" }
Classes {
 hero {
  Sequences { _TYPE_ = "FOLDER"
   idle { _TYPE_ = "SEQUENCE"; B { LAYER_ID = "base"; PLAY_RATE = 1.5; MOTION = "LOOP"; HAND_PLACEMENT = yes }
                               A { LAYER_ID = "base"; DIRECTION = "NOWHERE"; CAMERA_PRESET = "UNDEFINED";
                                   SHAKE_PRESET = "UNDEFINED"; PROC_ANIM_SET = "aim"; UNKNOWN = 3.0 } }
   walk { _TYPE_ = "SEQUENCE"; B { LAYER_ID = "base" } A { LAYER_ID = "base"; PROC_ANIM_SET = "_BY_STATE_" } }
   wave { _TYPE_ = "SEQUENCE"; A { LAYER_ID = "base" } B { LAYER_ID = "base" } }
  }
  Holdings { B { Templates = ["b1", "b2", "missing"] } A { Templates = ["a1"] } }
  AnimLayers { LayerList = [ { Name = base; Type = MainMultiStitch }, { Name = upper; Type = AuxMultiStitch } ] }
  ProcAnim {
   look { Properties { PanMaxAngle = 60.0; TiltMinAngle = -20.0 }
          Pivots { spine { PanEnabled = yes; Pan { Weight = 0.5; Angle = 10.0 } }
                   neck { PanEnabled = yes; TiltEnabled = yes; Pan { Weight = 0.5 } Tilt { Weight = 1.0 } } } }
   aim { Properties { HeightBase = 1.5 } }
  }
  animTranGraph {
   moves { transitions = [ { from = "idle"; to = "walk"; tran = "interrupt" },
                           { from = "walk"; to = "walk"; tran = "interrupt" } ] }
  }
 }
}
)";

class AnmProject : public AnimDataTest {
protected:
    void SetUp() override
    {
        AnimDataTest::SetUp();
        AddFile("b1", kBones, {{"idle", 0, 10}, {"walk", 10, 20}});
        AddFile("b2", kBones, {{"walk", 20, 30}, {"other", 30, 40}});
        AddFile("a1", kBones, {{"idle", 0, 5}, {"walk", 5, 10}, {"wave", 10, 15}});
    }

    // Fills m_project from the text; the builder's sequence table is kept.
    void Build(const char* text)
    {
        m_project.SetSchema(&animTPL_FLAGS::Get());
        animPROJECT_TREE_BUILDER builder(m_project, "hero", m_store, animGetDataLoader(), nullptr);
        animLoadClassTree(builder, ParseText(text));
        m_table = builder.GetSequenceTable();
    }
    const animSEQ_PROPS& Record(const char* holding, const char* sequence)
    {
        const animHOLDING* h = m_project.FindHolding(holding);
        EXPECT_NE(h, nullptr) << holding;
        const int32_t at = m_table.Find(sequence);
        EXPECT_GE(at, 0) << sequence;
        return h->records[at];
    }
    int32_t Index(const char* sequence) const { return m_table.Find(sequence); }

    animSKEL_DICT_STORE m_store;
    animPROJECT m_project;
    animSEQ_TABLE m_table;
};

}   // namespace

// Holdings added B, A end with A first; every holding has a record per
// sequence, a missing file binds nothing, and the later file of a holding
// wins with its own position.
TEST_F(AnmProject, HoldingsAreSortedAndBindTheirFilesSequences)
{
    Build(kHero);
    ASSERT_EQ(m_project.GetHoldingCount(), 2);
    EXPECT_STREQ(m_project.GetHolding(0)->name.CStr(), "A");
    EXPECT_STREQ(m_project.GetHolding(1)->name.CStr(), "B");
    EXPECT_EQ(m_project.FindHolding(""), m_project.GetHolding(0));
    EXPECT_EQ(m_project.FindHolding("C"), nullptr);
    EXPECT_STREQ(m_project.GetDictionaryName().CStr(), "human");
    EXPECT_TRUE(m_project.IsStreamed());
    ASSERT_EQ(m_table.entries.Count(), 3);
    const animHOLDING& b = *m_project.FindHolding("B");
    ASSERT_EQ(b.records.Count(), 3);
    EXPECT_EQ(b.files.Count(), 2);   // "missing" is not a file
    EXPECT_STREQ(b.GetRecordName(Index("wave")).CStr(), "wave");
    EXPECT_STREQ(b.GetRecordName(3).CStr(), "");
    EXPECT_STREQ(b.GetRecordName(-1).CStr(), "");

    const animSEQ_PROPS& walk = Record("B", "walk");
    ASSERT_NE(walk.sequence, nullptr);
    EXPECT_EQ(walk.sequence->startFrame, 20.0f);   // b2's
    EXPECT_EQ(walk.cached[0], 1);
    EXPECT_EQ(Record("B", "idle").cached[0], 0);
    EXPECT_EQ(Record("B", "wave").sequence, nullptr);
    EXPECT_EQ(Record("B", "wave").cached[0], 255);
    EXPECT_EQ(Record("A", "wave").sequence->startFrame, 10.0f);
    // The files were remapped to the project's dictionary.
    EXPECT_TRUE(animGetDataLoader().Find("a1")->IsRemapped());
    EXPECT_EQ(m_store.GetDictionary("human").Count(), 3);
}

// The parameters by the schema's positions.
TEST_F(AnmProject, ParametersGoToTheirSchemaPositions)
{
    Build(kHero);
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    const animSEQ_PROPS& bIdle = Record("B", "idle");
    EXPECT_FLOAT_EQ(bIdle.values.GetFloat(schema.playRate), 1.5f);
    EXPECT_EQ(bIdle.values.GetByte(schema.motion[0]), 2);   // LOOP
    EXPECT_TRUE(bIdle.values.GetBool(schema.handPlacement));
    EXPECT_EQ(bIdle.values.GetFloat(schema.linearSpeed), 0.0f);   // no root motion
    EXPECT_EQ(bIdle.values.GetStrId(schema.layerId), dsSTRID("base"));
    // TIME_LEN from the sequence (the finish ran on the layer resolution).
    EXPECT_FLOAT_EQ(bIdle.values.GetFloat(schema.timeLen), 1.0f);

    const animSEQ_PROPS& aIdle = Record("A", "idle");
    EXPECT_EQ(aIdle.values.GetByte(schema.direction[0]), 255);   // not a member
    EXPECT_EQ(aIdle.values.StrIds()[schema.cameraPreset], dsSTRID());
    EXPECT_EQ(aIdle.values.StrIds()[schema.shakePreset], dsSTRID());
    EXPECT_EQ(aIdle.values.StrIds()[schema.procAnimSet], dsSTRID("aim"));
    EXPECT_EQ(Record("A", "walk").values.StrIds()[schema.procAnimSet], dsSTRID());
    EXPECT_FALSE(aIdle.values.GetBool(schema.handPlacement));
}

// Layers resolve "LAYER_ID"; every sequence the graph names gets its
// layer's next graph node; transitions map graph nodes back to sequences.
TEST_F(AnmProject, TransitionsGoThroughTheGraph)
{
    Build(kHero);
    ASSERT_EQ(m_project.GetLayers().Count(), 2);
    EXPECT_EQ(Record("B", "walk").sequence->layerIndex, 0);
    ASSERT_NE(m_project.GetGraph(), nullptr);
    ASSERT_EQ(m_project.GetGraphLists().Count(), 2);
    EXPECT_EQ(m_project.GetGraphLists()[0].Count(), 2);   // idle, walk
    EXPECT_EQ(Record("A", "walk").cached[1], 1);
    EXPECT_EQ(Record("A", "wave").cached[1], 255);   // not in the graph

    // The graph itself lets walk interrupt into walk.
    animTRANSITION raw;
    m_project.GetGraph()->Get(1, 1, raw, 0);
    EXPECT_EQ(raw.tran, animTRAN_INTERRUPT);

    animHOLDING& b = *m_project.FindHolding("B");
    struct CASE {
        const char* from;
        const char* to;
        int32_t tran;
        const char* target;
    } cases[] = {
        {"idle", "walk", animTRAN_INTERRUPT, "walk"},
        // Asked to go to itself, an interrupting answer waits.
        {"walk", "walk", animTRAN_WAIT, "walk"},
        // B provides no "wave": its record counts as absent for its node.
        {"idle", "wave", -1, "wave"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        animTRANSITION result;
        m_project.FindTransition(Index(c.from), b, Index(c.to), result);
        EXPECT_EQ(result.sequence.index, Index(c.target));
        EXPECT_EQ(result.sequence.sub, -1);
        if (c.tran >= 0) {
            EXPECT_EQ(result.tran, c.tran);
        } else {
            animTRANSITION expected;
            m_project.GetGraph()->Get(0, -1, expected, 0);
            EXPECT_EQ(result.tran, expected.tran);
            EXPECT_EQ(result.target, expected.target);
        }
    }
    // The records' layer bytes were filled in on the way.
    EXPECT_EQ(Record("B", "idle").cached[2], 0);
    EXPECT_EQ(Record("B", "wave").cached[2], 255);

    // Without a graph the result is not touched.
    animPROJECT bare;
    animTRANSITION untouched;
    untouched.tran = animTRAN_STOP;
    bare.FindTransition(0, b, 1, untouched);
    EXPECT_EQ(untouched.tran, animTRAN_STOP);
    EXPECT_EQ(untouched.sequence.index, -1);
}

// A transition into a sequence of another layer is looked up in the
// target's layer from no node: the node of the sequence it leaves belongs
// to its own layer's list and means another sequence there.
TEST_F(AnmProject, ATransitionToAnotherLayerStartsFromNoNode)
{
    Build(R"(Classes { hero {
      Sequences { _TYPE_ = "FOLDER"
        idle { _TYPE_ = "SEQUENCE"; A { LAYER_ID = "base" } }
        wave { _TYPE_ = "SEQUENCE"; A { LAYER_ID = "upper" } } }
      Holdings { A { Templates = ["a1"] } }
      AnimLayers { LayerList = [ { Name = base; Type = MainMultiStitch }, { Name = upper; Type = AuxMultiStitch } ] }
      animTranGraph { any { groups { all = ["idle", "wave"] } }
                      waves { transitions = [ { from = "wave"; to = "wave"; tran = "stop" } ] } }
    } })");
    animHOLDING& a = *m_project.FindHolding("A");
    // idle and wave are each the first node of their layer's list.
    ASSERT_EQ(Record("A", "idle").cached[1], 0);
    ASSERT_EQ(Record("A", "wave").cached[1], 0);
    animTRANSITION fromNone, fromFirst;
    m_project.GetGraph()->Get(-1, 0, fromNone, 1);
    m_project.GetGraph()->Get(0, 0, fromFirst, 1);
    ASSERT_EQ(fromFirst.tran, animTRAN_STOP) << "the upper layer's wave to wave";
    ASSERT_NE(fromNone.tran, fromFirst.tran);
    animTRANSITION result;
    m_project.FindTransition(Index("idle"), a, Index("wave"), result);
    EXPECT_EQ(result.tran, fromNone.tran);
    EXPECT_EQ(result.sequence.index, Index("wave"));
}

// A sequence the graph names in two holdings with different layers: the
// first holding's record takes the node, the later one gets 255.
TEST_F(AnmProject, ASequenceOnTwoLayersGetsNoNodeInTheLaterHolding)
{
    Build(R"(Classes { hero {
      Sequences { _TYPE_ = "FOLDER"
        idle { _TYPE_ = "SEQUENCE"; A { LAYER_ID = "upper" } B { LAYER_ID = "base" } }
        wave { _TYPE_ = "SEQUENCE"; A { LAYER_ID = "nowhere" } } }
      Holdings { A { Templates = ["a1"] } B { Templates = ["b1"] } }
      AnimLayers { LayerList = [ { Name = base; Type = MainMultiStitch }, { Name = upper; Type = AuxMultiStitch } ] }
      animTranGraph { any { groups { all = ["idle", "wave"] } } }
    } })");
    EXPECT_EQ(Record("A", "idle").cached[1], 0);
    EXPECT_EQ(Record("B", "idle").cached[1], 255);
    EXPECT_EQ(m_table.entries[Index("idle")].layer, 1);
    // a1's "wave" names no layer there is: no node, on no list.
    EXPECT_EQ(Record("A", "wave").sequence->layerIndex, -1);
    EXPECT_EQ(Record("A", "wave").cached[1], 255);
    EXPECT_EQ(m_project.GetGraphLists()[1].Count(), 1);
}

TEST_F(AnmProject, ProceduralEntriesAndTheUseCount)
{
    Build(kHero);
    ASSERT_EQ(m_project.GetProcAnimCount(), 2);
    EXPECT_EQ(m_project.GetProcAnim(-1), nullptr);
    EXPECT_EQ(m_project.GetProcAnim(2), nullptr);
    const animPROC_ANIM* look = m_project.GetProcAnim(m_project.FindProcAnim(dsSTRID("look")));
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->panMax, 60.0f);
    EXPECT_EQ(look->tiltMin, -20.0f);
    EXPECT_EQ(look->heightBase, -1.0f);
    ASSERT_EQ(look->pivots.Count(), 2);
    ASSERT_EQ(look->pivots[animPIVOT_AXIS_PAN].Count(), 2);
    EXPECT_STREQ(look->pivots[animPIVOT_AXIS_PAN][0].bone.CStr(), "neck");   // sorted by bone
    EXPECT_EQ(look->pivots[animPIVOT_AXIS_TILT].Count(), 1);
    // A repeated name changes nothing; a pivot of a bone already there neither.
    EXPECT_EQ(m_project.AddProcAnim(1, 2, 3, 4, 5, dsSTRID("look")), m_project.FindProcAnim(dsSTRID("look")));
    m_project.GetProcAnim(0)->AddPivot(animPIVOT_AXIS_PAN, "neck", 9.0f, 9.0f);
    m_project.GetProcAnim(0)->AddPivot(99, "far", 1.0f, 1.0f);
    EXPECT_LE(m_project.GetProcAnim(0)->pivots.Count(), 2);

    EXPECT_TRUE(m_project.Release());
    EXPECT_EQ(m_project.GetUseCount(), 0);
    EXPECT_TRUE(m_project.AddRef());
    EXPECT_FALSE(m_project.AddRef());
    EXPECT_FALSE(m_project.Release());
    EXPECT_TRUE(m_project.Release());

    int a = 0, b = 0;
    EXPECT_EQ(m_project.AddBoundReference(&b), m_project.AddBoundReference(&b));
    m_project.AddBoundReference(&a);
    EXPECT_EQ(m_project.GetBoundReferences().Count(), 2);
    m_project.RemoveBoundReference(&a);
    EXPECT_EQ(m_project.GetBoundReferences().Count(), 1);
}

// A later class adding names after holdings exist: every holding gets an
// empty record at the name's place, and the earlier records keep their
// sequences and names.
TEST_F(AnmProject, ALaterClassKeepsEveryHoldingAligned)
{
    Build(R"(Classes {
      hero { Sequences { _TYPE_ = "FOLDER"; idle { _TYPE_ = "SEQUENCE" }
                         walk { _TYPE_ = "SEQUENCE"; B { LAYER_ID = "base" } } }
             Holdings { B { Templates = ["b1"] } }
             AnimLayers { LayerList = [ { Name = base; Type = MainMultiStitch } ] }
             animTranGraph { g { groups { all = ["walk"] } } } }
      late { Sequences { _TYPE_ = "FOLDER"; jump { _TYPE_ = "SEQUENCE"; B { LAYER_ID = "base" } }
                                             walk { _TYPE_ = "SEQUENCE"; B { LAYER_ID = "base" } } }
             Holdings { C { Templates = ["a1"] } } }
    })");
    ASSERT_EQ(m_table.entries.Count(), 3);
    for (const char* holding : {"B", "C"}) {
        const animHOLDING& h = *m_project.FindHolding(holding);
        ASSERT_EQ(h.records.Count(), 3) << holding;
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_STREQ(h.GetRecordName(i).CStr(), m_table.entries[i].name.CStr()) << holding << i;
    }
    EXPECT_EQ(Record("B", "walk").sequence->startFrame, 10.0f);
    EXPECT_EQ(Record("B", "jump").sequence, nullptr);
    EXPECT_EQ(Record("C", "walk").sequence->startFrame, 5.0f);
    // The graph list follows the shift: its node still names "walk".
    ASSERT_EQ(m_project.GetGraphLists()[0].Count(), 1);
    EXPECT_EQ(m_project.GetGraphLists()[0][0], Index("walk"));
}

// The name index follows the records: it answers as the bisection does
// before and after a name is inserted and after the holding is reset.
TEST(AnmHolding, FindRecordFollowsTheRecords)
{
    animSEQ_TABLE table;
    for (const char* name : {"b", "d", "f"})
        table.entries.PushDefault().name = name;
    animHOLDING holding("H", table);
    EXPECT_EQ(holding.FindRecord("d"), 1);
    EXPECT_EQ(holding.FindRecord("c"), -1);
    EXPECT_EQ(holding.FindRecord(nullptr), -1);
    EXPECT_EQ(holding.FindRecord(""), -1);
    holding.records.Insert(1, animNewProjectRecord("c"));
    EXPECT_EQ(holding.FindRecord("c"), 1);
    EXPECT_EQ(holding.FindRecord("d"), 2);
    const animHOLDING copy = holding;
    EXPECT_EQ(copy.FindRecord("f"), 3);
    table.entries[0].name = "a";
    holding.Reset("H", table);
    EXPECT_EQ(holding.FindRecord("a"), 0);
    EXPECT_EQ(holding.FindRecord("b"), -1);
    // Many names, one lookup each.
    animSEQ_TABLE many;
    for (int i = 0; i < 500; ++i)
        many.entries.PushDefault().name = dsStrFormat("s%03d", i);
    holding.Reset("M", many);
    for (int i = 0; i < 500; i += 37)
        EXPECT_EQ(holding.FindRecord(dsStrFormat("s%03d", i).CStr()), i);
}

// Saved and loaded, a project saves the same bytes again.
TEST_F(AnmProject, TheBinaryFormRoundTrips)
{
    Build(kHero);
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    ASSERT_TRUE(m_project.Save(out));
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());

    std::vector<uint8_t> copy = bytes;
    fioFILE_MEM in;
    in.OpenBuffer(copy.data(), int32_t(copy.size()), fioFLAG_READ);
    animPROJECT back;
    ASSERT_TRUE(back.Load(in));
    EXPECT_EQ(in.GetBytesLeft(), 0);
    EXPECT_EQ(back.GetSchema(), &animTPL_FLAGS::Get());
    ASSERT_EQ(back.GetHoldingCount(), 2);
    EXPECT_STREQ(back.GetHolding(1)->files[1].CStr(), "b2");
    EXPECT_EQ(back.GetHolding(1)->records[Index("walk")].cached[0], 1);
    EXPECT_EQ(back.GetLayers().Count(), 2);
    EXPECT_NE(back.GetGraph(), nullptr);
    EXPECT_STREQ(back.GetDictionaryName().CStr(), "human");
    EXPECT_NE(back.GetProcAnim(back.FindProcAnim(dsSTRID("look"))), nullptr);

    fioFILE_MEM again;
    again.OpenWrite(0, fioFLAG_WRITE);
    ASSERT_TRUE(back.Save(again));
    EXPECT_EQ(std::vector<uint8_t>(again.GetBuffer(), again.GetBuffer() + again.GetSize()), bytes);

    // Cut anywhere, it fails without reading past the bytes and leaves
    // nothing half-built.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        fioFILE_MEM shortFile;
        shortFile.OpenBuffer(part.empty() ? nullptr : part.data(), int32_t(part.size()), fioFLAG_READ);
        animPROJECT broken;
        ASSERT_FALSE(broken.Load(shortFile)) << cut;
        EXPECT_TRUE(shortFile.HasError());
        EXPECT_EQ(broken.GetHoldingCount() + broken.GetProcAnimCount() + broken.GetLayers().Count(), 0) << cut;
        EXPECT_EQ(broken.GetGraph(), nullptr);
        EXPECT_TRUE(broken.GetDictionaryName().IsEmpty());
    }
}

// A loaded project's records read their lists from the project's one block;
// a record changed afterwards takes its own lists and leaves the others as
// they were, and a record copied out outlives the project.
TEST_F(AnmProject, LoadedRecordsChangeAndOutliveTheirProjectApart)
{
    Build(kHero);
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    ASSERT_TRUE(m_project.Save(out));
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    fioFILE_MEM in;
    in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    auto back = std::make_unique<animPROJECT>();
    ASSERT_TRUE(back->Load(in));
    animHOLDING& a = *back->GetHolding(0);
    animSEQ_PROPS& idle = a.records[Index("idle")];
    animSEQ_PROPS& walk = a.records[Index("walk")];
    ASSERT_TRUE(idle.values.IsLent());
    ASSERT_TRUE(walk.values.IsLent());
    const dsSTRID aim = idle.values.GetStrId(schema.procAnimSet);
    EXPECT_EQ(aim, dsSTRID("aim"));
    const animTPL_FLAG_VALUES walkBefore = walk.values;

    ASSERT_TRUE(idle.SetFloat(schema.playRate, 3.5f));
    EXPECT_FALSE(idle.values.IsLent());
    EXPECT_EQ(idle.values.GetFloat(schema.playRate), 3.5f);
    EXPECT_EQ(idle.values.GetStrId(schema.procAnimSet), aim);
    ASSERT_TRUE(walk.values.IsLent());
    for (int32_t i = 0; i < schema.floatNames.Count(); ++i)
        EXPECT_EQ(walk.values.GetFloat(i), walkBefore.GetFloat(i)) << i;
    // Growing a list past the bound another record's lists start at.
    ASSERT_TRUE(idle.values.SetByte(200, 7));
    EXPECT_EQ(walk.values.Counts().bytes, walkBefore.Counts().bytes);

    const animSEQ_PROPS kept = walk;
    back.reset();   // the block goes with its project
    EXPECT_FALSE(kept.values.IsLent());
    for (int32_t i = 0; i < schema.floatNames.Count(); ++i)
        EXPECT_EQ(kept.values.GetFloat(i), walkBefore.GetFloat(i)) << i;
    for (int32_t i = 0; i < schema.stringNames.Count(); ++i)
        EXPECT_EQ(kept.values.GetStrId(i), walkBefore.GetStrId(i)) << i;
}

// Trailing default entries are not stored: every value reads back the same
// (to the bit: a -0 float is kept), the lists only shorter.
TEST_F(AnmProject, TrailingDefaultsAreLeftOutAndReadBackTheSame)
{
    Build(kHero);
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    animHOLDING& a = *m_project.GetHolding(0);
    animSEQ_PROPS& idle = a.records[Index("idle")];
    const int32_t lastFloat = schema.floatNames.Count() - 1;
    ASSERT_TRUE(idle.values.SetFloat(lastFloat + 40, 0.0f));
    ASSERT_TRUE(idle.values.SetByte(schema.enums.Count() + 9, 255));
    ASSERT_TRUE(idle.values.SetBool(schema.boolNames.Count() + 100, false));
    animSEQ_PROPS& walk = a.records[Index("walk")];
    ASSERT_TRUE(walk.values.SetFloat(lastFloat + 3, -0.0f));
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    ASSERT_TRUE(m_project.Save(out));
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    fioFILE_MEM in;
    in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    animPROJECT back;
    ASSERT_TRUE(back.Load(in));
    for (int32_t h = 0; h < m_project.GetHoldingCount(); ++h)
        for (int32_t r = 0; r < m_project.GetHolding(h)->records.Count(); ++r) {
            const animTPL_FLAG_VALUES& was = m_project.GetHolding(h)->records[r].values;
            const animTPL_FLAG_VALUES& is = back.GetHolding(h)->records[r].values;
            for (int32_t i = -1; i < was.FloatCount() + 2; ++i)
                EXPECT_EQ(std::bit_cast<uint32_t>(is.GetFloat(i)), std::bit_cast<uint32_t>(was.GetFloat(i))) << i;
            for (int32_t i = -1; i < was.BoolWordCount() * 32 + 2; ++i)
                EXPECT_EQ(is.GetBool(i), was.GetBool(i)) << i;
            for (int32_t i = -1; i < was.ByteCount() + 2; ++i)
                EXPECT_EQ(is.GetByte(i), was.GetByte(i)) << i;
            for (int32_t i = -1; i < was.StrIdCount() + 2; ++i)
                EXPECT_EQ(is.GetStrId(i), was.GetStrId(i)) << i;
        }
    const animTPL_FLAG_VALUES& idleBack = back.GetHolding(0)->records[Index("idle")].values;
    EXPECT_LE(idleBack.FloatCount(), lastFloat + 1);
    EXPECT_LE(idleBack.ByteCount(), schema.enums.Count());
    EXPECT_LE(idleBack.BoolWordCount(), (schema.boolNames.Count() + 31) / 32);
    EXPECT_EQ(back.GetHolding(0)->records[Index("walk")].values.FloatCount(), lastFloat + 4);
}

// The head's words and the first text offset, each damaged, are refused;
// a byte too many is too.
TEST_F(AnmProject, ADamagedBinaryFormIsRefused)
{
    Build(kHero);
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    ASSERT_TRUE(m_project.Save(out));
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    const auto word = [](std::vector<uint8_t>& b, size_t at, uint32_t value) { std::memcpy(&b[at * 4], &value, 4); };
    const struct {
        const char* what;
        size_t word;
        uint32_t value;
    } cases[] = {
        {"magic", 0, 0x12345678u},
        {"version", 1, animPROJECT_FORM_VERSION + 1},
        {"words past the end", 2, 0x7fffffffu},
        {"bytes past the end", 3, 0x7fffffffu},
        {"fewer bytes", 3, 0u},
        {"a text count past the words", 4, 0x40000000u},
        {"a first offset not 0", 5, 1u},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> damaged = bytes;
        word(damaged, c.word, c.value);
        fioFILE_MEM in;
        in.OpenBuffer(damaged.data(), int32_t(damaged.size()), fioFLAG_READ);
        animPROJECT broken;
        EXPECT_FALSE(broken.Load(in)) << c.what;
        EXPECT_EQ(broken.GetHoldingCount(), 0) << c.what;
    }
    // Words and bytes that do not add up to the parts are refused too.
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    uint32_t byteCount = 0;
    std::memcpy(&byteCount, &bytes[12], 4);
    word(longer, 3, byteCount + 1);
    fioFILE_MEM in;
    in.OpenBuffer(longer.data(), int32_t(longer.size()), fioFLAG_READ);
    animPROJECT broken;
    EXPECT_FALSE(broken.Load(in));
}

// In the other byte order it round-trips alike, and the words really are
// swapped.
TEST_F(AnmProject, TheBinaryFormRoundTripsSwapped)
{
    Build(kHero);
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE | fioFLAG_SWAP);
    ASSERT_TRUE(m_project.Save(out));
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], uint8_t(animPROJECT_FORM_MAGIC >> 24));
    fioFILE_MEM in;
    in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ | fioFLAG_SWAP);
    animPROJECT back;
    ASSERT_TRUE(back.Load(in));
    ASSERT_EQ(back.GetHoldingCount(), 2);
    EXPECT_EQ(back.GetHolding(1)->records[Index("walk")].cached[0], 1);
    EXPECT_EQ(back.GetLayers().Count(), 2);
    EXPECT_NE(back.GetGraph(), nullptr);
    fioFILE_MEM again;
    again.OpenWrite(0, fioFLAG_WRITE | fioFLAG_SWAP);
    ASSERT_TRUE(back.Save(again));
    EXPECT_EQ(std::vector<uint8_t>(again.GetBuffer(), again.GetBuffer() + again.GetSize()), bytes);
}
