// Animation layer descriptions: the factory, the "Props" keys and their
// defaults, the element's name, the binary form in both byte orders and
// its refusal of lengths and counts that do not fit, and the runtime
// layers they create and set up.
#include "engine/anim/anm_layer_desc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_layer_runtime.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

// Parses text into a section that holds the named layer sections. A failure is reported with
// EXPECT, since the ASSERT macros can't be used in a function that returns a value. The caller
// goes on with whatever was parsed, and the failing text is printed.
psSECTION LayerParse(const std::string& text)
{
    psPARSER parser;
    psSECTION section;
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), section)) << text;
    return section;
}

// Copies the names into standard strings so that EXPECT_EQ compares their contents, order and
// duplicates included, and prints them when they differ.
std::vector<std::string> LayerNames(const dsVECTOR<dsSTRING>& list)
{
    std::vector<std::string> out;
    for (const dsSTRING& s : list)
        out.emplace_back(s.CStr());
    return out;
}

// Writes the description to a memory file and returns a copy of its bytes, taken while the file is
// still open. Passing fioFLAG_SWAP as extraFlags gives the other byte order, and 0 gives the plain
// one.
std::vector<uint8_t> LayerWrite(const animLAYER_DESC& desc, uint32_t extraFlags)
{
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE | extraFlags);
    animWriteLayerDescFile(out, desc);
    const uint8_t* p = out.GetBuffer();
    return std::vector<uint8_t>(p, p + out.GetSize());
}

// Reads a description straight from the caller's bytes and takes ownership of the result, which is
// null when the read fails. The file does not record its byte order, so extraFlags must match
// those given to LayerWrite.
std::unique_ptr<animLAYER_DESC> LayerRead(std::vector<uint8_t>& bytes, uint32_t extraFlags)
{
    fioFILE_MEM in;
    in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ | extraFlags);
    return std::unique_ptr<animLAYER_DESC>(animReadLayerDescFile(in));
}

}   // namespace

TEST(AnmLayerDesc, FactoryPicksTheClassByExactName)
{
    struct CASE {
        const char* name;
        animLAYER_KIND kind;
        bool roots, anims, main, aux, auxExcl, pose;
    };
    // The flags say which description classes the object must derive from. In the table auxExcl
    // implies aux, and both main and aux imply anims, which implies roots. A pose controller has
    // roots but no anims, and MainMultiStitchNoTran is not a main description. The last three rows
    // show that a name in the wrong case, an unknown name and an empty one still yield an object,
    // of kind NONE.
    const CASE cases[] = {
        {"MainMultiStitch", animLAYER_KIND::MAIN_MULTI_STITCH, true, true, true, false, false, false},
        {"MainMultiStitchNoTran", animLAYER_KIND::MAIN_MULTI_STITCH_NO_TRAN, true, true, false, false, false, false},
        {"AuxMultiStitch", animLAYER_KIND::AUX_MULTI_STITCH, true, true, false, true, false, false},
        {"AuxWCSMultiStitch", animLAYER_KIND::AUX_WCS_MULTI_STITCH, true, true, false, true, true, false},
        {"AuxWCSAdditiveMultiStitch", animLAYER_KIND::AUX_WCS_ADDITIVE_MULTI_STITCH, true, true, false, true, true,
         false},
        {"AuxHierNoiseMultiStitch", animLAYER_KIND::AUX_HIER_NOISE_MULTI_STITCH, true, true, false, true, true, false},
        {"AuxAdditiveNoiseMultiStitch", animLAYER_KIND::AUX_ADDITIVE_NOISE_MULTI_STITCH, true, true, false, true, true,
         false},
        {"AuxNoiseMultiStitch", animLAYER_KIND::AUX_NOISE_MULTI_STITCH, true, true, false, true, false, false},
        {"BaseLayer", animLAYER_KIND::BASE_LAYER, false, false, false, false, false, false},
        {"PoseController", animLAYER_KIND::POSE_CONTROLLER, true, false, false, false, false, true},
        {"posecontroller", animLAYER_KIND::NONE, false, false, false, false, false, false},
        {"Foo", animLAYER_KIND::NONE, false, false, false, false, false, false},
        {"", animLAYER_KIND::NONE, false, false, false, false, false, false},
    };
    for (const CASE& c : cases) {
        std::unique_ptr<animLAYER_DESC> d(animCreateLayerDesc(dsSTRID(c.name)));
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->Kind(), c.kind) << c.name;
        if (c.kind == animLAYER_KIND::NONE) {
            // An unknown name is not kept: the description made for "Foo" has an empty kind id.
            EXPECT_FALSE(d->KindId().IsValid()) << c.name;
            EXPECT_STREQ(d->KindId().GetStr(), "") << c.name;
        } else {
            EXPECT_STREQ(d->KindId().GetStr(), c.name);
        }
        // Comparing the cast with the flag checks both directions, so a class that is present
        // where the table says false fails as well.
        EXPECT_EQ(dynamic_cast<animLAYER_DESC_ROOTS*>(d.get()) != nullptr, c.roots) << c.name;
        EXPECT_EQ(dynamic_cast<animLAYER_DESC_ANIMS*>(d.get()) != nullptr, c.anims) << c.name;
        EXPECT_EQ(dynamic_cast<animLAYER_DESC_MAIN*>(d.get()) != nullptr, c.main) << c.name;
        EXPECT_EQ(dynamic_cast<animLAYER_DESC_AUX*>(d.get()) != nullptr, c.aux) << c.name;
        EXPECT_EQ(dynamic_cast<animLAYER_DESC_AUX_EXCL*>(d.get()) != nullptr, c.auxExcl) << c.name;
        EXPECT_EQ(dynamic_cast<animLAYER_DESC_POSE*>(d.get()) != nullptr, c.pose) << c.name;
    }
}

