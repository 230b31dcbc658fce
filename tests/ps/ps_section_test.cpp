#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_body.h"
#include "engine/ps/ps_section_iter.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/ps/ps_types.h"

namespace {

dsDATA Int(int v) { return dsMakeIntData(v); }

int IntAt(const psSECTION& s, const char* path, int flags = 0) { return s.GetValue(path, flags).AsInt(); }

bool Has(const psSECTION& s, const char* path, int flags = 0) { return s.HasKey(path, flags); }

}   // namespace

// --- keys by path ------------------------------------------------------------------------

TEST(psSECTION, NullHandleReadsNothingAndFirstWriteCreates)
{
    psSECTION s;
    EXPECT_TRUE(s.IsNull());
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.Count(), 0);
    EXPECT_TRUE(s.GetValue("a").IsEmpty());
    EXPECT_FALSE(s.HasKey("a"));
    EXPECT_FALSE(s.GetName().IsValid());
    EXPECT_FALSE(s.RemoveKey("a"));
    EXPECT_FALSE(s.SetName("").IsValid());
    EXPECT_TRUE(s.IsNull());

    EXPECT_TRUE(s.SetValue("a", Int(1)));
    EXPECT_FALSE(s.IsNull());
    EXPECT_EQ(IntAt(s, "a"), 1);
}

TEST(psSECTION, EmptyPathAddsAnonymousKeysReachedByIndexOnly)
{
    psSECTION s;
    EXPECT_TRUE(s.SetValue("", Int(1)));
    EXPECT_TRUE(s.SetValue(nullptr, Int(2)));
    EXPECT_TRUE(s.SetValue("", Int(3)));
    ASSERT_EQ(s.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(s.GetKeyName(i).IsValid());
        EXPECT_EQ(s.GetValueAt(i).AsInt(), i + 1);
    }
    EXPECT_TRUE(s.GetValue("").IsEmpty());
    EXPECT_FALSE(s.HasKey(""));
}

TEST(psSECTION, IntermediateKeyHoldingAValueIsReplacedBySection)
{
    for (int flags : {0, int(PS_SET_REPLACE)}) {
        psSECTION s;
        s.SetValue("a", Int(5));
        EXPECT_TRUE(s.SetValue("a.b", Int(7), flags));
        psSECTION a = s.GetSectionDef("a");
        ASSERT_FALSE(a.IsNull());
        EXPECT_EQ(IntAt(a, "b"), 7);
        EXPECT_EQ(IntAt(s, "a.b"), 7);
        EXPECT_EQ(s.Count(), 1);
        EXPECT_EQ(a.GetParent().GetBody(), s.GetBody());
        EXPECT_STREQ(a.GetName().GetStr(), "a");
    }
}

TEST(psSECTION, ExistingKeyIsRefusedUnlessReplacedAndReplaceMovesItToTheEnd)
{
    psSECTION s;
    s.SetValue("x", Int(1));
    s.SetValue("y", Int(2));
    EXPECT_FALSE(s.SetValue("x", Int(9)));
    EXPECT_EQ(IntAt(s, "x"), 1);
    EXPECT_STREQ(s.GetKeyName(0).GetStr(), "x");

    EXPECT_TRUE(s.SetValue("x", Int(9), PS_SET_REPLACE));
    EXPECT_EQ(IntAt(s, "x"), 9);
    ASSERT_EQ(s.Count(), 2);
    EXPECT_STREQ(s.GetKeyName(0).GetStr(), "y");
    EXPECT_STREQ(s.GetKeyName(1).GetStr(), "x");
}

TEST(psSECTION, BadPathsSetAndFindNothing)
{
    psSECTION s;
    s.SetValue("a.b", Int(1));
    for (const char* path : {"a..b", ".a", "a.", "a.b.", "never_interned_name_xyz"}) {
        EXPECT_TRUE(s.GetValue(path).IsEmpty()) << path;
        EXPECT_FALSE(s.RemoveKey(path)) << path;
    }
    EXPECT_FALSE(s.SetValue("a..c", Int(1)));
    EXPECT_FALSE(s.SetValue(".c", Int(1)));

    // 20 components are the limit.
    std::string twenty = "c";
    for (int i = 1; i < psKEY_PATH_MAX; ++i)
        twenty += ".c";
    EXPECT_TRUE(s.SetValue(twenty.c_str(), Int(3)));
    EXPECT_EQ(IntAt(s, twenty.c_str()), 3);
    const std::string longer = twenty + ".c";
    EXPECT_FALSE(s.SetValue(longer.c_str(), Int(4)));
    EXPECT_TRUE(s.GetValue(longer.c_str()).IsEmpty());
}

