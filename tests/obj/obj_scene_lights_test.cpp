// The scene's light records: chunk 646's ratio rules, fall-off names, the
// write/read round trip, the older 641 head and damaged lists.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_scene_lights.h"
#include "engine/ps/ps_loader.h"
#include "tests/obj/obj_load_files.h"

namespace {

using objtest::BUILDER;
using objtest::BYTES;
using objtest::LOAD_FILE;

// A light list of one light: its 651 head (type 1, flag bits 0b0101) and
// whatever `body` writes before its end marker.
BYTES OneLight(const std::function<void(BUILDER&)>& body)
{
    BUILDER b;
    b.Begin(objCHUNK_LIGHTS);
    b.U32(1);
    b.Begin(651);
    b.U32(1);
    b.U8(4);   // u16 bit count 4
    b.U8(0);
    // 0x5 sets bits 0 and 2 of the four, which a later test reads back as objLIGHTR_FLAG_1 and
    // objLIGHTR_FLAG_4. Four bits fit into this one byte.
    b.U8(0x5);
    b.End();
    // The head is already closed, so the chunks of `body` follow 651 as its neighbours and are not
    // nested in it.
    body(b);
    // Two markers are needed: this one ends the chunks of the single light, inside the list, and
    // the one after End closes the list as a whole.
    b.EndMarker();
    b.End();
    b.EndMarker();
    return b.Take();
}

bool ReadLights(const BYTES& bytes, objSCENE& scene)
{
    // Has to stay alive during the call, since objReadLights is given only the scene and not the
    // file.
    LOAD_FILE file(bytes);
    return objReadLights(scene);
}

TEST(ObjSceneLights, ConePairGivesRatioAndRadius)
{
    struct CASE {
        float scaled, radius, ratio;
    };
    // The ratio is scaled / radius, held between 0 and objLIGHT_MAX_RATIO: 0.5 / 10 is 0.05, 20 /
    // 10 = 2 is cut to the maximum, and -3 / 10 becomes 0. A radius of zero or nearly zero gives
    // the maximum instead of a division that blows up. NaN compares false with everything, so the
    // way the limits are tested decides where it ends up; it has to be 0.
    const CASE cases[] = {
        {0.5f, 10.0f, 0.05f}, {20.0f, 10.0f, objLIGHT_MAX_RATIO},     {1.0f, 0.0f, objLIGHT_MAX_RATIO},
        {-3.0f, 10.0f, 0.0f}, {1.0f, 0.0000005f, objLIGHT_MAX_RATIO}, {NAN, 10.0f, 0.0f},
    };
    for (const CASE& c : cases) {
        objSCENE scene;
        ASSERT_TRUE(ReadLights(OneLight([&](BUILDER& b) {
                                   b.Begin(646);
                                   b.F32(c.scaled);
                                   b.F32(c.radius);
                                   b.End();
                               }),
                               scene))
            << c.scaled << " " << c.radius;
        ASSERT_EQ(scene.lights.Count(), 1);
        EXPECT_FLOAT_EQ(scene.lights[0].ratio, c.ratio) << c.scaled << " " << c.radius;
        // The radius is kept as stored, even where the ratio had to be limited.
        EXPECT_FLOAT_EQ(scene.lights[0].radius, c.radius);
    }
}

TEST(ObjSceneLights, FalloffNamesIgnoreCaseAndUnknownNamesStayLinear)
{
    struct CASE {
        const char* name;
        int32_t falloff;
    };
    // The whole name has to match, so "quadratics" is not taken for "quadratic". An empty name, an
    // unknown one and no name at all end in the same fall-off.
    const CASE cases[] = {
        {"QUADRATIC", objLIGHT_FALLOFF_QUADRATIC},
        {"no", objLIGHT_FALLOFF_NO},
        {"Shader_Fast", objLIGHT_FALLOFF_SHADER_FAST},
        {"cubic", objLIGHT_FALLOFF_CUBIC},
        {"shader", objLIGHT_FALLOFF_SHADER},
        {"quadratics", objLIGHT_FALLOFF_LINEAR},
        {"", objLIGHT_FALLOFF_LINEAR},
        {nullptr, objLIGHT_FALLOFF_LINEAR},
    };
    for (const CASE& c : cases) {
        objSCENE scene;
        ASSERT_TRUE(ReadLights(OneLight([&](BUILDER& b) {
                                   // A null name leaves chunk 650 out, which is a different case
                                   // from an empty string inside the chunk.
                                   if (c.name)
                                       b.TextChunk(650, c.name);
                               }),
                               scene));
        ASSERT_EQ(scene.lights.Count(), 1);
        EXPECT_EQ(scene.lights[0].falloff, c.falloff) << (c.name ? c.name : "(no chunk 650)");
    }
    EXPECT_STREQ(objLightFalloffName(objLIGHT_FALLOFF_SHADER_FAST), "shader_fast");
    // The way back has the same fallback: a number that is no fall-off is named "linear".
    EXPECT_STREQ(objLightFalloffName(17), "linear");
}

TEST(ObjSceneLights, ReadLightHasDefaultsAndItsFileFlags)
{
    objSCENE scene;
    // Chunk 647 and an unknown chunk are stepped over.
    ASSERT_TRUE(ReadLights(OneLight([](BUILDER& b) {
                               // These two stand before the colour on purpose: if either were
                               // stepped over by the wrong length, the three floats of 644 would
                               // not be found.
                               b.Begin(647);
                               b.U32(9);
                               b.End();
                               b.Begin(9999);
                               b.U32(9);
                               b.End();
                               b.Begin(644);
                               for (float f : {0.25f, 0.5f, 0.75f})
                                   b.F32(f);
                               b.End();
                           }),
                           scene));
    ASSERT_EQ(scene.lights.Count(), 1);
    const objLIGHT_RECORD& light = scene.lights[0];
    EXPECT_EQ(light.type, objLIGHT_REC_SPOT);
    EXPECT_EQ(light.flags, objLIGHTR_FLAG_1 | objLIGHTR_FLAG_4 | objLIGHTR_READ);
    EXPECT_EQ(light.colour[2], 0.75f);
    // The file stores three colour components; the fourth is not read and keeps its default of 1.
    EXPECT_EQ(light.colour[3], 1.0f);
    // From here on no chunk supplied a value, so these are the defaults of a fresh record.
    EXPECT_EQ(light.scale[0], 1.0f);
    EXPECT_EQ(light.kind, 2);
    EXPECT_EQ(light.id, -1);
    EXPECT_TRUE(light.script.IsNull());
    EXPECT_EQ(light.matrix.m[3][3], 1.0f);
}

// Two lights with every field the file keeps; the box light has a script
// section.
void FillLights(objSCENE& scene)
{
    // `box` is not touched again after the second PushDefault below, so it does not matter whether
    // growing the list moves its elements.
    objLIGHT_RECORD& box = scene.lights.PushDefault();
    box.flags = objLIGHTR_FLAG_2 | objLIGHTR_FLAG_4;
    box.name = "hall";
    box.affixes = "warm &flicker";
    psLOADER loader;
    box.script = loader.ParseText(dsSTRING("power = 3\n"), "x", "", "mem");
    box.type = objLIGHT_REC_BOX;
    box.falloff = objLIGHT_FALLOFF_CUBIC;
    box.matrix.SetRotationZDeg(90.0f);
    // The translation is set after the rotation, so the rotation call cannot overwrite it.
    box.matrix.m[3][0] = 1.0f;
    box.matrix.m[3][1] = 2.0f;
    box.matrix.m[3][2] = 3.0f;
    const float colour[3] = {0.1f, 0.2f, 0.3f};
    for (int i = 0; i < 3; ++i)
        box.colour[i] = colour[i];
    box.range[0] = 2.0f;
    box.range[1] = 8.0f;
    box.box[0] = m3dV{1.0f, 2.0f, 3.0f};
    box.box[1] = m3dV{-1.0f, -2.0f, -3.0f};
    box.box[2] = m3dV{4.0f, 5.0f, 6.0f};
    // Chunk 646 holds the scaled value and the radius, not the ratio. For 0.25 and 40 the pair has
    // to be 10 and 40, and reading divides 10 / 40 back to 0.25.
    box.ratio = 0.25f;
    box.radius = 40.0f;

    objLIGHT_RECORD& spot = scene.lights.PushDefault();
    // This light leaves affixes and script unset, so the round trip also covers a light without
    // them.
    spot.flags = objLIGHTR_FLAG_1;
    spot.name = "lamp";
    spot.type = objLIGHT_REC_SPOT;
    spot.falloff = objLIGHT_FALLOFF_NO;
    spot.matrix.SetTranslation(-5.0f, 0.0f, 0.5f);
    spot.colour[0] = 1.0f;
    spot.range[1] = 12.0f;
    spot.ratio = 0.5f;
    spot.radius = 60.0f;
}

BYTES WrittenLights(objSCENE& scene)
{
    fioFILE_MEM file;
    file.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS);
    objSetLoadFile(&file, false);
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which gtest allows only in
    // void functions.
    EXPECT_TRUE(objWriteLights(scene));
    objSetLoadFile(nullptr, false);
    file.Close();
    // Copies the bytes out, because the buffer belongs to `file`, which ends with this function.
    return BYTES(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

TEST(ObjSceneLights, WriteThenReadKeepsEveryField)
{
    objSCENE source;
    FillLights(source);
    objSCENE copy;
    // Reading replaces the list and does not append to it. If this light survived, the count below
    // would be 3.
    copy.lights.PushDefault().name = "stale";
    ASSERT_TRUE(ReadLights(WrittenLights(source), copy));
    ASSERT_EQ(copy.lights.Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const objLIGHT_RECORD& a = source.lights[i];
        const objLIGHT_RECORD& b = copy.lights[i];
        SCOPED_TRACE(a.name.CStr());
        EXPECT_EQ(b.flags, a.flags | objLIGHTR_READ);
        EXPECT_STREQ(b.name.CStr(), a.name.CStr());
        EXPECT_STREQ(b.affixes.CStr(), a.affixes.CStr());
        EXPECT_EQ(b.type, a.type);
        EXPECT_EQ(b.falloff, a.falloff);
        // The matrix is allowed a difference of 1e-6, while colour, range and radius have to come
        // back exactly.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(b.matrix.m[r][c], a.matrix.m[r][c], 1e-6f) << r << c;
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(b.colour[c], a.colour[c]);
        EXPECT_EQ(b.colour[3], 1.0f);
        EXPECT_EQ(b.range[0], a.range[0]);
        EXPECT_EQ(b.range[1], a.range[1]);
        for (int v = 0; v < 3; ++v) {
            EXPECT_EQ(b.box[v].x, a.box[v].x);
            EXPECT_EQ(b.box[v].z, a.box[v].z);
        }
        // The ratio passes through a multiplication and a division on its way, so it is compared
        // with the float tolerance.
        EXPECT_FLOAT_EQ(b.ratio, a.ratio);
        EXPECT_EQ(b.radius, a.radius);
        EXPECT_EQ(b.script.IsNull(), a.script.IsNull());
    }
    EXPECT_EQ(copy.lights[0].script.GetIntDef("power", 0), 3);
    EXPECT_STREQ(copy.lights[0].script.GetName().GetStr(), "Light hall script");
}

TEST(ObjSceneLights, ASceneWithoutLightsWritesNothingAndReadsNone)
{
    objSCENE scene;
    // Without lights not even an empty list chunk is written, so a reader has to accept finding
    // some other chunk in its place.
    EXPECT_TRUE(WrittenLights(scene).empty());

    // Another chunk next: nothing read, the position kept.
    BUILDER b;
    b.TextChunk(objCHUNK_SCENE_TEXT, "x");
    LOAD_FILE file(b.Take());
    scene.lights.PushDefault();
    EXPECT_TRUE(objReadLights(scene));
    EXPECT_TRUE(scene.lights.IsEmpty());
    // The chunk that was looked at is left unread, so the scene walk can still take it. The light
    // pushed above is dropped all the same.
    EXPECT_EQ(file.File().GetPosition(), 0);
}

TEST(ObjSceneLights, OlderHeadCarriesAPlainFlagWord)
{
    BUILDER b;
    b.Begin(objCHUNK_LIGHTS);
    b.U32(1);
    b.Begin(641);
    // 641 has the type first, like 651, but then one full 32-bit flag word in place of a bit count
    // and packed bits. 0x22 is taken over as it is, and only the read mark is added.
    b.U32(objLIGHT_REC_TUBE);
    b.U32(0x22);
    b.End();
    b.TextChunk(642, "tube");
    b.EndMarker();
    b.End();
    b.EndMarker();
    objSCENE scene;
    ASSERT_TRUE(ReadLights(b.Take(), scene));
    ASSERT_EQ(scene.lights.Count(), 1);
    EXPECT_EQ(scene.lights[0].type, objLIGHT_REC_TUBE);
    EXPECT_EQ(scene.lights[0].flags, 0x22u | objLIGHTR_READ);
    EXPECT_STREQ(scene.lights[0].name.CStr(), "tube");
}

TEST(ObjSceneLights, DamagedListsFailAndKeepTheLightsBefore)
{
    // The second light starts with its name instead of its head.
    {
        BUILDER b;
        b.Begin(objCHUNK_LIGHTS);
        b.U32(2);
        b.Begin(651);
        b.U32(0);
        b.U8(4);
        b.U8(0);
        b.U8(0);
        b.End();
        b.EndMarker();
        // The marker above ended the first light, so the second has to start with a 641 or 651
        // head. A name in that place fails the list, and no half-filled second light is left
        // behind.
        b.TextChunk(642, "headless");
        b.EndMarker();
        b.End();
        b.EndMarker();
        objSCENE scene;
        EXPECT_FALSE(ReadLights(b.Take(), scene));
        EXPECT_EQ(scene.lights.Count(), 1);
    }
    // No end marker after the list.
    {
        BYTES bytes = OneLight([](BUILDER&) {});
        // An end marker takes six bytes, so this removes just the one behind the list; the marker
        // of the light itself is still there.
        bytes.resize(bytes.size() - 6);
        objSCENE scene;
        EXPECT_FALSE(ReadLights(bytes, scene));
    }
    // A count far beyond the bytes: refused before anything is read.
    {
        BUILDER b;
        b.Begin(objCHUNK_LIGHTS);
        b.U32(0x7FFFFFFF);
        b.End();
        b.EndMarker();
        objSCENE scene;
        EXPECT_FALSE(ReadLights(b.Take(), scene));
        EXPECT_TRUE(scene.lights.IsEmpty());
    }
    // A name of 200 bytes is cut to 63 and the chunks after it still read.
    {
        const std::string longName(200, 'n');
        objSCENE scene;
        ASSERT_TRUE(ReadLights(OneLight([&](BUILDER& b) {
                                   b.TextChunk(642, longName.c_str());
                                   b.TextChunk(650, "no");
                               }),
                               scene));
        // 63 characters and the closing zero make 64 bytes. The fall-off checked next shows that
        // the rest of the long name was skipped and not taken for the next chunk.
        EXPECT_EQ(scene.lights[0].name.Length(), 63);
        EXPECT_EQ(scene.lights[0].falloff, objLIGHT_FALLOFF_NO);
    }
}

TEST(ObjSceneLights, SceneSaveAndLoadLightsKeepTheLights)
{
    objSCENE source;
    FillLights(source);
    // If the light reader stopped at the wrong offset, this byte would not be loaded.
    source.bytes.Push(7);   // written after the lights
    int saved = 0;
    const BYTES bytes = objtest::SavedBytes([&] { return source.Save(); }, &saved);
    ASSERT_EQ(saved, 1);

    objSCENE whole;
    {
        LOAD_FILE file(bytes);
        whole.Load();
    }
    ASSERT_EQ(whole.lights.Count(), 2);
    EXPECT_STREQ(whole.lights[1].name.CStr(), "lamp");
    ASSERT_EQ(whole.bytes.Count(), 1);

    objSCENE lightsOnly;
    {
        LOAD_FILE file(bytes);
        // LoadLights works on the same complete scene file and picks the light list out of it.
        EXPECT_EQ(lightsOnly.LoadLights(), 1);
    }
    ASSERT_EQ(lightsOnly.lights.Count(), 2);
    EXPECT_EQ(lightsOnly.lights[0].type, objLIGHT_REC_BOX);
}

}   // namespace
