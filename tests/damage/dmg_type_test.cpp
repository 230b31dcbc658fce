// Damage types: the two built-in types, the type list with its parents,
// inheritance with the keys that reset, lookups by name and index, the
// 255-type limit, and the damage record's validity and type tests.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/damage/dmg_damage.h"
#include "engine/damage/dmg_type.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "tests/support/error_capture.h"
#include "tests/support/memory_files.h"

namespace {

// Feeds type lists and type descriptions from in-memory files through the script loader into the
// process-wide registry, then checks which types come out and what they inherit. Record stores a
// description as a file, and Load parses a list and passes it to LoadTypes, which looks up the
// file of each listed name; records must therefore be stored before Load. The loader has to exist,
// with the in-memory files attached, before anything is parsed. The last test needs no files and
// checks the damage record itself.
class DmgTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loader is created first because the next line already uses it. Teardown goes the
        // other way: the files are detached while the loader still exists.
        psLoaderCreate();
        psLOADER::Get()->SetIncludePreprocessor(&m_files);
        dmgREGISTRY::Get().Clear();
    }
    void TearDown() override
    {
        dmgREGISTRY::Get().Clear();
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psLoaderDestroy();
    }

    // A type's record "<name>.dmg": its section under the key "type".
    void Record(const char* name, const std::string& body)
    {
        // Record("bullet", "parentDesc = \"default\"") gives a file "bullet.dmg" whose "type"
        // section holds that one key. A second call with the same name replaces the first text.
        m_files.files[std::string(name) + ".dmg"] = "type {\n" + body + "\n}\n";
    }
    bool Load(const char* list)
    {
        // The last argument is the name that error messages quote for the list, as the expected
        // lines further down show.
        const psSECTION types = psLOADER::Get()->ParseText(dsSTRING(list), "root", "", "dmg_types.ps");
        return dmgREGISTRY::Get().LoadTypes(types);
    }

    tvxtest::MEMORY_FILES m_files;
};

TEST_F(DmgTypes, WithoutAListOnlyBaseAndDefaultExist)
{
    dmgREGISTRY& registry = dmgREGISTRY::Get();
    // An empty section counts as success; the two built-in types are there without any list.
    EXPECT_TRUE(registry.LoadTypes(psSECTION()));
    ASSERT_EQ(registry.GetTypeCount(), 2);
    EXPECT_EQ(registry.GetType(0)->GetName(), dsSTRING("base"));
    EXPECT_EQ(registry.GetType(1)->GetName(), dsSTRING("default"));
    EXPECT_EQ(registry.GetType(0)->GetIndex(), 0);
    EXPECT_EQ(registry.DefaultType()->GetIndex(), 1);
    EXPECT_EQ(registry.DefaultType()->GetSensitivity().typeIndex, 1);
    EXPECT_EQ(registry.DefaultType()->GetParent(), registry.GetType(0));
    EXPECT_EQ(registry.GetType(0)->GetParent(), nullptr);
    EXPECT_EQ(dmgDAMAGE().type, registry.DefaultType());
    // An index one past the end gives null, so a caller can probe without checking the count
    // first.
    EXPECT_EQ(registry.GetType(2), nullptr);
}

