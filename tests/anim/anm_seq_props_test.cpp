// Sequence property records: the parse of a property section through the
// registry's handlers, the bits and layer index it sets on the sequence,
// the derived length values, the record's setters and file form, and the
// affected-object filter.
#include "engine/anim/anm_seq_props.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

// Parses the text into a section. A parse failure is reported with the text through EXPECT_TRUE,
// since ASSERT_TRUE needs a function returning void; the caller then still goes on with whatever
// section it gets.
psSECTION PropsParse(const std::string& text)
{
    psPARSER parser;
    psSECTION section;
    EXPECT_TRUE(parser.Parse(text.data(), text.data() + text.size(), section)) << text;
    return section;
}

// Builds a sequence that starts at frame 0. UpdateDirection runs last, once the frames and
// duration it may depend on are in place; tests that compare flags mask out the bits they are not
// about.
m3dANIM_RANGE PropsRange(float frames, float seconds)
{
    m3dANIM_RANGE r;
    r.startFrame = 0.0f;
    r.endFrame = frames;
    r.duration = seconds;
    r.UpdateDirection();
    return r;
}

// Copies the written bytes out of the file, so that a test can patch or cut them without touching
// the file object.
std::vector<uint8_t> PropsBytes(fioFILE_MEM& file)
{
    const uint8_t* p = file.GetBuffer();
    return std::vector<uint8_t>(p, p + file.GetSize());
}

}   // namespace

TEST(AnmSeqProps, CyclingSetsItsBitsAndNeverClearsReplay)
{
    struct CASE {
        std::vector<const char*> values;
        uint32_t flags;
    };
    // Each row applies its two values in order to one sequence. A later cycling value replaces the
    // earlier one: CYCLIC then NON_CYCLIC leaves only the non-cyclic bit. An unknown value such as
    // SOMETIMES clears the cycling bits, yet the replay bit survives both CYCLIC and SOMETIMES.
    const CASE cases[] = {
        {{"REPLAY_CYCLIC", "CYCLIC"}, animSEQ_CYCLIC | animSEQ_REPLAY_CYCLIC},
        {{"CYCLIC", "NON_CYCLIC"}, animSEQ_NON_CYCLIC},
        {{"NON_CYCLIC", "CYCLIC"}, animSEQ_CYCLIC},
        {{"CYCLIC", "SOMETIMES"}, 0},
        {{"REPLAY_CYCLIC", "SOMETIMES"}, animSEQ_REPLAY_CYCLIC},
    };
    animSEQ_PROP_NAMES registry;
    for (const CASE& c : cases) {
        m3dANIM_RANGE range = PropsRange(10.0f, 1.0f);
        // Bits already set by PropsRange are remembered and masked out below, so only bits added
        // by the parse are compared with the row.
        const uint32_t before = range.flags;
        animSEQ_PROPS record;
        record.sequence = &range;
        for (const char* v : c.values)
            animSeqPropsParse(registry, PropsParse(std::string("CYCLING = ") + v), record);
        EXPECT_EQ(range.flags & ~before, c.flags) << c.values[0] << " then " << c.values[1];
    }
}

TEST(AnmSeqProps, BoolKeysSetSequenceBitsOrRegisteredFlags)
{
    animSEQ_PROP_NAMES registry;
    // ROOT_MOVE is both a sequence bit and a registered flag here, so the parse has to serve both.
    // TERMINAL and SELF_DESTROYER are left unregistered and must still reach the sequence, while
    // LOUD is neither.
    const int32_t rootFlag = animPropNameAdd(registry.boolNames, "ROOT_MOVE");
    const int32_t heavy = animPropNameAdd(registry.boolNames, "HEAVY");
    const psSECTION section =
        PropsParse("ROOT_MOVE = yes\nTERMINAL = yes\nSELF_DESTROYER = yes\nHEAVY = yes\nLOUD = yes");

    m3dANIM_RANGE range = PropsRange(10.0f, 1.0f);
    animSEQ_PROPS withSequence;
    withSequence.sequence = &range;
    animSeqPropsParse(registry, section, withSequence);
    // The mask limits the comparison to the low byte, where these three bits lie; higher bits of
    // the range do not matter.
    EXPECT_EQ(range.flags & 0xFF, animSEQ_ROOT_MOVE | animSEQ_TERMINAL | animSEQ_SELF_DESTROYER);
    EXPECT_TRUE(withSequence.values.GetBool(rootFlag)) << "the record keeps the flag its bit says";
    EXPECT_TRUE(withSequence.values.GetBool(heavy));

    // Without a sequence "ROOT_MOVE" is an ordinary flag name; an
    // unregistered name is ignored.
    animSEQ_PROPS bare;
    animSeqPropsParse(registry, section, bare);
    EXPECT_TRUE(bare.values.GetBool(rootFlag));
    EXPECT_TRUE(bare.values.GetBool(heavy));
    // The two registered flags share one 32-bit word. LOUD must not add storage of its own.
    EXPECT_EQ(bare.values.BoolWordCount(), 1);
}

