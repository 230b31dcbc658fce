// The physics asset's text form: an asset's text reads back as the same
// asset and the same bytes, floats bit for bit; bad texts are refused with
// the key path of their problem.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/physkit/phys_asset.h"
#include "engine/physkit/phys_asset_text.h"
#include "tests/physkit/phys_asset_fixture.h"

namespace {

// The crate with a shape and a constraint of every kind, a ragdoll, full
// words and floats the text must keep exactly.
physASSET EveryKindAsset()
{
    // The crate brings bodies 0 and 1, so the five shapes below become bodies 2 to 6. The
    // constraints and the second ragdoll refer to bodies by these numbers.
    physASSET asset = phystest::CrateAsset(8);
    // 0x80000001 is past the largest signed 32-bit number, and its lowest bit would be lost in a
    // float.
    asset.flags = 0x80000001u;
    physASSET_SYSTEM& system = asset.systems[0];
    const uint8_t shapeKinds[] = {physASSET_SHAPE_SPHERE, physASSET_SHAPE_CAPSULE, physASSET_SHAPE_CYLINDER,
                                  physASSET_SHAPE_CONVEX_HULL, physASSET_SHAPE_TRIANGLE_MESH};
    // 1e-40 is subnormal, 3.4e38 lies just under the largest float, and 16777217 is 2^24 + 1,
    // which a float rounds to 16777216. 0.1 and 1/3 have no exact binary form, so a text with too
    // few digits would read back as a neighbouring float.
    const float awkward[] = {0.1f, 1.0f / 3.0f, 1e-30f, 1e-40f, 3.4e38f, 16777217.0f, 123456.789f};
    for (uint8_t kind : shapeKinds) {
        physASSET_BODY& body = system.bodies.emplace_back();
        body.name = "rb_part_" + std::to_string(int(kind));
        body.filter = 0xFFFFFFFFu - kind;
        // The remainder keeps the index inside the seven floats. Mass, inertia, radius and half
        // height step through neighbouring entries, so swapped fields would show.
        body.mass = awkward[kind % 7];
        body.inertia[1] = awkward[(kind + 1) % 7];
        // With 1 in the first place the quaternion still has unit length, so the last place is
        // free to carry a minus zero.
        body.transform.rotation[3] = -0.0f;
        body.transform.rotation[0] = 1.0f;
        body.shape.kind = kind;
        // A sphere's radius is a size the kit takes; the other kinds' carry
        // an awkward float all the same.
        body.shape.radius = kind == physASSET_SHAPE_SPHERE ? 0.1f : awkward[(kind + 2) % 7];
        body.shape.halfHeight = awkward[(kind + 3) % 7];
        // Four corners of a tetrahedron, given to each kind and then taken back from those that
        // are neither hull nor mesh. The mesh's triangles use indices 0 to 3 and need all four
        // points.
        body.shape.points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        if (kind == physASSET_SHAPE_TRIANGLE_MESH)
            body.shape.triangles = {0, 1, 2, 0, 2, 3};
        else if (kind != physASSET_SHAPE_CONVEX_HULL)
            body.shape.points.clear();
    }
    // The kind doubles as an index in this loop: kind - 1 picks the limit, so the kinds must start
    // at 1 or more, and kind picks both bodyA and a float, so with seven bodies and seven floats
    // it must not pass 6.
    for (uint8_t kind = physASSET_BALL_AND_SOCKET; kind <= physASSET_FIXED; ++kind) {
        physASSET_CONSTRAINT& c = system.constraints.emplace_back();
        c.kind = kind;
        c.bodyA = kind;
        // The fixed constraint holds its body to the world (-1). The others join body 0, which
        // differs from bodyA since the kind is not 0; a constraint to its own body would be
        // refused.
        c.bodyB = kind == physASSET_FIXED ? -1 : 0;
        c.limits[kind - 1] = -awkward[kind];
        // Odd kinds get a name with quotes inside it, which the text has to escape; even kinds
        // stay unnamed.
        if (kind % 2 == 1)
            c.name = "joint \"" + std::to_string(kind) + "\"";
        // The slot moves on with the kind, so a motor read back into the wrong place of the list
        // makes the assets differ. The motor's kind stays below 4, the first value the check
        // refuses.
        physASSET_MOTOR& motor = c.motors[(kind - 1) % physASSET_MOTORS];
        motor.kind = uint8_t(kind % 4);
        motor.target = awkward[kind - 1];
        motor.spring = 100;
        motor.damping = awkward[kind];
        c.breakThreshold = 1e30f;
    }
    physASSET_RAGDOLL& ragdoll = asset.ragdolls.emplace_back();
    ragdoll.name = "crate man";
    ragdoll.bones.push_back({"pelvis", -1, 0, -1, {}});
    // The rotation has unit length: 0.36 + 0.64 = 1.
    ragdoll.bones.push_back({"spine \"upper\"", 0, 2, 1, {{0, 0.25f, 0}, {0, 0, 0.6f, 0.8f}}});
    return asset;
}

TEST(PhysAssetText, AnAssetsTextReadsBackAsTheSameAssetAndBytes)
{
    const physASSET asset = EveryKindAsset();
    // Reading a text also runs the asset check, so a sample that is itself invalid must fail here
    // and not look like a fault of the text form.
    ASSERT_EQ(physCheckAsset(asset), "");
    std::string text;
    std::string problem;
    ASSERT_TRUE(physAssetToText(asset, text, &problem)) << problem;
    physASSET back;
    ASSERT_TRUE(physAssetFromText(text.data(), text.data() + text.size(), back, &problem)) << problem;
    EXPECT_EQ(back, asset);
    // Equal floats may still differ in bits (-0): the bytes say it.
    EXPECT_TRUE(std::signbit(back.systems[0].bodies.back().transform.rotation[3]));
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> again;
    physWriteAsset(asset, bytes);
    physWriteAsset(back, again);
    EXPECT_EQ(again, bytes);
    // The text names the kinds by their words.
    EXPECT_NE(text.find("\"limitedHinge\""), std::string::npos);
    EXPECT_NE(text.find("\"mesh\""), std::string::npos);
    // Flags appear as a quoted hexadecimal word rather than as a plain number.
    EXPECT_NE(text.find("\"0x80000001\""), std::string::npos);
}

TEST(PhysAssetText, KeysLeftOutKeepTheirDefaults)
{
    const std::string text = "systems = [ { name = \"s\"; bodies = [ { name = \"b\" } ] } ]\n";
    physASSET asset;
    std::string problem;
    ASSERT_TRUE(physAssetFromText(text.data(), text.data() + text.size(), asset, &problem)) << problem;
    ASSERT_EQ(asset.systems.size(), 1u);
    // A default body with only its name set stands for what the reader should give, so a new field
    // is covered without a change here. Comparing whole vectors also proves that there is just one
    // body.
    physASSET_BODY expected;
    expected.name = "b";
    EXPECT_EQ(asset.systems[0].bodies, std::vector<physASSET_BODY>{expected});
}

// Motors by name or number; a text written before constraints had names
// gives its one motor as the first.
TEST(PhysAssetText, MotorsReadFromTheirListOrFromTheFirstMotorsKeys)
{
    // Each text has two empty bodies, so that bodyB = 1 is in range and passes the asset check.
    // The first mixes an empty motor, a kind given as a number and a kind given as a word.
    const char* const texts[] = {
        "systems = [ { bodies = [ {} {} ]; constraints = [ { name = \"door\"; kind = \"ragdoll\"; bodyB = 1; "
        "motors = [ {} { kind = 2 } { kind = \"springDamper\"; spring = 3; damping = 0.5; target = 1 } ] } ] } ]",
        "systems = [ { bodies = [ {} {} ]; constraints = [ { kind = \"limitedHinge\"; bodyB = 1; motorKind = 3; "
        "motorTarget = 1; motorMaxForce = 7 } ] } ]",
    };
    // Both texts are read into this one asset. The empty name and the default second motor
    // expected after the second read show that nothing of the first text stays behind.
    physASSET asset;
    std::string problem;
    ASSERT_TRUE(physAssetFromText(texts[0], texts[0] + std::strlen(texts[0]), asset, &problem)) << problem;
    const physASSET_CONSTRAINT& ragdoll = asset.systems[0].constraints[0];
    EXPECT_EQ(ragdoll.name, "door");
    EXPECT_EQ(ragdoll.motors[0], physASSET_MOTOR());
    EXPECT_EQ(ragdoll.motors[1].kind, physASSET_MOTOR_VELOCITY);
    // The initialiser's order is kind, target, maximum force, spring, damping, so the text's
    // target of 1 comes second and its spring of 3 fourth.
    EXPECT_EQ(ragdoll.motors[2], (physASSET_MOTOR{physASSET_MOTOR_SPRING_DAMPER, 1, 0, 3, 0.5f}));
    ASSERT_TRUE(physAssetFromText(texts[1], texts[1] + std::strlen(texts[1]), asset, &problem)) << problem;
    const physASSET_CONSTRAINT& hinge = asset.systems[0].constraints[0];
    EXPECT_EQ(hinge.name, "");
    EXPECT_EQ(hinge.motors[0], (physASSET_MOTOR{physASSET_MOTOR_SPRING_DAMPER, 1, 7, 0, 0}));
    EXPECT_EQ(hinge.motors[1], physASSET_MOTOR());
}

TEST(PhysAssetText, BadTextsAreRefusedWithTheirProblem)
{
    struct CASE {
        const char* text;
        const char* problem;
    };
    // The cases go from text that does not parse, through wrong keys, types and ranges, to assets
    // that read well but fail the check. Problems of the middle group begin with the key path,
    // counted from 0 in lists.
    const CASE cases[] = {
        {"systems = [ { name = \"s\"", "line 1: "},
        {"sistems = []", "sistems: an unknown key"},
        {"systems = [ 5 ]", "systems[0]: not a block"},
        {"systems = { name = \"s\" }", "systems: not a list"},
        {"systems = [ { name = 7 } ]", "systems[0].name: not a string"},
        {"systems = [ { bodies = [ { mass = \"heavy\" } ] } ]", "systems[0].bodies[0].mass: not a number"},
        {"systems = [ { bodies = [ { motion = 1.5 } ] } ]", "systems[0].bodies[0].motion: not a whole number"},
        {"systems = [ { bodies = [ { quality = -1 } ] } ]", "systems[0].bodies[0].quality: a number out of range"},
        {"systems = [ { bodies = [ { inertia = [1 2] } ] } ]", "systems[0].bodies[0].inertia: not a list of 3 numbers"},
        {"systems = [ { bodies = [ { filter = \"0x123456789\" } ] } ]", "systems[0].bodies[0].filter: not a word"},
        {"systems = [ { bodies = [ { filter = \"12\" } ] } ]", "systems[0].bodies[0].filter: not a word"},
        {"systems = [ { bodies = [ { shape { kind = \"cube\" } } ] } ]",
         "systems[0].bodies[0].shape.kind: an unknown kind"},
        {"systems = [ { bodies = [ { shape { kind = \"hull\"; points = [1 2] } } ] } ]",
         "systems[0].bodies[0].shape.points: not a list of x, y, z triples"},
        {"systems = [ { bodies = [ { shape { kind = \"mesh\"; points = [0 0 0]; triangles = [0 0 -1] } } ] } ]",
         "systems[0].bodies[0].shape.triangles: not a list of point indices"},
        {"systems = [ { bodies = [ { transform { position = [0 0 0]; scale = 2 } } ] } ]",
         "systems[0].bodies[0].transform.scale: an unknown key"},
        {"systems = [ { constraints = [ { motors = [ {} ]; motorKind = 1 } ] } ]",
         "systems[0].constraints[0].motorKind: given beside motors"},
        {"systems = [ { constraints = [ { motors = [ {} {} {} {} ] } ] } ]",
         "systems[0].constraints[0].motors[3].: more than three motors"},
        {"systems = [ { constraints = [ { motors = [ { kind = \"spring\" } ] } ] } ]",
         "systems[0].constraints[0].motors[0].kind: an unknown kind"},
        // What the asset check finds comes after the text is read.
        {"systems = [ { bodies = [ { shape { kind = \"sphere\"; radius = 0.000001 } } ] } ]",
         "a shape size below the kit's least, 0.01"},
        {"systems = [ { bodies = [ { shape { kind = \"box\"; halfExtents = [1 0.001 1] } } ] } ]",
         "a shape size below the kit's least, 0.01"},
        {"systems = [ { bodies = [ { mass = 1 } ]; constraints = [ { bodyA = 3 } ] } ]",
         "a constraint naming a body out of range"},
    };
    for (const CASE& c : cases) {
        physASSET asset;
        // A value that is not the default, so that the comparison below proves a refused read
        // resets the asset and does not merely leave it alone.
        asset.flags = 9;
        std::string problem;
        EXPECT_FALSE(physAssetFromText(c.text, c.text + std::strlen(c.text), asset, &problem)) << c.text;
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.text << " gave " << problem;
        EXPECT_EQ(asset, physASSET()) << c.text;
    }
}

TEST(PhysAssetText, ShapeListsNestedTooDeepAreRefused)
{
    std::string shape = "shape { kind = \"box\" }";
    // Wraps the box from the inside out. The loop runs from 0 through the limit + 1, which makes
    // limit + 2 lists, one more than needed to pass the limit.
    for (int depth = 0; depth <= physASSET_MAX_SHAPE_DEPTH + 1; ++depth)
        shape = "shape { kind = \"list\"; children = [ { " + shape + " } ] }";
    const std::string text = "systems = [ { bodies = [ { " + shape + " } ] } ]";
    physASSET asset;
    std::string problem;
    EXPECT_FALSE(physAssetFromText(text.data(), text.data() + text.size(), asset, &problem));
    EXPECT_NE(problem.find("shape lists nested too deep"), std::string::npos) << problem;
}

TEST(PhysAssetText, ANameHoldingANulByteIsNotWritten)
{
    physASSET asset = phystest::CrateAsset(2);
    // The length of 6 is needed: without it the string would end at the NUL and hold just "cr", a
    // name that can be written.
    asset.systems[0].name = std::string("cr\0ate", 6);
    std::string text = "untouched";
    std::string problem;
    EXPECT_FALSE(physAssetToText(asset, text, &problem));
    EXPECT_EQ(problem, "a name holding a NUL byte");
    // Unlike a refused read, which resets its asset, a refused write leaves the caller's text as
    // it was.
    EXPECT_EQ(text, "untouched");
}

}   // namespace