TEST(AnmLayerDesc, AuxWithoutPropsTakesTheDefaultsAndZeroBlendIsKept)
{
    const psSECTION root = LayerParse("a { Type = AuxMultiStitch }\n"
                                      "b { Type = AuxMultiStitch; Props { BlendTime = 0.0; Weight = 0.5; "
                                      "MaxTreeDepth = 3.7 } }");
    animNAMED_LAYER_DESC a = animReadLayerDesc(root.GetSectionDef("a"));
    const auto* aux = dynamic_cast<const animLAYER_DESC_AUX*>(a.desc.Get());
    ASSERT_NE(aux, nullptr);
    EXPECT_EQ(a.desc.UseCount(), 1);
    EXPECT_FLOAT_EQ(aux->weight, 0.0f);
    EXPECT_EQ(aux->maxTreeDepth, 0);
    // -1 stands for a blend time that was not given. It has to differ from 0, which is a valid
    // request for no blend time and is kept as written in b.
    EXPECT_FLOAT_EQ(aux->blendTime, -1.0f);
    EXPECT_EQ(aux->rootNames.Count(), 0);
    EXPECT_EQ(aux->animNames.Count(), 0);

    animNAMED_LAYER_DESC b = animReadLayerDesc(root.GetSectionDef("b"));
    aux = dynamic_cast<const animLAYER_DESC_AUX*>(b.desc.Get());
    ASSERT_NE(aux, nullptr);
    EXPECT_FLOAT_EQ(aux->blendTime, 0.0f);
    EXPECT_FLOAT_EQ(aux->weight, 0.5f);
    // The text gives 3.7; the fraction is dropped, not rounded up to 4.
    EXPECT_EQ(aux->maxTreeDepth, 3);
}