TEST(psSECTION, ManyKeysAreFoundInSortedAndLinearModes)
{
    psSECTION s;
    char name[16];
    for (int i = 0; i < 300; ++i) {
        std::snprintf(name, sizeof(name), "k%d", (i * 7919) % 300);
        ASSERT_TRUE(s.SetValue(name, Int(i)));
    }
    for (bool sorted : {true, false, true}) {
        s.SetSortedLookup(sorted);
        for (int i = 0; i < 300; ++i) {
            std::snprintf(name, sizeof(name), "k%d", (i * 7919) % 300);
            ASSERT_EQ(IntAt(s, name), i) << name << " sorted " << sorted;
        }
    }
    // Removing keys re-sorts lazily.
    ASSERT_TRUE(s.RemoveKey("k0"));
    EXPECT_FALSE(s.HasKey("k0"));
    EXPECT_TRUE(s.HasKey("k299"));
}

// The key index of a large section stays in step with its keys through
// every kind of change: each step is checked against a plain list of
// {name, value} in key order, across the size where the index is made and
// dropped.
TEST(psSECTION, KeyIndexFollowsAddReplaceRemoveMergeAndClone)
{
    std::vector<std::pair<std::string, int>> model;
    psSECTION s;
    uint32_t random = 12345;
    const auto next = [&random](uint32_t range) {
        random = random * 1103515245u + 12345u;
        return (random >> 16) % range;
    };
    const auto find = [&model](const std::string& name) {
        for (size_t i = 0; i < model.size(); ++i)
            if (model[i].first == name)
                return int(i);
        return -1;
    };
    const auto check = [&](int step) {
        ASSERT_EQ(s.Count(), int(model.size())) << "step " << step;
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_STREQ(s.GetKeyName(int(i)).GetStr(), model[i].first.c_str()) << "step " << step;
            ASSERT_EQ(IntAt(s, model[i].first.c_str()), model[i].second) << "step " << step;
            ASSERT_EQ(s.GetValueAt(int(i)).AsInt(), model[i].second) << "step " << step;
        }
        for (int k = 0; k < 64; ++k) {
            const std::string name = "key" + std::to_string(k);
            ASSERT_EQ(Has(s, name.c_str()), find(name) >= 0) << name << " step " << step;
        }
    };
    for (int step = 0; step < 1500; ++step) {
        const std::string name = "key" + std::to_string(next(64));
        const int value = int(next(1000));
        const int at = find(name);
        switch (next(7)) {
        case 0:
        case 1:   // add: refused when present
            EXPECT_EQ(s.SetValue(name.c_str(), Int(value)), at < 0);
            if (at < 0)
                model.emplace_back(name, value);
            break;
        case 2:   // replace: moves to the end
            EXPECT_TRUE(s.SetValue(name.c_str(), Int(value), PS_SET_REPLACE));
            if (at >= 0)
                model.erase(model.begin() + at);
            model.emplace_back(name, value);
            break;
        case 3:   // remove by name
            EXPECT_EQ(s.RemoveKey(name.c_str()), at >= 0);
            if (at >= 0)
                model.erase(model.begin() + at);
            break;
        case 4:   // remove by index
            if (!model.empty()) {
                const int i = int(next(uint32_t(model.size())));
                s.RemoveKeyAt(i);
                model.erase(model.begin() + i);
            }
            break;
        case 5: {   // merge a few keys in, replacing
            psSECTION source;
            for (int k = 0; k < 12; ++k) {
                const std::string merged = "key" + std::to_string(next(64));
                if (source.SetValue(merged.c_str(), Int(k))) {
                    const int present = find(merged);
                    if (present >= 0)
                        model.erase(model.begin() + present);
                    model.emplace_back(merged, k);
                }
            }
            s.Merge(source, PS_SET_REPLACE);
            break;
        }
        default:   // a deep copy answers the same
            s = s.Clone();
            break;
        }
        check(step);
        if (HasFatalFailure())
            return;
    }
}