TEST_F(DmgTypes, ATypeListedBeforeItsParentIsSkipped)
{
    Record("bullet", "parentDesc = \"default\"");
    Record("pistol", "parentDesc = \"bullet\"");
    Record("rocket", "parentDesc = \"explosive\"");
    Record("explosive", "parentDesc = \"default\"");
    Record("orphan", "parentDesc = \"nothing\"");
    // This file exists but holds no key, which is reported differently from "missing", which has
    // no file at all.
    m_files.files["empty.dmg"] = "";
    tvxtest::ERROR_CAPTURE errors;
    // Of the nine names only "bullet", "pistol" and "explosive" get in, which makes five types
    // with the two built-in ones. "rocket" stays out although its parent comes right after it,
    // since skipped names aren't tried again. LoadTypes still returns true.
    ASSERT_TRUE(Load("damages = [\"bullet\", \"pistol\", \"rocket\", \"explosive\", \"orphan\", \"empty\", "
                     "\"missing\", \"Bullet\", \"\"]\n"));
    dmgREGISTRY& registry = dmgREGISTRY::Get();
    ASSERT_EQ(registry.GetTypeCount(), 5);
    // Each type left out is named, with its reason, against the list.
    const std::vector<std::string> said = {
        "dmg_types.ps: class rocket: its parent class explosive is not registered (a listed parent must come "
        "first); skipped\n",
        "dmg_types.ps: class orphan: its parent class nothing is not registered (a listed parent must come "
        "first); skipped\n",
        "empty.dmg: no class description: the file's first key must hold the class's section\n",
        "dmg_types.ps: class missing has no description: Can't open file missing.dmg; skipped\n",
    };
    // Four lines for six rejected names: "Bullet", which repeats "bullet" in another case, and the
    // empty name are passed over in silence.
    EXPECT_EQ(errors.Lines(), said);
    const char* order[] = {"base", "default", "bullet", "pistol", "explosive"};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(registry.GetType(i)->GetName(), dsSTRING(order[i])) << i;
        EXPECT_EQ(registry.GetType(i)->GetIndex(), i);
    }
    EXPECT_EQ(registry.FindType("rocket"), nullptr);
    // Lookup by name ignores case, unlike the derivation test further down, where "Bullet" doesn't
    // match "bullet".
    EXPECT_EQ(registry.FindType("PISTOL"), registry.GetType(3));
    EXPECT_EQ(registry.FindType(""), nullptr);
    // Parent indices walk up to "base".
    EXPECT_EQ(registry.ParentIndex(3), 2);
    EXPECT_EQ(registry.ParentIndex(2), 1);
    EXPECT_EQ(registry.ParentIndex(1), 0);
    // The root answers with its own index, and an index that no type has answers 0 too. A walk up
    // the parents must stop at 0 and not wait for a negative value.
    EXPECT_EQ(registry.ParentIndex(0), 0);
    EXPECT_EQ(registry.ParentIndex(200), 0);
    // Derivation is by exact name.
    const dmgTYPE* pistol = registry.FindType("pistol");
    EXPECT_TRUE(pistol->IsDerivedFrom("pistol"));
    EXPECT_TRUE(pistol->IsDerivedFrom("bullet"));
    EXPECT_TRUE(pistol->IsDerivedFrom("base"));
    EXPECT_FALSE(pistol->IsDerivedFrom("Bullet"));
    EXPECT_FALSE(pistol->IsDerivedFrom("explosive"));
    EXPECT_FALSE(pistol->IsDerivedFrom(static_cast<const char*>(nullptr)));
}

// The list's text is built with an explicit length of 29, 9 characters for the first line and 20
// for the second, because a string made from the bare literal would end at the zero byte.
TEST_F(DmgTypes, AListThatDoesNotParseIsNamedWithItsLine)
{
    // A zero byte on the second line: the game goes on with the types of
    // its code, and says so.
    m_files.files["dmg_types"] = std::string("// types\ndamages = [\"fire\"\0]\n", 29);
    // The description of "fire" is sound, so its absence from the count of 2 comes from the list
    // alone.
    Record("fire", "parentDesc = \"default\"");
    tvxtest::ERROR_CAPTURE errors;
    dmgRegister();
    EXPECT_EQ(dmgREGISTRY::Get().GetTypeCount(), 2);
    ASSERT_FALSE(errors.Lines().empty());
    // rfind from position 0 can only match at the start, so this is a prefix test; the rest of the
    // message is left open.
    EXPECT_EQ(errors.Lines()[0].rfind("dmg_types.ps(", 0), 0u) << errors.Lines()[0];
    // A missing list is no fault: nothing is said.
    m_files.files.erase("dmg_types");
    // Both the registry and the captured lines are emptied, so the second dmgRegister is judged on
    // its own.
    dmgREGISTRY::Get().Clear();
    errors.Lines().clear();
    dmgRegister();
    EXPECT_EQ(dmgREGISTRY::Get().GetTypeCount(), 2);
    EXPECT_TRUE(errors.Lines().empty());
    dmgUnregister();
}

