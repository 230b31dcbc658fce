// The depth-fill pass: its record, render flags, key, render state,
// streams and constants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pass/vid_pass_zfill.h"
#include "engine/video/vid_obj_pass_options.h"
#include "tests/pass/pass_kind_draw.h"

namespace {

using Strings = std::vector<std::string>;
using ZFILL_RECORD = tvxtest::KIND_RECORD<vidPASS_ZFILL_PARAMS>;

// A test sets up the shared material, geometry flags and skin in `object`, fills a small record
// and runs it through `Build` or `Constants`. `Build` returns the flags, state changes, defines
// and streams the pass chose for a block and platform, while `Constants` leaves its alpha
// references and texture binds in `driver`. Expected values are literals, so a changed bit, define
// or write order shows up as a failure. Because `object` outlives a table row, the loops assign
// again the fields their cases depend on.
struct PassZfill : tvxtest::PassKindDraw {
    PassZfill() : tvxtest::PassKindDraw(*vidGetPassZfill()) {}
};

// Sets the id and the float-depth switch only. Rows that pass `{}` use the struct's own defaults,
// which the expected defines show to be `_AP_PC` without `_Z_SAMPLING_FLOAT`.
vidPASS_PLATFORM Platform(uint8_t id, bool floatDepth)
{
    vidPASS_PLATFORM platform;
    platform.id = id;
    platform.z_sample_float = floatDepth ? 1 : 0;
    return platform;
}

// The one byte reads, writes back and compares; the material's other
// arguments are ignored.
TEST_F(PassZfill, TheRecordIsItsTranslucencyByte)
{
    ZFILL_RECORD a(pass), b(pass);
    EXPECT_EQ(a->isTransparent, 0);
    EXPECT_TRUE(a.Read("isTransparent = true\n"));
    EXPECT_EQ(a->isTransparent, 1);
    // Empty text is still a successful read and leaves the byte at 0, so `a` and `b` now differ.
    EXPECT_TRUE(b.Read(""));
    EXPECT_EQ(b->isTransparent, 0);
    // The comparison answers nonzero for equal records, the reverse of memcmp: 1 against 0 gives 0
    // here, and 1 against 1 gives nonzero after the round trip below.
    EXPECT_EQ(pass.CompareParams(&*a, &*b), 0);
    EXPECT_EQ(pass.GetParamsSize(), 1u);

    psSECTION written;
    written.Create();
    ASSERT_TRUE(pass.WriteParams(written, &*a));
    // `b` still holds 0 at this point, so it can equal `a` only if the 1 really travelled through
    // the section.
    ASSERT_TRUE(pass.ReadParams(&*b, written, nullptr, "ignored"));
    EXPECT_NE(pass.CompareParams(&*a, &*b), 0);
}

// Depth and shadow-map blocks; the first mark with an alpha-killed base.
TEST_F(PassZfill, RenderFlagsFollowTheBaseTexture)
{
    ZFILL_RECORD r(pass);
    EXPECT_EQ(Build(&*r).flags, 6);
    object.mtl.base.tex.Assign(Make({"plain", "MD"}));
    EXPECT_EQ(Build(&*r).flags, 6);
    // The alpha-killed base adds one bit and keeps the others: 6 + 16 = 22.
    object.mtl.base.tex.Assign(Make({"leaves", "MAK"}));
    EXPECT_EQ(Build(&*r).flags, 22);
}

// What each block writes, for opaque and transparent records, with and
// without an alpha-killed base texture.
TEST_F(PassZfill, BlocksAndTranslucencyChooseTheWrites)
{
    // The lists are compared element by element, so order counts as well as content. A transparent
    // record keeps the `ZFILL_AKILL` define but gets no `alphaKill` or `alphaRef` state; it turns
    // off depth, color and alpha writes instead. `ZFILL_WRITE_W` needs the main block together
    // with float depth; the shadow-map and PS3 depth rows have float depth too and must not get
    // it.
    const struct {
        const char* what;
        bool transparent;
        bool killed;
        uint8_t block;
        vidPASS_PLATFORM platform;
        Strings changes;
        Strings defines;
    } cases[] = {
        {"transparent, alpha-killed, depth block",
         true,
         true,
         vidBLOCK_DEPTH,
         {},
         {"zWrite=0", "cull=0", "colorWrite=0", "writeAlpha=0", "platformValue0=80", "platformShaderFlag=1"},
         {"ZFILL_AKILL", "ZFILL_WRITE_NORMAL", "_TEX0", "_AP_PC"}},
        {"opaque, alpha-killed, depth block",
         false,
         true,
         vidBLOCK_DEPTH,
         {},
         {"alphaKill=1", "alphaRef=100", "platformValue0=80"},
         {"ZFILL_AKILL", "ZFILL_WRITE_NORMAL", "_TEX0", "_AP_PC"}},
        {"opaque, shadow-map block: depth only",
         false,
         false,
         vidBLOCK_SHADOW_MAP,
         Platform(vidPLATFORM_PC, true),
         {"colorWrite=0", "writeAlpha=0", "platformValue0=80", "platformShaderFlag=1"},
         {"_AP_PC", "_Z_SAMPLING_FLOAT", "COMMON_RENDERBLOCK_SM"}},
        {"opaque, alpha-killed, shadow-map block",
         false,
         true,
         vidBLOCK_SHADOW_MAP,
         {},
         {"alphaKill=1", "alphaRef=100", "colorWrite=0", "writeAlpha=0", "platformValue0=80"},
         {"ZFILL_AKILL", "_TEX0", "_AP_PC", "COMMON_RENDERBLOCK_SM"}},
        {"main block with depth read from a float target",
         false,
         false,
         vidBLOCK_MAIN,
         Platform(vidPLATFORM_PC, true),
         {"platformValue0=80", "platformShaderFlag=1"},
         {"ZFILL_WRITE_W", "_AP_PC", "_Z_SAMPLING_FLOAT"}},
        {"main block without it",
         false,
         false,
         vidBLOCK_MAIN,
         {},
         {"colorWrite=0", "writeAlpha=0", "platformValue0=80", "platformShaderFlag=1"},
         {"_AP_PC"}},
        {"depth block on PS3 writes no W",
         false,
         false,
         vidBLOCK_DEPTH,
         Platform(vidPLATFORM_PS3, true),
         {"platformValue0=80"},
         {"ZFILL_WRITE_NORMAL", "_AP_PS3", "_Z_SAMPLING_FLOAT"}},
    };
    // The reference 100 given here is the `alphaRef=100` that the opaque, alpha-killed rows
    // expect.
    txmTEXTURE* leaves = Make({"leaves", "MAK", 100});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigning null matters too: it takes away the texture an earlier row left on the shared
        // object.
        object.mtl.base.tex.Assign(c.killed ? leaves : nullptr);
        // All rows have texture coordinates, yet `_TEX0` is expected only beside `ZFILL_AKILL`:
        // coordinates alone must not bring it in.
        object.geom = vidPASS_GEOM_TEX0;
        ZFILL_RECORD r(pass);
        r->isTransparent = c.transparent ? 1 : 0;
        const DRAW d = Build(&*r, tvxtest::KindBlock(c.block), c.platform);
        EXPECT_EQ(d.changes, c.changes);
        EXPECT_EQ(d.defines, c.defines);
    }
}