TEST(psSECTION, RemoveKeyOfLastKeyLeavesTheHandleNull)
{
    psSECTION s;
    s.SetValue("a", Int(1));
    EXPECT_TRUE(s.RemoveKey("a"));
    EXPECT_TRUE(s.IsNull());

    psSECTION linked;
    linked.SetValue("z", Int(1));
    s.SetValue("a", Int(1));
    s.LinkSection(linked);
    EXPECT_TRUE(s.RemoveKey("a"));
    EXPECT_FALSE(s.IsNull());   // a link remains

    psSECTION t;
    t.SetValue("b.c", Int(1));
    EXPECT_TRUE(t.RemoveKey("b.c"));
    EXPECT_FALSE(t.IsNull());
    EXPECT_FALSE(t.RemoveKey("b.c"));
    t.RemoveKeyAt(5);   // out of range: nothing
    EXPECT_EQ(t.Count(), 1);
    t.RemoveKeyAt(0);
    EXPECT_TRUE(t.IsNull());
}

TEST(psSECTION, NamesAndPaths)
{
    psSECTION root;
    root.SetValue("a.b.c", Int(1));
    psSECTION b = root.GetSectionDef("a.b");
    EXPECT_STREQ(b.GetPath().CStr(), ".a.b");
    root.SetName("cfg");
    EXPECT_STREQ(b.GetPath().CStr(), "cfg.a.b");

    psSECTION n;
    EXPECT_STREQ(n.SetName("a.b").GetStr(), "a_b");
    EXPECT_STREQ(n.GetName().GetStr(), "a_b");
    EXPECT_STREQ(n.GetPath().CStr(), "a_b");
}

// --- links and inheritance ---------------------------------------------------------------------

TEST(psSECTION, OwnKeysBeatLinksAndTheLastLinkedIsConsultedFirst)
{
    psSECTION s, l1, l2;
    l1.SetValue("k", Int(1));
    l2.SetValue("k", Int(2));
    l1.SetValue("only1", Int(10));
    s.LinkSection(l1);
    s.LinkSection(l2);
    EXPECT_EQ(IntAt(s, "k"), 2);
    EXPECT_EQ(IntAt(s, "only1"), 10);
    s.LinkSection(l1);   // again: one link, now the last
    EXPECT_EQ(s.GetLinkCount(), 2);
    EXPECT_EQ(s.GetLink(1).GetBody(), l1.GetBody());
    EXPECT_EQ(IntAt(s, "k"), 1);
    s.SetValue("k", Int(0));
    EXPECT_EQ(IntAt(s, "k"), 0);
    EXPECT_EQ(IntAt(s, "k", PS_FIND_SKIP_OWN), 1);
    EXPECT_FALSE(Has(s, "only1", PS_FIND_OWN_ONLY));

    s.SetNoLinkSearch(true);
    EXPECT_FALSE(Has(s, "only1"));
    s.SetNoLinkSearch(false);
    s.UnlinkSection(l1);
    EXPECT_EQ(s.GetLinkCount(), 1);
    EXPECT_FALSE(Has(s, "only1"));
}

TEST(psSECTION, SubSectionInheritsFromTheParentsLinks)
{
    psSECTION s, l;
    s.SetValue("sound.pitch", Int(1));
    l.SetValue("sound.volume", Int(3));
    s.LinkSection(l);
    psSECTION sound = s.GetSectionDef("sound");

    EXPECT_EQ(IntAt(sound, "volume"), 3);
    EXPECT_FALSE(Has(sound, "volume", PS_FIND_NO_PARENT));
    EXPECT_FALSE(Has(sound, "volume", PS_FIND_OWN_ONLY));
    EXPECT_EQ(IntAt(s, "sound.volume"), 3);

    sound.SetNoParentSearch(true);
    EXPECT_FALSE(Has(sound, "volume"));
    EXPECT_EQ(IntAt(s, "sound.volume"), 3);
    EXPECT_EQ(IntAt(s, "sound.volume", PS_FIND_NO_PARENT), 3);
    sound.SetNoParentSearch(false);

    // Two levels: the grandparent's links are searched with the whole path.
    psSECTION g, gl;
    g.SetValue("a.b.x", Int(1));
    gl.SetValue("a.b.y", Int(2));
    g.LinkSection(gl);
    EXPECT_EQ(IntAt(g.GetSectionDef("a.b"), "y"), 2);
}

TEST(psSECTION, PrefixFindsTheMostRecentMatchingKey)
{
    psSECTION s;
    s.SetValue("weapons.gun_a", Int(1));
    s.SetValue("weapons.knife", Int(2));
    s.SetValue("weapons.gun_b", Int(3));
    s.SetValue("weapons.gunner", Int(4));
    EXPECT_EQ(IntAt(s, "weapons.gun_", PS_FIND_PREFIX), 3);
    EXPECT_EQ(IntAt(s, "weapons.gun", PS_FIND_PREFIX), 4);
    EXPECT_FALSE(Has(s, "weapons.gun_"));
    EXPECT_FALSE(Has(s, "weapons.x", PS_FIND_PREFIX));
}