TEST(AnmLayerDesc, ListsKeepOrderAndTheNameSetsKeepEachNameOnceSorted)
{
    const psSECTION root = LayerParse("upper { Type = AuxWCSMultiStitch; Name = \"\"; Props {\n"
                                      "  RootObjectNameList = [spine, arm, spine]\n"
                                      "  RootObjectNameExclList = [hand, Hand, hand, finger]\n"
                                      "  RootObjectNameInclList = [head, Neck]\n"
                                      "  affIncl = [skin]; affExcl = [cloth, hair]\n"
                                      "  AnimList = [wave, point]\n"
                                      "  listObjExlAdditive = [arm, neck]\n"
                                      "} }\n"
                                      "plain { Type = MainMultiStitch; Name = legs }");
    animNAMED_LAYER_DESC upper = animReadLayerDesc(root.GetSectionDef("upper"));
    // The empty Name in the text counts as no name, so the section's own name is used. Below, Name
    // = legs replaces the section name "plain".
    EXPECT_STREQ(upper.name.GetStr(), "upper");
    const auto* d = dynamic_cast<const animLAYER_DESC_AUX_EXCL*>(upper.desc.Get());
    ASSERT_NE(d, nullptr);
    // The root list is an ordered list, not a set, so the second spine stays.
    EXPECT_EQ(LayerNames(d->rootNames), (std::vector<std::string>{"spine", "arm", "spine"}));
    // The set drops the repeated hand but keeps Hand, since names that differ in case are
    // different names. Sorting is by character code, where capitals come before small letters:
    // hand, Hand, hand, finger becomes Hand, finger, hand.
    EXPECT_EQ(LayerNames(d->exclNames.names), (std::vector<std::string>{"Hand", "finger", "hand"}));
    EXPECT_EQ(LayerNames(d->inclNames.names), (std::vector<std::string>{"Neck", "head"}));
    EXPECT_EQ(LayerNames(d->affect.include), (std::vector<std::string>{"skin"}));
    EXPECT_EQ(LayerNames(d->affect.exclude), (std::vector<std::string>{"cloth", "hair"}));
    EXPECT_EQ(LayerNames(d->animNames), (std::vector<std::string>{"wave", "point"}));
    EXPECT_EQ(LayerNames(d->additiveExclNames), (std::vector<std::string>{"arm", "neck"}));
    EXPECT_TRUE(d->exclNames.Contains("Hand"));
    EXPECT_FALSE(d->exclNames.Contains("HAND"));

    animNAMED_LAYER_DESC legs = animReadLayerDesc(root.GetSectionDef("plain"));
    EXPECT_STREQ(legs.name.GetStr(), "legs");
    EXPECT_EQ(legs.desc->Kind(), animLAYER_KIND::MAIN_MULTI_STITCH);
}

TEST(AnmLayerDesc, SharedDescriptionsAreOneObject)
{
    const psSECTION root = LayerParse("e { Type = PoseController }");
    animNAMED_LAYER_DESC named = animReadLayerDesc(root.GetSectionDef("e"));
    {
        // Copying the pointer shares the object and raises the count to 2. The inner scope ends
        // the copy's life, which must bring the count back to 1.
        animLAYER_DESC_PTR other = named.desc;
        EXPECT_EQ(other.Get(), named.desc.Get());
        EXPECT_EQ(named.desc.UseCount(), 2);
    }
    EXPECT_EQ(named.desc.UseCount(), 1);
}