TEST(AnmSeqProps, FinishMarksShortSequencesFake)
{
    struct CASE {
        float frames;
        float seconds;
        bool fake;
    };
    // A sequence is fake only when it is short in both frames and time: 2 frames in 0.05 s is
    // fake, but 3 frames in 0.05 s or 2 frames in 0.1 s is not. The last row covers a duration of
    // zero.
    const CASE cases[] = {{2.0f, 0.05f, true}, {3.0f, 0.05f, false}, {2.0f, 0.1f, false}, {1.0f, 0.0f, true}};
    animSEQ_PROP_NAMES registry;
    registry.ResolveDerived();
    for (const CASE& c : cases) {
        m3dANIM_RANGE range = PropsRange(c.frames, c.seconds);
        animSEQ_PROPS record;
        record.sequence = &range;
        // Both outputs start with wrong values, so a call that returns true without writing them
        // fails the checks below.
        float length = -1.0f;
        bool fake = !c.fake;
        ASSERT_TRUE(animSeqLength(registry, record, length, fake));
        EXPECT_EQ(fake, c.fake) << c.frames << " frames in " << c.seconds << " s";
        EXPECT_FLOAT_EQ(length, c.seconds);
        // This flag says that the answer has been stored, not what it is, so it is true for rows
        // that are not fake as well.
        EXPECT_TRUE(record.values.GetBool(registry.isFakeSet));
        // Once finished, the record answers without its sequence.
        record.sequence = nullptr;
        EXPECT_TRUE(animSeqLength(registry, record, length, fake));
        EXPECT_EQ(fake, c.fake);
    }
    // With neither a sequence nor stored values there is nothing to answer from, and the call
    // reports false.
    animSEQ_PROPS empty;
    float length = 0.0f;
    bool fake = false;
    EXPECT_FALSE(animSeqLength(registry, empty, length, fake));
}

TEST(AnmSeqProps, LayerIdLooksUpTheSetsLayerNames)
{
    animSET_LAYER_NAMES layers;
    // The push order gives the layer index: "base" is 0 and "upper" is 1.
    layers.names.Push(dsSTRING("base"));
    layers.names.Push(dsSTRING("upper"));
    animSEQ_PROP_NAMES registry;
    struct CASE {
        const char* text;
        int32_t layer;
    };
    // A name missing from the set, such as LEGS, falls back to layer 0, the same result as naming
    // "base".
    const CASE cases[] = {{"LAYER_ID = upper", 1}, {"LAYER_ID = base", 0}, {"LAYER_ID = LEGS", 0}};
    for (const CASE& c : cases) {
        m3dANIM_RANGE range = PropsRange(10.0f, 1.0f);
        // Starts from an index that no row expects, so the rows for layer 0 pass only if the parse
        // really writes it.
        range.layerIndex = 7;
        animSEQ_PROPS record;
        record.sequence = &range;
        record.layers = &layers;
        animSeqPropsParse(registry, PropsParse(c.text), record);
        EXPECT_EQ(range.layerIndex, c.layer) << c.text;
        EXPECT_EQ(animSeqLayerIndex(record), c.layer);
        // The third cached byte holds the layer index too, and must agree with the sequence.
        EXPECT_EQ(record.cached[2], c.layer);
    }
}