TEST(psSECTION, EmptyAndEmptyDeep)
{
    psSECTION s, l;
    l.SetValue("k", Int(1));
    s.LinkSection(l);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_FALSE(s.IsEmptyDeep());
    EXPECT_TRUE(psSECTION().IsEmptyDeep());
}

// Link cycles and links that lead back down the own tree must not make a
// lookup, an emptiness test or an iteration run forever.
TEST(psSECTION, CyclicStructuresEndLookups)
{
    psSECTION a, b;
    a.SetValue("x", Int(1));
    b.SetValue("y", Int(2));
    a.LinkSection(b);
    b.LinkSection(a);
    a.LinkSection(a);
    EXPECT_EQ(IntAt(a, "y"), 2);
    EXPECT_EQ(IntAt(b, "x"), 1);
    EXPECT_FALSE(Has(a, "x.missing"));
    dsSTRID("missing_key");
    EXPECT_FALSE(Has(a, "missing_key"));
    EXPECT_FALSE(a.IsEmptyDeep());
    psSECTION_ITERATOR it(a, -1);
    EXPECT_EQ(it.Count(), 2);

    // A root linked to its own deep descendant: each parent step lengthens
    // the path, so no state ever repeats.
    psSECTION r;
    r.SetValue("p.q.r.v", Int(1));
    psSECTION deep = r.GetSectionDef("p.q.r");
    r.LinkSection(deep);
    deep.LinkSection(r);
    EXPECT_FALSE(Has(deep, "missing_key"));
    EXPECT_EQ(IntAt(deep, "v"), 1);
    psSECTION_ITERATOR all(deep, -1);
    EXPECT_FALSE(all.IsEnd());

    // Break the cross-tree cycle so that both trees go.
    a.UnlinkSection(b);
    b.UnlinkSection(a);
}

TEST(psSECTION, SectionCannotBecomeChildOfItsOwnDescendant)
{
    psSECTION root;
    root.SetValue("a.b.c", Int(1));
    psSECTION a = root.GetSectionDef("a");
    psSECTION b = root.GetSectionDef("a.b");

    a.SetParent(b);
    EXPECT_EQ(a.GetParent().GetBody(), root.GetBody());
    root.SetParent(b);
    EXPECT_TRUE(root.GetParent().IsNull());
    a.SetParent(a);
    EXPECT_EQ(a.GetParent().GetBody(), root.GetBody());

    // Stored below itself: the key holds the section, which stays where it
    // is; reads along the path stay bounded and the tree is still freed.
    EXPECT_TRUE(b.SetValue("up", dsDataFromSection(root)));
    EXPECT_TRUE(root.GetParent().IsNull());
    EXPECT_EQ(IntAt(root, "a.b.up.a.b.c"), 1);
}

// --- lifetime ----------------------------------------------------------------------------------

TEST(psSECTION, SubSectionHandleKeepsTheWholeTreeAlive)
{
    psSECTION sub;
    {
        psSECTION root;
        root.SetValue("top", Int(1));
        root.SetValue("a.b.c", Int(2));
        root.SetValue("a.side", Int(3));
        sub = root.GetSectionDef("a.b");
    }
    EXPECT_EQ(IntAt(sub, "c"), 2);
    psSECTION a = sub.GetParent();
    EXPECT_EQ(IntAt(a, "side"), 3);
    psSECTION root = a.GetParent();
    EXPECT_EQ(IntAt(root, "top"), 1);
    EXPECT_EQ(IntAt(sub, "top"), 0);   // not inherited: no link
    sub = psSECTION();
    a = psSECTION();
    EXPECT_EQ(IntAt(root, "a.b.c"), 2);
}

TEST(psSECTION, RemovedOwnedSectionBecomesAnIndependentRoot)
{
    psSECTION root, l;
    l.SetValue("sub.inherited", Int(5));
    root.LinkSection(l);
    root.SetValue("sub.own", Int(1));
    psSECTION sub = root.GetSectionDef("sub");
    EXPECT_EQ(IntAt(sub, "inherited"), 5);

    EXPECT_TRUE(root.RemoveKey("sub"));
    EXPECT_TRUE(sub.GetParent().IsNull());
    EXPECT_EQ(IntAt(sub, "own"), 1);
    EXPECT_FALSE(Has(sub, "inherited"));
    root = psSECTION();   // the old tree goes; the detached one stays
    EXPECT_EQ(IntAt(sub, "own"), 1);
    sub.SetValue("more", Int(2));
    EXPECT_EQ(IntAt(sub, "more"), 2);
}