TEST(AnmLayerDesc, BinaryFormRoundTripsInBothByteOrders)
{
    const psSECTION root = LayerParse("m { Type = MainMultiStitch; Props {\n"
                                      "  RootObjectNameList = [pelvis, pelvis]; RootObjectNameExclList = [b, a]\n"
                                      "  RootObjectNameInclList = [head]; affIncl = [skin]; affExcl = [cloth]\n"
                                      "  AnimList = [idle, walk]; MaxTreeDepth = 4 } }\n"
                                      "x { Type = AuxHierNoiseMultiStitch; Props { Weight = 0.25; BlendTime = 0.5; "
                                      "MaxTreeDepth = 2; listObjExlAdditive = [arm] } }");
    // Each pass writes and reads with the same flag, so the values must come back equal in either
    // byte order.
    for (uint32_t swap : {0u, fioFLAG_SWAP}) {
        animNAMED_LAYER_DESC m = animReadLayerDesc(root.GetSectionDef("m"));
        std::vector<uint8_t> bytes = LayerWrite(*m.desc, swap);
        std::unique_ptr<animLAYER_DESC> back = LayerRead(bytes, swap);
        ASSERT_NE(back, nullptr);
        const auto* a = dynamic_cast<const animLAYER_DESC_MAIN*>(m.desc.Get());
        const auto* b = dynamic_cast<const animLAYER_DESC_MAIN*>(back.get());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(LayerNames(b->rootNames), LayerNames(a->rootNames));
        // The text lists b before a. The set was sorted when it was parsed, and the order holds
        // through the file.
        EXPECT_EQ(LayerNames(b->exclNames.names), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(LayerNames(b->inclNames.names), LayerNames(a->inclNames.names));
        EXPECT_EQ(LayerNames(b->affect.include), (std::vector<std::string>{"skin"}));
        EXPECT_EQ(LayerNames(b->affect.exclude), (std::vector<std::string>{"cloth"}));
        EXPECT_EQ(LayerNames(b->animNames), LayerNames(a->animNames));
        EXPECT_EQ(b->maxTreeDepth, 4);

        // A second description covers the fields that the main one lacks: weight, blend time and
        // the additive exclusions. Its root and animation lists are empty, so empty lists make the
        // round trip too.
        animNAMED_LAYER_DESC x = animReadLayerDesc(root.GetSectionDef("x"));
        bytes = LayerWrite(*x.desc, swap);
        back = LayerRead(bytes, swap);
        const auto* e = dynamic_cast<const animLAYER_DESC_AUX_EXCL*>(back.get());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Kind(), animLAYER_KIND::AUX_HIER_NOISE_MULTI_STITCH);
        EXPECT_FLOAT_EQ(e->weight, 0.25f);
        EXPECT_FLOAT_EQ(e->blendTime, 0.5f);
        EXPECT_EQ(e->maxTreeDepth, 2);
        EXPECT_EQ(LayerNames(e->additiveExclNames), (std::vector<std::string>{"arm"}));
    }
    // The field order is fixed: the first word after the kind is the root
    // list's count, in the file's byte order.
    animNAMED_LAYER_DESC m = animReadLayerDesc(root.GetSectionDef("m"));
    const std::vector<uint8_t> little = LayerWrite(*m.desc, 0);
    const std::vector<uint8_t> big = LayerWrite(*m.desc, fioFLAG_SWAP);
    // The kind is stored as a 4-byte length followed by its characters, with no terminator.
    // "MainMultiStitch" has 15 characters, so the root count starts at byte 19. It is 2 because
    // pelvis is listed twice and the list keeps duplicates.
    const size_t at = 4 + std::strlen("MainMultiStitch");
    EXPECT_EQ((std::vector<uint8_t>(little.begin() + at, little.begin() + at + 4)), (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ((std::vector<uint8_t>(big.begin() + at, big.begin() + at + 4)), (std::vector<uint8_t>{0, 0, 0, 2}));
}

TEST(AnmLayerDesc, BaseAndUnknownKindsWriteOnlyTheirKind)
{
    std::unique_ptr<animLAYER_DESC> base(animCreateLayerDesc(dsSTRID("BaseLayer")));
    std::vector<uint8_t> bytes = LayerWrite(*base, 0);
    // The 4-byte length and the 9 characters make 13 bytes, with no field after them.
    EXPECT_EQ(bytes.size(), 4 + std::strlen("BaseLayer"));
    std::unique_ptr<animLAYER_DESC> back = LayerRead(bytes, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Kind(), animLAYER_KIND::BASE_LAYER);

    std::unique_ptr<animLAYER_DESC> foo(animCreateLayerDesc(dsSTRID("Foo")));
    bytes = LayerWrite(*foo, 0);
    // Kind NONE is written as an empty kind string, which is just a length of 0. Reading it gives
    // a description of kind NONE, not null, since null is the answer of a failed read.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
    back = LayerRead(bytes, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Kind(), animLAYER_KIND::NONE);
    EXPECT_EQ(dynamic_cast<animLAYER_DESC_ROOTS*>(back.get()), nullptr);
}

TEST(AnmLayerDesc, BadLengthsCountsAndEarlyEndsFailTheRead)
{
    const psSECTION root = LayerParse(
        "x { Type = AuxWCSMultiStitch; Props { RootObjectNameList = [spine]; listObjExlAdditive = [arm] } }");
    animNAMED_LAYER_DESC x = animReadLayerDesc(root.GetSectionDef("x"));
    const std::vector<uint8_t> good = LayerWrite(*x.desc, 0);
    // The kind takes 4 + 17 = 21 bytes. The root count is therefore at byte 21 and the length of
    // the first root name, spine, at byte 25. The cases below overwrite these words, so a change
    // in the field order has to be followed here.
    const size_t kindEnd = 4 + std::strlen("AuxWCSMultiStitch");
    struct CASE {
        size_t offset;
        int32_t value;
        const char* what;
    };
    const CASE cases[] = {
        {0, 1000, "kind length past the end"},
        {0, -1, "negative kind length"},
        {kindEnd, 0x7fffffff, "root count past the end"},
        {kindEnd, -3, "negative root count"},
        {kindEnd + 4, 500, "root name length past the end"},
    };
    for (const CASE& c : cases) {
        std::vector<uint8_t> bytes = good;
        // The offset may be 21 or 25, so the word is copied bytewise instead of being stored
        // through an int32_t pointer, which would need alignment.
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        // The file is opened here, not through LayerRead, because its error state is checked after
        // the read.
        fioFILE_MEM in;
        in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        EXPECT_EQ(animReadLayerDescFile(in), nullptr) << c.what;
        EXPECT_TRUE(in.HasError()) << c.what;
    }
    // Tries every proper prefix, from no bytes up to one byte short. The full length is left out
    // since it reads well. No field is optional at the end, so even one missing byte must fail the
    // read.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + cut);
        EXPECT_EQ(LayerRead(bytes, 0), nullptr) << "cut at " << cut;
    }
}

namespace {

// An instance of a template with the sequences idle, wave and point, over
// the tree root (no channel) -> spine(0) -> {arm(1) -> hand(2), neck(3)},
// with the template's animation set attached.
class AnmLayerCreate : public ::testing::Test {
protected:
    // Builds the template first, then the node tree, then the body set. The object table is built
    // after the tree is adopted, and the set is attached to the instance before it is initialised,
    // since the layers made later look it up through the instance.
    void SetUp() override
    {
        m_tpl.anim = new objTEMPLATE_ANIM;
        for (const char* name : {"idle", "wave", "point"}) {
            objANIM_SEQUENCE& seq = m_tpl.anim->sequences.PushDefault();
            seq.name = name;
            seq.endFrame = 30.0f;
        }
        // The third argument is the channel. The root has -1, and every other node's channel is
        // its index less one: spine is index 1 on channel 0.
        m3dOBJECT* root = Node("root", 0, -1, nullptr);
        m3dOBJECT* spine = Node("spine", 1, 0, root);
        Node("hand", 3, 2, Node("arm", 2, 1, spine));
        Node("neck", 4, 3, spine);
        m_instance.tpl = &m_tpl;
        m_instance.AdoptTree(root);
        m_instance.BuildObjectTable(false);
        m_set = new objBODY_SET(&m_instance);
        anmAttachBodySet(&m_instance, m_set);
        m_set->InitFromFactories(nullptr, 0);
    }
    // Takes the set and the template off the instance before the members are destroyed. The
    // template is a plain member of the fixture, so it must not be deleted through the instance.
    void TearDown() override
    {
        anmAttachBodySet(&m_instance, nullptr);
        m_instance.tpl = nullptr;
    }

    // Makes one named node. The index is the node's place in the instance's object table, so
    // GetObject(1) is spine, and a channel of -1 means that no animation channel drives it. A null
    // parent leaves the node as the root of a tree.
    static m3dOBJECT* Node(const char* name, int16_t index, int16_t channel, m3dOBJECT* parent)
    {
        m3dOBJECT* o = m3dOBJECT::Create();
        o->SetName(name);
        o->nodeIndex = index;
        o->nodeId = channel;
        if (parent)
            m3dOBJECT::LinkToParent(o, parent);
        return o;
    }

    // Creates the runtime layer described by the section "e" in text and hands it to the caller.
    // The description is released on return, so the tests look at a layer that has outlived it. A
    // part of another class is deleted here and null is returned, which is why the tests assert on
    // the result.
    std::unique_ptr<animLAYER_RUNTIME> Create(const char* text, int32_t layerIndex)
    {
        const psSECTION root = LayerParse(text);
        animNAMED_LAYER_DESC named = animReadLayerDesc(root.GetSectionDef("e"));
        objBODY_PART* part = named.desc->CreateLayer(&m_instance, layerIndex, false);
        auto* layer = dynamic_cast<animLAYER_RUNTIME*>(part);
        if (!layer)
            delete part;
        return std::unique_ptr<animLAYER_RUNTIME>(layer);
    }

    // Gives the index of the layer a sequence is bound to. The name must be one of the template's
    // three sequences, because the part found is used without a check.
    int32_t LayerOf(const char* sequence) const { return m_set->FindPart(m_set->FindKeyByName(sequence))->layerIndex; }

    // Members are destroyed in reverse order, so the template is still there while the instance
    // goes.
    objTEMPLATE m_tpl;
    objINSTANCE m_instance;
    objBODY_SET* m_set = nullptr;
};

}   // namespace

TEST_F(AnmLayerCreate, AuxLayerTakesItsNodesSequencesAndFader)
{
    // AnimList also names "nothing", which the template does not have. The layer is created all
    // the same, and wave is still bound.
    std::unique_ptr<animLAYER_RUNTIME> layer =
        Create("e { Type = AuxWCSMultiStitch; Props { RootObjectNameList = [spine]; AnimList = [wave, nothing]\n"
               "  MaxTreeDepth = 2; Weight = 0.75; BlendTime = 0.0; listObjExlAdditive = [arm] } }",
               2);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Kind(), animLAYER_KIND::AUX_WCS_MULTI_STITCH);
    EXPECT_EQ(layer->instance, &m_instance);
    EXPECT_EQ(layer->GetBodySet(), m_set);
    // The root name spine brings in its whole subtree: spine, arm, hand and neck, in that order.
    ASSERT_EQ(layer->nodes.Count(), 4);
    EXPECT_EQ(layer->nodes.FirstRoot(), m_instance.GetObject(1));
    // Excluding arm flags its subtree too, so hand is marked with it, while spine and neck stay
    // clear.
    const uint8_t flags[] = {0, animNODE_NO_ADDITIVE, animNODE_NO_ADDITIVE, 0};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(layer->nodes[i].flags, flags[i]) << i;
    EXPECT_EQ(layer->maxTreeDepth, 2);
    EXPECT_FLOAT_EQ(layer->fader.target, 0.75f);
    // A blend time of 0 from the text is taken as it is; the layer's own 0.18 stays only when none
    // was given.
    EXPECT_FLOAT_EQ(layer->fader.defaultBlendTime, 0.0f);
    EXPECT_EQ(LayerOf("wave"), 2);
    // A sequence that no AnimList names stays with layer 0.
    EXPECT_EQ(LayerOf("idle"), 0);
}