TEST_F(DmgTypes, AChildInheritsAllButTheShakeNamesAndItsSensitivity)
{
    // The parent gets values that differ from the defaults, so a child's field shows whether it
    // was inherited or reset.
    Record("blast", "parentDesc = \"default\"\n"
                    "shakeType = \"big\"\n shakeTypeLeft = \"big_l\"\n shakeTypeRight = \"big_r\"\n"
                    "shakeScale = 2.0\n shakeOnDmgAccumulated = 30\n"
                    "isNoKillPLayer = true\n isIgnoreVisibility = true\n"
                    "phys { isExplosive = true\n isUseDirOrg = true\n isFlightDeath = true\n"
                    " isDelayImpulse = true\n impUpAngle = 15\n angImpulseCoef = 0.5\n impCoefZeroG = 0.25 }\n"
                    "def_sens = [5, 3]");
    // Only shakeScale is stated here; the other values checked on this type come from "blast" or
    // from a reset.
    Record("small_blast", "parentDesc = \"blast\"\n shakeScale = 0.5");
    Record("soft_blast", "parentDesc = \"blast\"\n isNoKillPLayer = false\n phys { impUpAngle = 40 }\n"
                         "def_sens = [2]");
    Record("no_sens", "parentDesc = \"blast\"\n def_sens = []");
    ASSERT_TRUE(Load("damages = [\"blast\", \"small_blast\", \"soft_blast\", \"no_sens\"]\n"));
    dmgREGISTRY& registry = dmgREGISTRY::Get();
    const dmgTYPE* blast = registry.FindType("blast");
    const dmgTYPE* small = registry.FindType("small_blast");
    const dmgTYPE* soft = registry.FindType("soft_blast");
    ASSERT_TRUE(blast && small && soft);
    EXPECT_EQ(blast->shakeType, dsSTRID("big"));
    EXPECT_EQ(blast->shakeTypeRight, dsSTRID("big_r"));
    // In def_sens the first number is the threshold and the second the multiplier.
    EXPECT_FLOAT_EQ(blast->sens.threshold, 5.0f);
    EXPECT_FLOAT_EQ(blast->sens.multiplier, 3.0f);
    EXPECT_TRUE(blast->IsArea());

    EXPECT_FLOAT_EQ(small->shakeScale, 0.5f);
    EXPECT_FLOAT_EQ(small->shakeOnDmgAccumulated, 30.0f);
    EXPECT_TRUE(small->IsNoKillPlayer());
    EXPECT_TRUE(small->IsIgnoreVisibility());
    EXPECT_EQ(small->phys.isExplosive, 1);
    EXPECT_EQ(small->phys.isUseDirOrg, 1);
    EXPECT_EQ(small->phys.isFlightDeath, 1);
    EXPECT_EQ(small->phys.isDelayImpulse, 1);
    EXPECT_FLOAT_EQ(small->phys.impUpAngle, 15.0f);
    EXPECT_FLOAT_EQ(small->phys.angImpulseCoef, 0.5f);
    EXPECT_FLOAT_EQ(small->phys.impCoefZeroG, 0.25f);
    EXPECT_EQ(small->shakeType, dsSTRID());
    EXPECT_EQ(small->shakeTypeLeft, dsSTRID());
    EXPECT_EQ(small->shakeTypeRight, dsSTRID());
    // Without a def_sens of its own the child goes back to threshold 0 and multiplier 1, not to
    // the parent's 5 and 3.
    EXPECT_FLOAT_EQ(small->sens.threshold, 0.0f);
    EXPECT_FLOAT_EQ(small->sens.multiplier, 1.0f);
    // The indices run base 0, default 1, blast 2, small_blast 3. The sensitivity carries the
    // type's own index, not the parent's 2.
    EXPECT_EQ(small->GetIndex(), 3);
    EXPECT_EQ(small->sens.typeIndex, 3);

    // A flag stated false clears it; one "phys" key leaves the others; a
    // one-element "def_sens" has multiplier 0; an empty one counts absent.
    EXPECT_FALSE(soft->IsNoKillPlayer());
    EXPECT_TRUE(soft->IsIgnoreVisibility());
    EXPECT_FLOAT_EQ(soft->phys.impUpAngle, 40.0f);
    EXPECT_FLOAT_EQ(soft->phys.angImpulseCoef, 0.5f);
    EXPECT_FLOAT_EQ(soft->sens.threshold, 2.0f);
    EXPECT_FLOAT_EQ(soft->sens.multiplier, 0.0f);
    EXPECT_FLOAT_EQ(registry.FindType("no_sens")->sens.multiplier, 1.0f);
}