TEST(psSECTION, MovingSectionsBetweenTreesKeepsCountsRight)
{
    psSECTION t1, t2;
    t1.SetValue("x.y", Int(1));
    psSECTION x = t1.GetSectionDef("x");
    // Storing x in t2 moves it there; t1's key still refers to it.
    EXPECT_TRUE(t2.SetValue("moved", dsDataFromSection(x)));
    EXPECT_EQ(x.GetParent().GetBody(), t2.GetBody());
    EXPECT_EQ(IntAt(t2, "moved.y"), 1);
    EXPECT_EQ(IntAt(t1, "x.y"), 1);
    x = psSECTION();
    t2 = psSECTION();
    EXPECT_EQ(IntAt(t1, "x.y"), 1);   // t1's reference keeps the moved tree alive
    t1 = psSECTION();

    // Replacing a key that holds a section, with handles on it held aside.
    psSECTION r;
    r.SetValue("s.k", Int(1));
    psSECTION s = r.GetSectionDef("s");
    psSECTION copy = s;
    EXPECT_TRUE(r.SetValue("s", Int(2), PS_SET_REPLACE));
    EXPECT_TRUE(s.GetParent().IsNull());
    EXPECT_EQ(IntAt(copy, "k"), 1);
    EXPECT_EQ(IntAt(r, "s"), 2);

    // A key value and a link inside one tree are not outside references.
    psSECTION solo;
    solo.SetValue("a.b", Int(1));
    psSECTION a = solo.GetSectionDef("a");
    solo.LinkSection(a);
    a.LinkSection(solo);
    EXPECT_TRUE(solo.SetValue("alias", dsDataFromSection(a)));
    a = psSECTION();
    EXPECT_EQ(IntAt(solo, "alias.b"), 1);
    solo.UnlinkSection(solo.GetSectionDef("a"));
    // Leak check at exit: the tree goes with its last handle.
}

// --- combining ---------------------------------------------------------------------------------

TEST(psSECTION, MergeAddsCopiesAndMergesSectionsRecursively)
{
    psSECTION target, source;
    target.SetValue("x", Int(5));
    target.SetValue("s.keep", Int(1));
    target.SetValue("v", Int(1));
    source.SetValue("x.inner", Int(9));
    source.SetValue("s.add", Int(2));
    source.SetValue("v", Int(2));
    source.SetValue("new.deep", Int(3));
    source.SetValue("", Int(4));

    EXPECT_TRUE(target.Merge(source));
    EXPECT_EQ(IntAt(target, "x"), 5);
    EXPECT_EQ(IntAt(target, "s.keep"), 1);
    EXPECT_EQ(IntAt(target, "s.add"), 2);
    EXPECT_EQ(IntAt(target, "v"), 1);
    EXPECT_EQ(IntAt(target, "new.deep"), 3);
    EXPECT_EQ(target.GetValueAt(target.Count() - 1).AsInt(), 4);

    // Deep copies: changing the merged copy leaves the source alone.
    target.SetValue("new.deep", Int(30), PS_SET_REPLACE);
    EXPECT_EQ(IntAt(source, "new.deep"), 3);

    EXPECT_TRUE(target.Merge(source, PS_SET_REPLACE));
    EXPECT_EQ(IntAt(target, "v"), 2);
    EXPECT_EQ(IntAt(target, "x"), 5);
}

TEST(psSECTION, MergeIntoItselfOrItsOwnSubSectionIsRefused)
{
    psSECTION s;
    s.SetValue("", Int(1));
    s.SetValue("a.b", Int(2));
    EXPECT_FALSE(s.Merge(s));
    EXPECT_EQ(s.Count(), 2);
    psSECTION a = s.GetSectionDef("a");
    EXPECT_FALSE(a.Merge(s));
    EXPECT_EQ(a.Count(), 1);
    // The other way round is fine.
    EXPECT_TRUE(s.Merge(a));
    EXPECT_EQ(IntAt(s, "b"), 2);
}