TEST_F(AnmLayerCreate, DefaultsKeepTheLayersOwnValuesAndTheLastBindingWins)
{
    std::unique_ptr<animLAYER_RUNTIME> aux = Create("e { Type = AuxMultiStitch; Props { AnimList = [point] } }", 1);
    ASSERT_NE(aux, nullptr);
    // The description holds -1 here, which must not reach the fader.
    EXPECT_FLOAT_EQ(aux->fader.defaultBlendTime, 0.18f);
    EXPECT_FLOAT_EQ(aux->fader.target, 0.0f);
    EXPECT_EQ(aux->nodes.Count(), 4);   // every animated subtree from the root
    // The first layer has already bound point to index 1. This one names it again with index 3,
    // and the later binding replaces the earlier.
    std::unique_ptr<animLAYER_RUNTIME> main =
        Create("e { Type = MainMultiStitch; Props { AnimList = [point, idle]; MaxTreeDepth = 5 } }", 3);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->maxTreeDepth, 5);
    EXPECT_EQ(LayerOf("point"), 3);
    EXPECT_EQ(LayerOf("idle"), 3);
}

TEST_F(AnmLayerCreate, PoseLayerRecordsOnlyTheInstanceAndBaseKindsAreNotSetUp)
{
    std::unique_ptr<animLAYER_RUNTIME> pose =
        Create("e { Type = PoseController; Props { RootObjectNameList = [arm] } }", 1);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->instance, &m_instance);
    // The fixture's set is attached to the instance, yet a pose layer does not record it.
    EXPECT_EQ(pose->GetBodySet(), nullptr);
    // The subtree of arm is arm and hand.
    EXPECT_EQ(pose->nodes.Count(), 2);
    EXPECT_FLOAT_EQ(pose->fader.target, 1.0f);
    // These kinds do create a part, though not an animLAYER_RUNTIME. The test calls CreateLayer
    // directly because the Create helper would delete such a part and return null, hiding that one
    // was made.
    for (const char* type : {"BaseLayer", "Foo"}) {
        std::unique_ptr<animLAYER_DESC> d(animCreateLayerDesc(dsSTRID(type)));
        std::unique_ptr<objBODY_PART> part(d->CreateLayer(&m_instance, 1, false));
        ASSERT_NE(part, nullptr) << type;
        EXPECT_EQ(dynamic_cast<animLAYER_RUNTIME*>(part.get()), nullptr) << type;
    }
}