TEST_F(DmgTypes, The256thTypeIsRefused)
{
    dmgREGISTRY& registry = dmgREGISTRY::Get();
    // Starts at the current count, because types already registered take up part of the limit.
    for (int32_t i = registry.GetTypeCount(); i < dmgMAX_TYPES; ++i)
        ASSERT_NE(registry.AddType(("t" + std::to_string(i)).c_str()), nullptr);
    EXPECT_EQ(registry.GetType(dmgMAX_TYPES - 1)->GetIndex(), dmgMAX_TYPES - 1);
    Record("late", "parentDesc = \"default\"");
    // A full registry doesn't make the load fail: the type is dropped and LoadTypes still returns
    // true, so only FindType reveals the loss.
    EXPECT_TRUE(Load("damages = [\"late\"]\n"));
    EXPECT_EQ(registry.FindType("late"), nullptr);
    EXPECT_EQ(registry.AddType("later"), nullptr);
    EXPECT_EQ(registry.GetTypeCount(), dmgMAX_TYPES);
}

TEST_F(DmgTypes, ADamageIsValidWithATypeAndFiniteVectors)
{
    const dmgTYPE* blast = dmgREGISTRY::Get().AddType("blast", true);
    dmgDAMAGE damage(blast, 10.0f);
    EXPECT_EQ(damage.impulse, 50.0f);
    EXPECT_EQ(damage.headerFlags, 64);
    EXPECT_EQ(damage.headerIndex, -1);
    // The origin begins at a marker value, and the damage still counts as valid, so IsValid
    // doesn't tell whether an origin was ever set.
    EXPECT_EQ(damage.params.origin.x, dspORIGIN_UNSET);
    EXPECT_TRUE(damage.IsValid());
    EXPECT_TRUE(damage.IsDerivedFrom("blast"));
    // A type added by AddType without a parent doesn't descend from "default", unlike the listed
    // types that name it in parentDesc.
    EXPECT_FALSE(damage.IsDerivedFrom("default"));
    EXPECT_TRUE(damage.GetGunType().IsEmpty());
    damage.params.typeGun = dsSTRID("dmg_test_gun");
    EXPECT_EQ(damage.GetGunType(), dsSTRING("dmg_test_gun"));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case starts again from the good damage and spoils one field, so a refusal can only come
    // from that field.
    dmgDAMAGE broken = damage;
    broken.impulse = inf;
    EXPECT_FALSE(broken.IsValid());
    broken = damage;
    broken.params.direction.y = nan;
    EXPECT_FALSE(broken.IsValid());
    broken = damage;
    broken.params.origin.z = -inf;
    EXPECT_FALSE(broken.IsValid());
    broken = damage;
    broken.type = nullptr;
    EXPECT_FALSE(broken.IsValid());
    // With a null type the derivation test answers false instead of reading through the pointer.
    EXPECT_FALSE(broken.IsDerivedFrom("blast"));
}

}   // namespace