TEST(psSECTION, CloneCopiesOwnedSectionsAndSharesLinks)
{
    psSECTION s, l;
    l.SetValue("inherited", Int(7));
    s.SetName("orig");
    s.LinkSection(l);
    s.SetValue("a.b", Int(1));
    s.SetNoParentSearch(true);

    psSECTION c = s.Clone();
    EXPECT_NE(c.GetBody(), s.GetBody());
    EXPECT_STREQ(c.GetName().GetStr(), "orig");
    EXPECT_EQ(c.GetFlags() & PS_SECTION_NO_PARENT_SEARCH, PS_SECTION_NO_PARENT_SEARCH);
    EXPECT_EQ(c.GetLink(0).GetBody(), l.GetBody());
    EXPECT_EQ(IntAt(c, "inherited"), 7);
    psSECTION ca = c.GetSectionDef("a");
    EXPECT_NE(ca.GetBody(), s.GetSectionDef("a").GetBody());
    EXPECT_EQ(ca.GetParent().GetBody(), c.GetBody());
    c.SetValue("a.b", Int(2), PS_SET_REPLACE);
    EXPECT_EQ(IntAt(s, "a.b"), 1);
    EXPECT_TRUE(psSECTION().Clone().IsNull());
}

// --- the value type ----------------------------------------------------------------------------

TEST(psSECTION, ValueTypeAnswersScriptReads)
{
    psRegisterTypes();
    const dsDATA_TYPE& type = psGetSectionType();
    EXPECT_EQ(type.GetTypeId(), dsTYPE_ID_PS_SECTION);
    EXPECT_STREQ(type.GetTypeName(), "psSECTION");
    EXPECT_EQ(dsGetTypeByIndex(dsTYPE_INDEX_PS_SECTION), &type);

    psSECTION s;
    s.SetValue("n", Int(4));
    s.SetValue("flag", dsDataFromPsBool(psBOOL(true, PS_BOOL_STYLE_YES_NO)));
    dsDATA value = dsDataFromSection(s);
    EXPECT_TRUE(dsDataFromSection(psSECTION()).IsEmpty());

    dsDATA out;
    EXPECT_TRUE(type.GetProperty(dsSTRID("n"), value.Word(), &out));
    EXPECT_EQ(out.AsInt(), 4);
    EXPECT_TRUE(type.GetProperty(dsSTRID("flag"), value.Word(), &out));
    EXPECT_EQ(out.GetType(), &dsGetBoolType());
    EXPECT_TRUE(type.GetProperty(dsSTRID("absent_prop"), value.Word(), &out));
    EXPECT_EQ(out.GetType(), &dsGetNullType());
    EXPECT_FALSE(type.SetProperty(dsSTRID("n"), value.Word(), &out));

    dsDATA arg(dsSTRING("n"));
    dsDATA result;
    EXPECT_TRUE(type.CallFunction(dsSTRID("Get"), value.Word(), &arg, 1, &result));
    EXPECT_EQ(result.AsInt(), 4);
    EXPECT_TRUE(type.CallFunction(dsSTRID("Has"), value.Word(), &arg, 1, &result));
    EXPECT_EQ(result.GetType(), &dsGetBoolType());
    EXPECT_TRUE(result.AsBool());
    EXPECT_FALSE(type.CallFunction(dsSTRID("Get"), value.Word(), &arg, 0, &result));
    EXPECT_FALSE(type.CallFunction(dsSTRID("Other"), value.Word(), &arg, 1, &result));

    // No conversions, compares or operators.
    dsDATA copy = value;
    EXPECT_EQ(value.Compare(copy), -1);
    EXPECT_FALSE(copy.ConvertTo(&dsGetIntType(), dsCONV_EXPLICIT));

    psSECTION back;
    EXPECT_TRUE(psDataToSection(value, back));
    EXPECT_TRUE(back.IsSame(s));
    EXPECT_FALSE(psDataToSection(Int(1), back));
    EXPECT_TRUE(back.IsSame(s));
    EXPECT_TRUE(psSECTION::FromData(Int(1)).IsNull());
}

// A section given a parent explicitly (no key holds it) joins the parent's
// tree: it inherits through the parent, and either handle keeps both alive.
TEST(psSECTION, ExplicitParentWithoutKeyShareTheTreesLifetime)
{
    psSECTION child;
    {
        psSECTION root, l;
        l.SetValue("loose.inherited", dsMakeIntData(8));
        root.LinkSection(l);
        child.SetValue("own", dsMakeIntData(1));
        child.SetName("loose");
        child.SetParent(root);
        EXPECT_EQ(child.GetParent().GetBody(), root.GetBody());
        EXPECT_EQ(IntAt(child, "inherited"), 8);
    }
    EXPECT_EQ(IntAt(child, "inherited"), 8);   // root and its link still alive
    psSECTION root = child.GetParent();
    child = psSECTION();
    EXPECT_EQ(root.GetLinkCount(), 1);
    root = psSECTION();   // everything goes (leak check at exit)

    psSECTION a, b;
    a.SetValue("k", dsMakeIntData(1));
    b.SetParent(a);
    b.SetParent(psSECTION());   // detached again: its own root
    EXPECT_TRUE(b.GetParent().IsNull());
    a = psSECTION();
    EXPECT_FALSE(b.IsNull());
}