// Normals only in the depth block; the skinning streams on PS3 only where
// the shader reads them.
TEST_F(PassZfill, StreamsFollowTheBlockTheSkinAndThePlatform)
{
    // Read the first word by comparing rows. Dual-quat skinning accounts for 0xb00 and the plain
    // normal stream for 0x1000, so the PS3 depth block gives 0x1 + 0xb00 + 0x1000 = 0x1b01. In the
    // PS3 shadow-map block both drop out and 0x1 remains, while the PC shadow-map block loses only
    // the normals and keeps 0xb01. The compound skin still has 0x800 in the PS3 main block.
    const struct {
        const char* what;
        uint8_t skin;
        uint32_t geom;
        bool killed;
        uint8_t block;
        uint8_t platform;
        const char* streams;
    } cases[] = {
        {"PS3, dual-quat skin, main block, no normals", vidOBJ_SKIN_DUAL_QUAT, 0, false, vidBLOCK_MAIN, vidPLATFORM_PS3,
         "00000001 00000000"},
        {"PS3, dual-quat skin, depth block with normals", vidOBJ_SKIN_DUAL_QUAT, vidPASS_GEOM_NORM, false,
         vidBLOCK_DEPTH, vidPLATFORM_PS3, "00001b01 00000000"},
        {"PS3, dual-quat skin, shadow-map block with normals", vidOBJ_SKIN_DUAL_QUAT, vidPASS_GEOM_NORM, false,
         vidBLOCK_SHADOW_MAP, vidPLATFORM_PS3, "00000001 00000000"},
        {"PS3, compound skin, alpha-killed, main block", vidOBJ_SKIN_COMPOUND, vidPASS_GEOM_COMPR_TEX, true,
         vidBLOCK_MAIN, vidPLATFORM_PS3, "00000801 00000210"},
        {"PC, dual-quat skin, shadow-map block", vidOBJ_SKIN_DUAL_QUAT, vidPASS_GEOM_NORM, false, vidBLOCK_SHADOW_MAP,
         vidPLATFORM_PC, "00000b01 00000000"},
        {"PC, every normal stream, depth block", vidOBJ_SKIN_NONE,
         vidPASS_GEOM_NORM | vidPASS_GEOM_COMPR_NORM | vidPASS_GEOM_NORM_IN_VERT4 | vidPASS_GEOM_COMPR_VERT, false,
         vidBLOCK_DEPTH, vidPLATFORM_PC, "0000b009 00000000"},
    };
    txmTEXTURE* leaves = Make({"leaves", "MAK"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        object.skinType = c.skin;
        object.geom = c.geom;
        // Skin, geometry and texture are all replaced for each row, since any one left over would
        // add streams to the next.
        object.mtl.base.tex.Assign(c.killed ? leaves : nullptr);
        ZFILL_RECORD r(pass);
        // Float depth stays off throughout, so the platform id is the only part of the platform
        // that varies.
        EXPECT_EQ(tvxtest::StreamWords(Build(&*r, tvxtest::KindBlock(c.block), Platform(c.platform, false)).streams),
                  c.streams);
    }
}

// The alpha-kill reference: the instance's increment plus the texture's
// reference of an opaque record, at most 255; the base texture bound only
// for an "ZFILL_AKILL" key, with the level-of-detail flags.
TEST_F(PassZfill, TheReferenceAndTheTexture)
{
    object.mtl.base.tex.Assign(Make({"leaves", "MAK", 128}));
    m3dOBJECT* o = Instance();
    // 200 is chosen so that adding the texture's 128 gives 328, beyond the limit of 255, while 200
    // alone stays below it and remains visible in the transparent row.
    o->geom->alphaRefIncrement = 200;
    // With no instance the list of references is empty, which means none was set, not that 0 was
    // set; the texture is bound all the same. That row also uses level of detail 2, which turns
    // the bind's last number from 0 into 3.
    const struct {
        const char* what;
        bool transparent;
        const m3dOBJECT* instance;
        int32_t lod;
        std::vector<uint32_t> references;
        Strings binds;
    } cases[] = {
        {"opaque: 200 + 128 capped", false, o, 0, {255}, {"3:leaves/0"}},
        {"transparent: the increment alone", true, o, 0, {200}, {"3:leaves/0"}},
        {"no instance: no reference", false, nullptr, 2, {}, {"3:leaves/3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZFILL_RECORD r(pass);
        r->isTransparent = c.transparent ? 1 : 0;
        // Each row expects just its own references and binds, so those of the row before must not
        // linger in the driver's lists.
        Constants(&*r, c.instance, tvxtest::KindBlock(vidBLOCK_DEPTH, c.lod));
        EXPECT_EQ(driver->alphaReferences, c.references);
        EXPECT_EQ(Binds(), c.binds);
    }

    // Without an alpha-killed texture: no bind, the increment alone.
    object.mtl.base.tex.Assign(Make({"stone", "MD"}));
    ZFILL_RECORD r(pass);
    // This record is opaque, so its transparency byte is not what keeps the texture's reference
    // out; the missing alpha-kill mark is, and 200 stays 200.
    Constants(&*r, o, tvxtest::KindBlock(vidBLOCK_SHADOW_MAP));
    EXPECT_EQ(driver->alphaReferences, (std::vector<uint32_t>{200}));
    EXPECT_TRUE(driver->binds.empty());
}

}   // namespace