TEST(AnmSeqProps, ValuesGrowWithTheirDefaults)
{
    animSEQ_PROP_NAMES registry;
    // SPEED is the sixth name and gets index 5. Setting it alone must grow the record to six
    // floats, with the five before it at 0.
    for (const char* name : {"A", "B", "C", "D", "E", "SPEED"})
        animPropNameAdd(registry.floatNames, name);
    animPropNameAdd(registry.stringNames, "SOUND");
    const int32_t stance = animPropEnumAdd(registry.enums, "STANCE");
    // Adding a known enum or value again returns its existing index, so repeated registration is
    // harmless to stored indices.
    EXPECT_EQ(animPropEnumAdd(registry.enums, "STANCE"), stance);
    EXPECT_EQ(animPropEnumValueAdd(registry.enums, "STANCE", "LOW"), 0);
    EXPECT_EQ(animPropEnumValueAdd(registry.enums, "STANCE", "HIGH"), 1);
    EXPECT_EQ(animPropEnumValueAdd(registry.enums, "STANCE", "LOW"), 0);
    // A value for an unknown enum gives -1 and does not create the enum, which is why the count
    // stays at 1.
    EXPECT_EQ(animPropEnumValueAdd(registry.enums, "GAIT", "RUN"), -1);
    EXPECT_EQ(registry.enums.Count(), 1);

    animSEQ_PROPS record;
    animSeqPropsParse(registry, PropsParse("SPEED = 2.5\nSOUND = step\nSTANCE = HIGH"), record);
    ASSERT_EQ(record.values.FloatCount(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(record.values.GetFloat(i), 0.0f);
    EXPECT_EQ(record.values.GetFloat(5), 2.5f);
    EXPECT_STREQ(record.values.GetStrId(0).GetStr(), "step");
    EXPECT_EQ(record.values.GetByte(stance), 1);

    // An unregistered value does not keep the earlier HIGH (1): the byte becomes 255, which is
    // also what an unset enum byte holds.
    animSeqPropsParse(registry, PropsParse("STANCE = SIDEWAYS"), record);
    EXPECT_EQ(record.values.GetByte(stance), 255);
}

TEST(AnmSeqProps, SettersRefuseIndicesOutsideTheRegistry)
{
    animSEQ_PROP_NAMES registry;
    animPropNameAdd(registry.boolNames, "X");
    animPropNameAdd(registry.floatNames, "X");
    animPropNameAdd(registry.stringNames, "X");
    animPropEnumAdd(registry.enums, "X");
    animSEQ_PROPS record;
    // The setters are joined with ||, so each next one runs only after a refusal, and the
    // expression is false only if all four refuse. No registry is attached yet: negative indices
    // and the maximum index are refused even so.
    for (int32_t bad : {-1, -100})
        EXPECT_FALSE(record.SetFloat(bad, 1.0f) || record.SetEnum(bad, 1) || record.SetString(bad, dsSTRID("x")) ||
                     record.SetBool(bad, true));
    EXPECT_FALSE(record.SetFloat(animSEQ_PROPS_MAX_INDEX, 1.0f));
    // With a registry attached, the limit becomes its number of names. Each list holds one name,
    // so index 1 is refused and index 0 accepted.
    record.registry = &registry;
    EXPECT_FALSE(record.SetFloat(1, 1.0f) || record.SetEnum(1, 1) || record.SetString(1, dsSTRID("x")) ||
                 record.SetBool(1, true));
    EXPECT_TRUE(record.SetFloat(0, 1.0f) && record.SetEnum(0, 1) && record.SetString(0, dsSTRID("x")) &&
                record.SetBool(0, true));
    // Counts of one show that the refused calls above left no grown storage behind.
    EXPECT_EQ(record.values.FloatCount(), 1);
    EXPECT_EQ(record.values.ByteCount(), 1);
    EXPECT_EQ(record.values.StrIdCount(), 1);
    EXPECT_EQ(record.values.BoolWordCount(), 1);
}

TEST(AnmSeqProps, FileFormRoundTripsFortyFlags)
{
    // No registry is attached, so the setters below take indices for which no name exists.
    animSEQ_PROPS record;
    record.name = dsSTRING("run");
    record.cached[0] = 1;
    record.cached[2] = 3;
    for (int i = 0; i < 40; ++i)
        record.SetBool(i, i % 3 == 0);
    // Setting index 1 makes two floats, and setting enum 2 below makes three bytes; the skipped
    // entries must come back with their defaults, 0 and 255.
    record.SetFloat(1, 0.75f);
    record.SetString(0, dsSTRID("footstep"));
    record.SetEnum(2, 4);

    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    record.Write(out);
    std::vector<uint8_t> bytes = PropsBytes(out);
    // name (4 + 3), three cached bytes, then the bit count
    int32_t bits = 0;
    std::memcpy(&bits, bytes.data() + 10, 4);
    // Forty flags need two 32-bit words, and the count written is that of the whole words: 2 * 32
    // = 64.
    EXPECT_EQ(bits, 64);

    fioFILE_MEM in;
    in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    animSEQ_PROPS back;
    ASSERT_TRUE(back.Read(in));
    EXPECT_EQ(in.GetBytesLeft(), 0);
    EXPECT_TRUE(back.name == "run");
    EXPECT_EQ(back.cached[0], 1);
    EXPECT_EQ(back.cached[1], 255);
    EXPECT_EQ(back.cached[2], 3);
    // Flags 40 to 63 were never set but are part of the file, and must read back as false.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(back.values.GetBool(i), i < 40 && i % 3 == 0) << i;
    ASSERT_EQ(back.values.FloatCount(), 2);
    EXPECT_EQ(back.values.GetFloat(1), 0.75f);
    EXPECT_STREQ(back.values.GetStrId(0).GetStr(), "footstep");
    ASSERT_EQ(back.values.ByteCount(), 3);
    EXPECT_EQ(back.values.GetByte(0), 255);
    EXPECT_EQ(back.values.GetByte(2), 4);
}

TEST(AnmSeqProps, RecordsWhoseCountsExceedTheFileFail)
{
    animSEQ_PROPS record;
    record.name = dsSTRING("a");
    record.SetBool(3, true);
    record.SetFloat(0, 1.0f);
    record.SetString(0, dsSTRID("s"));
    record.SetEnum(0, 1);
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    record.Write(out);
    const std::vector<uint8_t> good = PropsBytes(out);
    // Offsets of the four counts: bits at 8, floats after 32 bit words.
    const size_t bitCount = 8;
    const size_t floatCount = bitCount + 4 + 32 * 4;
    const size_t stringCount = floatCount + 8;
    const size_t byteCount = stringCount + 4 + 5;
    struct CASE {
        size_t offset;
        int32_t value;
    };
    // Counts one too high, negative and huge. 0x40000000 and 1 << 30 are the same number: times 4
    // bytes it is 2^32, which wraps to 0 in 32-bit arithmetic, so a size check must not multiply
    // in 32 bits. Were 33 flags accepted, the float count would be taken as a flag and the bits of
    // 1.0f as the float count.
    const CASE cases[] = {{bitCount, 33},   {bitCount, -1},      {bitCount, 0x40000000}, {floatCount, 2},
                          {floatCount, -5}, {stringCount, 2},    {stringCount, 1 << 30}, {byteCount, 2},
                          {byteCount, -1},  {byteCount, 1 << 20}};
    for (const CASE& c : cases) {
        // Each row patches a fresh copy, so exactly one count is wrong at a time.
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        fioFILE_MEM in;
        in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        animSEQ_PROPS back;
        EXPECT_FALSE(back.Read(in)) << "count " << c.value << " at " << c.offset;
    }
    // Tries every proper prefix of the record, from the empty buffer to one byte short, so the
    // read has to notice the end inside each field.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(cut));
        fioFILE_MEM in;
        in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        animSEQ_PROPS back;
        EXPECT_FALSE(back.Read(in)) << "cut at " << cut;
    }
}

TEST(AnmSeqProps, AffectTestNeedsEveryIncludeAndNoExclude)
{
    animAffectLists lists;
    // The include key is an array and the exclude key a single string; the latter must be read as
    // a list of one.
    lists.Read(PropsParse("affIncl = [\"arm\", \"skin\"]\naffExcl = \"cloth\""));
    ASSERT_EQ(lists.include.Count(), 2);
    ASSERT_EQ(lists.exclude.Count(), 1);
    struct CASE {
        uint8_t flags;
        const char* text;
        bool force;
        bool affected;
    };
    // The text holds block names, each followed by a blank line. Both includes must be present and
    // "cloth" absent. Flag value 4 rules an object out even when its text matches, and with force
    // set the text must also hold "export_force_animobj".
    const CASE cases[] = {
        {0, "arm\n\nskin\n\n", false, true}, {4, "arm\n\nskin\n\n", false, false},
        {0, "arm\n\n", false, false},        {0, "arm\n\nskin\n\ncloth\n\n", false, false},
        {0, "arm\n\nskin\n\n", true, false}, {0, "arm\n\nskin\n\nexport_force_animobj\n\n", true, true},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(animAffectTest(lists, c.flags, dsSTRING(c.text), c.force), c.affected)
            << c.text << " flags " << int(c.flags) << " force " << c.force;
}