// --- tree counts ----------------------------------------------------------------------------

namespace {

// The outside count of the tree a section belongs to, worked out from its
// members the long way: every body's references, less those held by links
// and key values inside the tree.
int32_t OutsideCountOf(const psSECTION_TREE* tree)
{
    int32_t count = 0;
    for (const psSECTION_BODY* body : tree->members) {
        count += body->refCount;
        for (const psSECTION& link : body->links)
            if (link.GetBody() && link.GetBody()->tree == tree)
                --count;
        for (const psSECTION_KEY& key : body->keys) {
            const psSECTION_BODY* held = ps_section::BodyOf(key.value);
            if (held && held->tree == tree)
                --count;
        }
    }
    return count;
}

// True when the count kept for the tree of `s` matches the long way, or the
// tree is waiting for a recount anyway.
::testing::AssertionResult CountIsRight(const psSECTION& s)
{
    if (s.IsNull())
        return ::testing::AssertionSuccess();
    const psSECTION_TREE* tree = s.GetBody()->tree;
    if (tree->flags & PS_TREE_RECOUNT)
        return ::testing::AssertionSuccess();
    const int32_t expected = OutsideCountOf(tree);
    if (tree->count == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "kept count " << tree->count << ", members give " << expected;
}

}   // namespace

// Building a tree the way the text reader does (a block filled, then stored
// under its key and its handle dropped; dotted paths creating sections on
// the way) keeps the count exact as it goes: no full recount of the tree,
// which would make building it quadratic in its size.
TEST(psSECTION, BuildingATreeNeverRecountsIt)
{
    const int64_t before = ps_section::RecountWork();
    psSECTION root;
    root.Create();
    for (int i = 0; i < 300; ++i) {
        psSECTION block;
        block.Create();
        block.SetValue("a", Int(i));
        block.SetValue("inner.deeper.b", Int(i));
        psSECTION nested;
        nested.Create();
        nested.SetValue("c", Int(i));
        block.SetValue("nested", dsDataFromSection(nested));
        nested.Release();
        block.SetValue("", dsDataFromSection(block.Clone()));
        char key[16];
        std::snprintf(key, sizeof key, "e%d", i);
        ASSERT_TRUE(root.SetValue(key, dsDataFromSection(block)));
        block.Release();
        root.SetValue(dsStrFormat("flat.f%d", i).CStr(), Int(i));
        psSECTION sub = root.GetSectionDef(key);   // handles taken and dropped
        ASSERT_EQ(IntAt(sub, "nested.c"), i);
        ASSERT_TRUE(CountIsRight(root));
    }
    EXPECT_EQ(ps_section::RecountWork(), before);
    EXPECT_EQ(root.GetBody()->tree->members.Count(), 1 + 300 * 8 + 1);
    root.Release();
    EXPECT_EQ(ps_section::RecountWork(), before);
}

// The sections of a tree reached through key values from `body`, `body`
// included; each must name its holder as parent. -1 when one does not.
static int ReachedMembers(const psSECTION_BODY* body)
{
    int reached = 1;
    for (const psSECTION_KEY& key : body->keys) {
        const psSECTION_BODY* held = ps_section::BodyOf(key.value);
        if (!held || held->tree != body->tree)
            continue;
        const int below = held->parent == body ? ReachedMembers(held) : -1;
        if (below < 0)
            return -1;
        reached += below;
    }
    return reached;
}

// The reader makes a block under a key of the section being read in that
// section's tree at once. Whether the text reads or fails after such a
// block (its key taken already, a fault later in its value list, an
// unclosed block around it), the tree's members are exactly the sections
// its keys hold, each under its holder, and the count stays exact with no
// recount; a block that no key holds is gone with the parse.
TEST(psSECTION, ReadTreesHoldExactlyTheSectionsOfTheirKeys)
{
    const struct {
        const char* text;
        bool ok;
        int members;
    } cases[] = {
        {"a = 1\nb { c = 2 }\nd = { e = { f = 3 } }", true, 4},
        {"a = { x = 1 }, { y = 2 }\nb { }", true, 2},   // sections of an array have trees of their own
        {"p.q = { r = 1 }\np.s { t = 1 }", true, 4},
        {"{ x = 1 }\n{ y = 2 }", true, 3},
        {"b { c = 1 }\nb { d = 2 }", false, 2},
        {"b = 1\nb = { d = { e = 2 } }", false, 1},
        {"b = { c = 1 }, ]", false, 2},   // the list ends before "]": b is added
        {"b = { c = 1 } x", true, 1},     // two values: an array
        {"b { c = { d = 1 }, ] }", false, 1},
        {"b { c { d = 1 }", false, 1},
        {"a { }\nb = { c = 1 }\nb { c { d = 1 } }", false, 3},
        {"b { #parent nothing }", false, 2},
    };
    const int64_t before = ps_section::RecountWork();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        psSECTION root;
        {
            psPARSER parser;
            EXPECT_EQ(parser.Parse(c.text, c.text + std::strlen(c.text), root), c.ok) << parser.GetError().CStr();
        }
        ASSERT_FALSE(root.IsNull());
        const psSECTION_TREE* tree = root.GetBody()->tree;
        EXPECT_EQ(ReachedMembers(root.GetBody()), c.members);
        EXPECT_EQ(tree->members.Count(), c.members);
        EXPECT_TRUE(CountIsRight(root));
        EXPECT_EQ(tree->count, 1);   // the handle `root`
    }
    EXPECT_EQ(ps_section::RecountWork(), before);
}

