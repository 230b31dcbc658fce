// The common define block and the rules every pass applies to its key.
#include "engine/pass/vid_pass_common.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <string>
#include <vector>

#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass_obj.h"
#include "tests/pass/pass_rows.h"

namespace {

using NAMES = std::vector<std::string>;

// The table comes from the real registration, so a rule applied with it can be checked against the
// entries that this pass has. Index vidPASS_NONE is allowed and leaves entry 96 without a name.
vidPASS_DEFINES CommonTable(int32_t passIndex)
{
    vidPASS_DEFINES defines;
    vidPassRegisterCommonDefines(defines, passIndex);
    return defines;
}

// The defines of the common rules for a draw, as names.
NAMES CommonKey(int32_t passIndex, const vidSTREAM_MASK& streams, const vidPASS_OBJ& object,
                const vidRENDER_BLOCK& block = vidRENDER_BLOCK(), const vidPASS_PLATFORM& platform = {},
                uint8_t renderFlags = 0, vidSHADER_FEATURES features = 0)
{
    const vidPASS_DEFINES defines = CommonTable(passIndex);
    vidSHADER_KEY key;
    // The key starts empty and only the common rules run on it, so the names returned come from
    // them. Alpha kill has a rule of its own, vidPassApplyAlphaKillRule, and is tested apart.
    vidPassApplyCommonRules(defines, key, streams, object, features, block, platform, renderFlags);
    NAMES names = tvxtest::KeyDefineNames(defines, key);
    // The platform rule's "_AP_PC" of the default platform is left out.
    std::erase(names, std::string("_AP_PC"));
    return names;
}

// Builds a mask from stream bit numbers 0-63. Numbers from 32 up belong to the second word: stream
// 34 is bit 2 of words[1]. An empty list gives a mask with no streams.
vidSTREAM_MASK Streams(std::initializer_list<int32_t> bits)
{
    vidSTREAM_MASK m;
    for (int32_t b : bits)
        m.Set(b);
    return m;
}

vidPASS_OBJ Object(uint8_t space, uint8_t skin = vidOBJ_SKIN_NONE, uint8_t billboard = vidOBJ_BILLBOARD_NONE)
{
    vidPASS_OBJ o;
    o.coordSpace = space;
    o.skinType = skin;
    o.billboard = billboard;
    return o;
}

TEST(PassCommonRules, StreamBitsSetTheirDefines)
{
    const vidPASS_OBJ local = Object(vidOBJ_COORD_LOCAL);
    const struct {
        const char* what;
        vidSTREAM_MASK streams;
        NAMES names;
    } cases[] = {
        {"instanced weights alone: no instancing", Streams({10}), {"_INSTANCED_WEIGHT"}},
        {"bit 20 sets nothing", Streams({20}), {}},
        {"bit 25 sets nothing", Streams({25}), {}},
        {"bits 0, 51, 61-63 set nothing", Streams({0, 51, 61, 62, 63}), {}},
        {"instanced positions", Streams({4}), {"_INSTANCING", "_INSTANCED_VERT"}},
        {"an instanced colour of the second word", Streams({34}), {"_INSTANCING", "_INSTANCED_COL1"}},
        {"the last stream define", Streams({60}), {"_INSTANCING", "_TEX4_INSTANCED"}},
        {"second-word bytes", Streams({50, 52}), {"_TEX4_4D", "_TEX1_4D_BYTE"}},
        {"positions kinds", Streams({1, 2, 3}), {"_VERT_2D", "_VERT_4D", "_COMPRESSED_VERT"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommonKey(vidPASS_INDEX_GLT, c.streams, local), c.names) << c.what;
    // Each bit alone sets the define of the table (with instancing for
    // the instanced streams) and nothing else.
    const vidPASS_DEFINES defines = CommonTable(vidPASS_INDEX_GLT);
    for (int32_t bit = 0; bit < 64; ++bit) {
        const int32_t define = vidStreamDefine(bit);
        // Seven bits have no define: 0, 20, 25, 51 and 61-63. The list is written out here, so a
        // gap closed or opened in vidStreamDefine fails the test.
        const bool none = bit == 0 || bit == 20 || bit == 25 || bit == 51 || bit > 60;
        EXPECT_EQ(define < 0, none) << bit;
        vidSHADER_KEY key;
        vidPassApplyCommonRules(defines, key, Streams({bit}), local, 0, vidRENDER_BLOCK(), vidPASS_PLATFORM(), 0);
        // The default platform sets _AP_PC, which is no stream define, so its bit is cleared
        // before the whole keys are compared. The index splits into word and bit: index 130, for
        // example, gives word 130 >> 5 = 4 and bit 130 & 31 = 2.
        key.words[vidDEF_AP_PC >> 5] &= ~(1u << (vidDEF_AP_PC & 31));
        vidSHADER_KEY expected;
        if (define >= 0)
            expected.Set(define);
        // Fourteen streams also bring in _INSTANCING: 4, 14, 26-29, 33-35 and 56-60. Stream 10,
        // the instanced weight, is left out: it sets its own define alone, so its key holds one
        // bit where stream 4 gives two.
        const bool instanced =
            (bit >= 26 && bit <= 29) || bit == 4 || bit == 14 || (bit >= 33 && bit <= 35) || (bit >= 56 && bit <= 60);
        if (instanced)
            expected.Set(vidDEF_INSTANCING);
        EXPECT_TRUE(key == expected) << bit;
    }
    EXPECT_EQ(vidStreamDefine(64), -1);
    EXPECT_EQ(vidStreamDefine(-1), -1);
}

TEST(PassCommonRules, SpaceSkinAndBillboardDefines)
{
    const vidSTREAM_MASK none;
    // Skin and world space cancel each other: a dual_quat object in world space gets neither
    // define. A billboard counts in local space but not in screen space, where only the space
    // define stays. An axis billboard sets the general define as well as the one for its axis.
    const struct {
        const char* what;
        vidPASS_OBJ object;
        NAMES names;
    } cases[] = {
        {"local, plain", Object(vidOBJ_COORD_LOCAL), {}},
        {"world", Object(vidOBJ_COORD_WORLD), {"COMMON_VP_WORLD_SPACE"}},
        {"screen", Object(vidOBJ_COORD_SCREEN), {"COMMON_VP_SCREEN_SPACE"}},
        {"proj", Object(vidOBJ_COORD_PROJ), {"COMMON_VP_PROJ_SPACE"}},
        {"world and dual_quat: neither", Object(vidOBJ_COORD_WORLD, vidOBJ_SKIN_DUAL_QUAT), {}},
        {"local and dual_quat", Object(vidOBJ_COORD_LOCAL, vidOBJ_SKIN_DUAL_QUAT), {"COMMON_VP_USE_SKIN"}},
        {"local and compound", Object(vidOBJ_COORD_LOCAL, vidOBJ_SKIN_COMPOUND), {"COMMON_VP_USE_SKIN_COMPOUND"}},
        {"a simple billboard in screen space",
         Object(vidOBJ_COORD_SCREEN, vidOBJ_SKIN_NONE, vidOBJ_BILLBOARD_SIMPLE),
         {"COMMON_VP_SCREEN_SPACE"}},
        {"a simple billboard in local space",
         Object(vidOBJ_COORD_LOCAL, vidOBJ_SKIN_NONE, vidOBJ_BILLBOARD_SIMPLE),
         {"COMMON_BILLBOARD"}},
        {"an axis billboard in local space",
         Object(vidOBJ_COORD_LOCAL, vidOBJ_SKIN_NONE, vidOBJ_BILLBOARD_AXIS_Y),
         {"COMMON_BILLBOARD", "COMMON_BILLBOARD_AXIS_Y"}},
    };
    // No streams are set, so each list shows the object's part of the key alone. Running the same
    // cases on two passes separates the rule from the table: the object asks for a define, but it
    // lands in the key only if the pass has registered it.
    for (const auto& c : cases)
        EXPECT_EQ(CommonKey(vidPASS_INDEX_BASE, none, c.object), c.names) << c.what;

    // The grass pass has none of these entries: no rule sets them.
    for (const auto& c : cases)
        EXPECT_EQ(CommonKey(vidPASS_INDEX_GRASS, none, c.object), NAMES{}) << c.what;
}

TEST(PassCommonRules, BlockDefinesNeedTheirRenderFlag)
{
    const vidSTREAM_MASK none;
    const vidPASS_OBJ local = Object(vidOBJ_COORD_LOCAL);
    const auto block = [](uint8_t kind) {
        vidRENDER_BLOCK b;
        b.block = kind;
        return b;
    };
    // Three things must hold at once: the block kind, the matching render flag and an entry in the
    // pass's table. The cases take one away at a time, such as the depth block with only
    // vidRENDER_FLAG_MAIN, the main block with vidRENDER_FLAG_SHADOW_MAP, or the depth block in a
    // pass that lacks the entry. Each of these leaves the key empty.
    const struct {
        const char* what;
        int32_t pass;
        uint8_t blockKind, renderFlags;
        NAMES names;
    } cases[] = {
        {"depth block without flag 2", vidPASS_INDEX_BASE, vidBLOCK_DEPTH, vidRENDER_FLAG_MAIN, {}},
        {"depth block with flag 2",
         vidPASS_INDEX_BASE,
         vidBLOCK_DEPTH,
         vidRENDER_FLAG_DEPTH,
         {"COMMON_RENDERBLOCK_DEPTH"}},
        {"a pass without the depth entry", vidPASS_INDEX_GLT, vidBLOCK_DEPTH, vidRENDER_FLAG_DEPTH, {}},
        {"shadow-map block",
         vidPASS_INDEX_GLT,
         vidBLOCK_SHADOW_MAP,
         vidRENDER_FLAG_SHADOW_MAP,
         {"COMMON_RENDERBLOCK_SM"}},
        {"flag 4 in the main block", vidPASS_INDEX_GLT, vidBLOCK_MAIN, vidRENDER_FLAG_SHADOW_MAP, {}},
        {"offsets in the water pass",
         vidPASS_INDEX_WATER,
         vidBLOCK_DUDV,
         vidRENDER_FLAG_DUDV,
         {"COMMON_RENDERBLOCK_DUDV"}},
        {"offsets in a pass without the entry", vidPASS_INDEX_GLT, vidBLOCK_DUDV, vidRENDER_FLAG_DUDV, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommonKey(c.pass, none, local, block(c.blockKind), {}, c.renderFlags), c.names) << c.what;
}

TEST(PassCommonRules, PlatformDebugAndAlphaKillDefines)
{
    const vidSTREAM_MASK none;
    const vidPASS_OBJ local = Object(vidOBJ_COORD_LOCAL);
    vidPASS_PLATFORM ps3;
    ps3.id = vidPLATFORM_PS3;
    ps3.vendor = vidPLATFORM_VENDOR_NV;
    ps3.z_sample_float = 1;
    ps3.dxn = 1;
    ps3.tess_support = 1;
    ps3.fetch4 = 1;
    EXPECT_EQ(CommonKey(vidPASS_INDEX_GLT, none, local, {}, ps3),
              (NAMES{"_AP_PS3", "_NV_HW", "_Z_SAMPLING_FLOAT", "_DXN_COMPRESSION"}));
    vidPASS_PLATFORM xenon;
    xenon.id = vidPLATFORM_XBOX360;
    xenon.z_sample_dot = 1;
    EXPECT_EQ(CommonKey(vidPASS_INDEX_GLT, none, local, {}, xenon), (NAMES{"_AP_XENON", "_Z_SAMPLING_DOT"}));

    // Debug shaders: the lit-object pass only.
    EXPECT_EQ(CommonKey(vidPASS_INDEX_GLT, none, local, {}, {}, 0, vidFEATURE_DEBUG_SHADERS), NAMES{"_DEBUG"});
    EXPECT_EQ(CommonKey(vidPASS_INDEX_BASE, none, local, {}, {}, 0, vidFEATURE_DEBUG_SHADERS), NAMES{});

    vidRENDER_STATE state;
    state.alphaKill = 1;
    // The rule needs both the state and an entry: with alphaKill 1 the base pass gets the define,
    // while the fog pass, with the same state, does not.
    for (const int32_t pass : {int32_t(vidPASS_INDEX_BASE), int32_t(vidPASS_INDEX_FOG)}) {
        const vidPASS_DEFINES defines = CommonTable(pass);
        vidSHADER_KEY key;
        vidPassApplyAlphaKillRule(defines, key, state);
        EXPECT_EQ(key.Test(vidDEF_ALPHA_KILL), pass == vidPASS_INDEX_BASE) << pass;
        vidSHADER_KEY off;
        vidPassApplyAlphaKillRule(defines, off, vidRENDER_STATE());
        EXPECT_FALSE(off.Test(vidDEF_ALPHA_KILL));
    }
}

// The kill reference comes from data ("akill_ref"): every pass hands the
// device 0-255, never a negative or large setting wrapped.
TEST(PassCommonRules, AlphaKillReferenceIsClampedToTheDevicesRange)
{
    // The cases sit on both sides of each limit: -1 and 0 give 0, 255 and 256 give 255. A plain
    // cast would turn -1 into 4294967295, and cutting 256 to a byte would give 0, the opposite end
    // of the range.
    const struct {
        int32_t setting;
        uint32_t reference;
    } cases[] = {{INT32_MIN, 0}, {-1, 0}, {0, 0}, {128, 128}, {255, 255}, {256, 255}, {INT32_MAX, 255}};
    for (const auto& c : cases) {
        txmTEXTURE texture("akill");
        texture.desc.alphaKillRef = c.setting;
        EXPECT_EQ(vidPassAlphaKillReference(texture), c.reference) << c.setting;
    }
}

TEST(PassCommonRules, ObjectStreamRules)
{
    vidPASS_PLATFORM pc, ps3;
    ps3.id = vidPLATFORM_PS3;
    const struct {
        const char* what;
        uint8_t skin;
        uint32_t geom;
        const vidPASS_PLATFORM& platform;
        // Both mask words in hex, the first word first. Bit 0 is there in every case and bit 3
        // marks compressed positions. The dual_quat skin adds 0xb00, which is bits 8, 9 and 11, so
        // 00000b09 is all of these together. The compound skin adds bit 11 alone, giving 801. On
        // PS3 a dual_quat skin drops bit 3, so compressed geometry ends as 00000b01.
        const char* words;
    } cases[] = {
        {"plain", vidOBJ_SKIN_NONE, 0, pc, "00000001 00000000"},
        {"compressed", vidOBJ_SKIN_NONE, vidPASS_GEOM_COMPR_VERT, pc, "00000009 00000000"},
        {"PS3, skinned, compressed: plain positions", vidOBJ_SKIN_DUAL_QUAT, vidPASS_GEOM_COMPR_VERT, ps3,
         "00000b01 00000000"},
        {"PS3, unskinned, compressed", vidOBJ_SKIN_NONE, vidPASS_GEOM_COMPR_VERT, ps3, "00000009 00000000"},
        {"PC, dual_quat, compressed", vidOBJ_SKIN_DUAL_QUAT, vidPASS_GEOM_COMPR_VERT, pc, "00000b09 00000000"},
        {"compound: indices only", vidOBJ_SKIN_COMPOUND, 0, pc, "00000801 00000000"},
    };
    for (const auto& c : cases) {
        vidPASS_OBJ o;
        o.skinType = c.skin;
        o.geom = c.geom;
        vidSTREAM_MASK streams;
        streams.words[1] = 0xFFu;   // the position rule sets both words
        // The position rule must run first. It sets the words outright, which clears the 0xFF put
        // in above, and it would just as well wipe bits 8, 9 and 11 if the skin rule had already
        // added them.
        vidPassPositionStreams(streams, o, c.platform);
        vidPassSkinStreams(streams, o);
        EXPECT_EQ(tvxtest::StreamWords(streams), c.words) << c.what;
    }
}

// Which kinds register the entries with differences, and with which
// stages.
TEST(PassCommonDefines, EachKindRegistersTheBlockWithItsDifferences)
{
    const struct {
        int32_t pass;
        int32_t index;
        int32_t stages;   // 0: not registered
    } cases[] = {
        {vidPASS_INDEX_BASE, vidDEF_NV_HW, vidDEFINE_VERTEX | vidDEFINE_PIXEL},
        {vidPASS_INDEX_GLT, vidDEF_NV_HW, vidDEFINE_PIXEL},
        {vidPASS_INDEX_PARTICLES, vidDEF_Z_SAMPLING_FLOAT, vidDEFINE_VERTEX | vidDEFINE_PIXEL},
        {vidPASS_INDEX_GLT, vidDEF_Z_SAMPLING_FLOAT, vidDEFINE_PIXEL},
        {vidPASS_INDEX_GRASS, vidDEF_MSAA, vidDEFINE_VERTEX | vidDEFINE_PIXEL},
        {vidPASS_INDEX_ZFILL, vidDEF_MSAA, vidDEFINE_VERTEX | vidDEFINE_PIXEL},
        {vidPASS_INDEX_GLT, vidDEF_MSAA, 0},
        {vidPASS_INDEX_GRASS, vidDEF_VP_WORLD_SPACE, 0},
        {vidPASS_INDEX_GRASS, vidDEF_BILLBOARD, 0},
        {vidPASS_INDEX_DECAL, vidDEF_RENDERBLOCK_DEPTH, vidDEFINE_VERTEX},
        {vidPASS_INDEX_TREE, vidDEF_RENDERBLOCK_DEPTH, vidDEFINE_VERTEX | vidDEFINE_PIXEL},
        {vidPASS_INDEX_GLT, vidDEF_RENDERBLOCK_DEPTH, 0},
        {vidPASS_INDEX_GLT_TESS, vidDEF_RENDERBLOCK_SM, vidDEFINE_VERTEX | vidDEFINE_PIXEL},
        {vidPASS_INDEX_UI, vidDEF_RENDERBLOCK_SM, vidDEFINE_VERTEX},
        {vidPASS_INDEX_RAIN, vidDEF_RENDERBLOCK_DUDV, vidDEFINE_VERTEX | vidDEFINE_PIXEL},
        {vidPASS_INDEX_SFX, vidDEF_RENDERBLOCK_DUDV, vidDEFINE_PIXEL},
        {vidPASS_INDEX_FOG, vidDEF_RENDERBLOCK_DUDV, 0},
        {vidPASS_INDEX_GRASS, vidDEF_ALPHA_KILL, vidDEFINE_VERTEX | vidDEFINE_PIXEL},
        {vidPASS_INDEX_TRAIL, vidDEF_ALPHA_KILL, vidDEFINE_PIXEL},
        {vidPASS_INDEX_WATER, vidDEF_ALPHA_KILL, 0},
        {vidPASS_INDEX_GLT, vidDEF_DEBUG, vidDEFINE_PIXEL},
        {vidPASS_INDEX_TREE, vidDEF_DEBUG, 0},
        {vidPASS_INDEX_UI, 130, vidDEFINE_VERTEX},   // "_TEX0"
    };
    for (const auto& c : cases) {
        const vidPASS_DEFINES d = CommonTable(c.pass);
        EXPECT_EQ(d.entries[c.index].stages, c.stages) << c.pass << " " << c.index;
        // An entry counts as registered when it has a name. Name and stages must agree, so 0
        // stages goes with a null name.
        EXPECT_EQ(d.entries[c.index].name != nullptr, c.stages != 0) << c.pass << " " << c.index;
    }
}

// Every kind's block: nothing outside 96-175, never 158 or 162, and the
// masks hold exactly the entries' stages.
TEST(PassCommonDefines, EveryKindsBlockKeepsTheInvariants)
{
    for (int32_t pass = 0; pass < vidPASS_COUNT; ++pass) {
        const vidPASS_DEFINES d = CommonTable(pass);
        for (int32_t i = 0; i < vidPASS_MAX_DEFINES; ++i) {
            const vidPASS_DEFINE& e = d.entries[i];
            // 96-175 is 80 indexes, of which 158 and 162 stay free, leaving at most 78 entries for
            // a kind. A kind may leave more of them empty, so only names outside the block are
            // rejected here.
            const bool inBlock = i >= vidPASS_COMMON_FIRST && i < vidPASS_COMMON_END && i != 158 && i != 162;
            if (!inBlock) {
                EXPECT_EQ(e.name, nullptr) << pass << " " << i;
            }
            const bool vertex = (d.vertexMask[i >> 5] >> (i & 31)) & 1u;
            const bool pixel = (d.pixelMask[i >> 5] >> (i & 31)) & 1u;
            // The name takes part in the expected value, so an unregistered index must have its
            // bit clear in both masks.
            EXPECT_EQ(vertex, e.name && (e.stages & vidDEFINE_VERTEX)) << pass << " " << i;
            EXPECT_EQ(pixel, e.name && (e.stages & vidDEFINE_PIXEL)) << pass << " " << i;
        }
        // These two names pin the numbering for every kind. The mask checks above would still pass
        // if two entries with the same stages had swapped places.
        EXPECT_STREQ(d.entries[96].name, "_INSTANCING");
        EXPECT_STREQ(d.entries[153].name, "_TEX4_INSTANCED");
    }
    const vidPASS_DEFINES none = CommonTable(vidPASS_NONE);
    EXPECT_EQ(none.entries[96].name, nullptr);
}

}   // namespace