// Counts stay exact across moves between trees, detaching, links inside and
// across trees, clones and merges; sections held from two places fall back
// to a recount, which must still free everything (leak check at exit).
TEST(psSECTION, TreeCountsFollowMovesLinksAndDetaches)
{
    psSECTION a, b;
    a.SetValue("x.y.z", Int(1));
    b.SetValue("p.q", Int(2));
    psSECTION x = a.GetSectionDef("x");
    psSECTION y = x.GetSectionDef("y");
    y.LinkSection(a);                      // a link up its own tree
    x.LinkSection(b.GetSectionDef("p"));   // a link to another tree
    EXPECT_TRUE(CountIsRight(a));
    EXPECT_TRUE(CountIsRight(b));

    // A whole tree joins another under a new key.
    psSECTION c;
    c.SetValue("r", Int(3));
    c.LinkSection(a);   // c's link on a becomes inside once c joins a
    EXPECT_TRUE(a.SetValue("c", dsDataFromSection(c)));
    EXPECT_EQ(c.GetBody()->tree, a.GetBody()->tree);
    EXPECT_TRUE(CountIsRight(a));

    // Detached by removing its key: y is held aside, its links keep working.
    EXPECT_TRUE(x.RemoveKey("y"));
    EXPECT_TRUE(y.GetParent().IsNull());
    EXPECT_TRUE(CountIsRight(a));
    EXPECT_TRUE(CountIsRight(y));
    EXPECT_EQ(IntAt(y, "z"), 1);

    // Stored again elsewhere, then the old key is replaced.
    EXPECT_TRUE(b.SetValue("p.y", dsDataFromSection(y)));
    EXPECT_TRUE(CountIsRight(b));
    EXPECT_TRUE(CountIsRight(a));
    x.UnlinkSection(b.GetSectionDef("p"));
    EXPECT_TRUE(CountIsRight(a));
    EXPECT_TRUE(CountIsRight(b));

    // A clone and a merge bring their own trees.
    psSECTION copy = a.Clone();
    EXPECT_TRUE(CountIsRight(copy));
    copy.Merge(b, PS_SET_REPLACE);
    EXPECT_TRUE(CountIsRight(copy));
    EXPECT_TRUE(CountIsRight(b));

    // A section still owned by one tree stored into another: the old key
    // keeps holding it, so the new tree is recounted when next released.
    psSECTION shared = b.GetSectionDef("p");
    EXPECT_TRUE(copy.SetValue("stolen", dsDataFromSection(shared)));
    EXPECT_TRUE(CountIsRight(copy));
    EXPECT_TRUE(CountIsRight(b));
    shared.Release();
    EXPECT_TRUE(CountIsRight(copy));
    EXPECT_EQ(IntAt(b, "p.q"), 2);

    x.Release();
    y.Release();
    c.Release();
    a.Release();
    EXPECT_EQ(IntAt(copy, "stolen.q"), 2);
    EXPECT_TRUE(CountIsRight(copy));
    b.Release();
    EXPECT_EQ(IntAt(copy, "stolen.y.z"), 1);
    copy.Release();
}
