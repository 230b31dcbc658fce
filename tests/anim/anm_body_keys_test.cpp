// The animation set's keys: the part that plays a key and the queries
// forwarded to it, the keys parts report, visits, transitions and the
// keyed event test of bit 30.
#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/anim_transition.h"
#include "engine/anim/anm_body_set.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

namespace {

// A part whose answers carry its number, and that keeps the last command.
class KEY_PART : public objBODY_PART {
public:
    // The number is the index the factory was called with, so a part's answers tell which slot of
    // the set it fills.
    explicit KEY_PART(int32_t number) : m_number(number) {}
    // Each query has its own hundred, so one answer shows both which query was forwarded and which
    // part took it: 301 can only be KeyQueryC on part 1.
    int32_t KeyQuery(const objBODY_KEY&) const override { return 100 + m_number; }
    int32_t KeyQueryB(const objBODY_KEY&) const override { return 200 + m_number; }
    int32_t KeyQueryC(const objBODY_KEY&) const override { return 300 + m_number; }
    int32_t KeyQueryD(const objBODY_KEY&) const override { return 400 + m_number; }
    int32_t KeyValueQuery(const objBODY_KEY&, float value) const override { return int32_t(value) + m_number; }
    void KeyValueCommand(const objBODY_KEY& key, float value) override
    {
        lastKey = key;
        lastValue = value;
    }
    const objBODY_PLAY_RECORD* GetCurrentRecord() const override { return &current; }
    // The sub of 7 sets this answer apart from the {-1, -1} that stands for no key.
    void FillKey(objBODY_KEY& out) const override { out = {m_number, 7}; }
    bool HasState() const override { return state; }

    objBODY_PLAY_RECORD current;
    objBODY_KEY lastKey;
    float lastValue = 0.0f;
    bool state = false;

private:
    int32_t m_number;
};

objBODY_PART* MakeKeyPart(objINSTANCE*, int32_t index, int32_t) { return new KEY_PART(index); }

// A set that caches keyed animations in one record.
class KEY_SET : public objBODY_SET {
public:
    using objBODY_SET::objBODY_SET;
    // Every key with sub 3 shares the one record, whatever its index; other subs have none. The
    // record is mutable because this const query hands out a pointer the set writes through.
    objBODY_KEY_CACHE* GetKeyCache(const objBODY_KEY& key) const override { return key.sub == 3 ? &cache : nullptr; }
    mutable objBODY_KEY_CACHE cache;
};

// An instance of a template with two sequences, its set of two parts.
struct KEYS_FIXTURE {
    // Declared first, because the template below is allocated from it while the members are
    // initialised, and so destroyed last.
    objSCENE scene;
    m3dOBJECT* root = m3dOBJECT::Create();
    objTEMPLATE* tpl = scene.AllocTemplate();
    objINSTANCE* instance = nullptr;
    KEY_SET* set = nullptr;

    explicit KEYS_FIXTURE(const animTRANSITION_SET* transitions = nullptr)
    {
        root->CreateGeometry();
        tpl->root = root;
        tpl->anim = new objTEMPLATE_ANIM;
        // Two sequences make 0 and 1 the valid table indices; the tests use 2 and above as past
        // the end.
        for (const char* name : {"idle", "walk"}) {
            objANIM_SEQUENCE& seq = tpl->anim->sequences.PushDefault();
            seq.name = name;
            seq.endFrame = 30.0f;
        }
        instance = scene.CreateInstance(tpl, nullptr);
        set = new KEY_SET(instance, transitions);
        anmAttachBodySet(instance, set);
        // The order gives the part indices: MainLayer is part 0, Upper is part 1.
        const objBODY_PART_FACTORY factories[] = {{dsSTRID("MainLayer"), MakeKeyPart}, {dsSTRID("Upper"), MakeKeyPart}};
        set->InitFromFactories(factories, 2);
    }
    ~KEYS_FIXTURE()
    {
        // The set is detached while the instance still exists, and the instance goes before the
        // root object its template names. Clearing the template's root afterwards leaves no
        // dangling pointer for the scene's own destruction.
        anmAttachBodySet(instance, nullptr);
        scene.RemoveInstance(instance);
        m3dOBJECT::Destroy(root);
        tpl->root = nullptr;
    }

    // The cast is unchecked; it holds for 0 and 1 because both factories make a KEY_PART.
    KEY_PART& Part(int32_t i) { return *static_cast<KEY_PART*>(set->GetPart(i)); }
};

TEST(AnmBodyKeys, QueriesGoToThePartThatPlaysTheKey)
{
    KEYS_FIXTURE f;
    // A table key: the part its range names (the ranges are played by part 0).
    const objBODY_KEY walk{1, -1};
    EXPECT_EQ(f.set->GetPartIndexCached(walk), 0);
    EXPECT_EQ(f.set->KeyQuery(walk), 100);
    EXPECT_EQ(f.set->KeyQuery(walk, 1), 101);   // a part index given
    EXPECT_EQ(f.set->KeyQueryB(walk), 200);
    EXPECT_EQ(f.set->KeyQueryC(walk), 300);
    EXPECT_EQ(f.set->KeyQueryD(walk), 400);
    EXPECT_EQ(f.set->KeyValueQuery(walk, 5.0f), 5);
    f.set->KeyValueCommand(walk, 2.5f);
    EXPECT_EQ(f.Part(0).lastKey, walk);
    EXPECT_FLOAT_EQ(f.Part(0).lastValue, 2.5f);

    // The cache record first, else the range of key.index (whatever the
    // sub), cached back.
    struct CASE {
        // `cached` is put in the cache record before the lookup, 255 meaning nothing cached yet;
        // `part` is the expected index, -1 for none.
        objBODY_KEY key;
        uint8_t cached;
        int32_t part;
    };
    // An index of 9 in the record gives no part, with no fallback to the range, though range 0
    // exists. For {0, 4} the stored 1 is ignored, since sub 4 has no record, and range 0 names
    // part 0.
    const CASE cases[] = {
        {{2, -1}, 255, -1},                    // past the animation table
        {{-1, -1}, 255, -1}, {{0, 4}, 1, 0},   // no cache record: the range's part
        {{0, 3}, 9, -1},                       // cached index past the parts
        {{0, 3}, 1, 1},                        // cached: part 1
        {{5, 3}, 1, 1},                        // cached, whatever the index
    };
    for (const CASE& c : cases) {
        // Set anew for each case, because a lookup can write the record.
        f.set->cache.partIndex = c.cached;
        EXPECT_EQ(f.set->GetPartIndexCached(c.key), c.part) << c.key.index << " " << c.key.sub;
        // A query that finds no part answers 0, not -1; with part 1 it answers 201.
        EXPECT_EQ(f.set->KeyQueryB(c.key), c.part < 0 ? 0 : 200 + c.part) << c.key.index << " " << c.key.sub;
    }
    f.set->cache.partIndex = 255;
    EXPECT_EQ(f.set->GetPartIndexCached({1, 3}), 0);
    EXPECT_EQ(f.set->cache.partIndex, 0) << "the range's part cached back";
    f.set->cache.partIndex = 255;
    EXPECT_EQ(f.set->GetPartIndexCached({7, 3}), -1);
    EXPECT_EQ(f.set->cache.partIndex, 255) << "nothing to cache";

    f.set->cache.partIndex = 255;
    f.set->KeyValueCommand({7, 3}, 1.0f);   // no part plays it
    // Part 0 still holds the 2.5 of the earlier command and part 1 its initial 0, so the 1.0
    // reached neither.
    EXPECT_FLOAT_EQ(f.Part(0).lastValue, 2.5f);
    EXPECT_FLOAT_EQ(f.Part(1).lastValue, 0.0f);
}

TEST(AnmBodyKeys, PartKeysFromTheCurrentRecordAndFillKey)
{
    KEYS_FIXTURE f;
    EXPECT_EQ(f.set->GetPartKey2(0), (objBODY_KEY{-1, -1}));   // not active
    f.Part(0).current = {{1, -1}, true, 3.0f};
    EXPECT_EQ(f.set->GetPartKey2(0), (objBODY_KEY{1, -1}));
    // Being active is not enough: a record whose index is negative gives no key.
    f.Part(0).current.key.index = -1;
    EXPECT_EQ(f.set->GetPartKey2(0), (objBODY_KEY{-1, -1}));
    EXPECT_EQ(f.set->GetPartKey2(2), (objBODY_KEY{-1, -1}));
    // This path asks FillKey and needs no active record; part 1's was never set.
    EXPECT_EQ(f.set->GetPartKeyInto(1), (objBODY_KEY{1, 7}));
    EXPECT_EQ(f.set->GetPartKeyInto(-1), (objBODY_KEY{-1, -1}));
}

TEST(AnmBodyKeys, VisitsSkipPartsWithoutStateOrSkippedUnlessNamed)
{
    KEYS_FIXTURE f;
    f.Part(1).state = true;
    // The fixture is captured by reference, so a later SkipPart shows in the next call.
    auto visited = [&f](int32_t target) {
        std::vector<dsSTRID> layers;
        f.set->VisitParts([&layers](dsSTRID layer, const objBODY_PART&) { layers.push_back(layer); }, target);
        return layers;
    };
    EXPECT_EQ(visited(objBODY_SET_ALL_PARTS), std::vector<dsSTRID>{dsSTRID("Upper")});
    EXPECT_EQ(visited(0), std::vector<dsSTRID>{dsSTRID("MainLayer")});   // named: no state needed
    f.set->SkipPart(1);
    // Part 0 has no state and part 1 is now skipped, which leaves nothing to visit.
    EXPECT_TRUE(visited(objBODY_SET_ALL_PARTS).empty());
    EXPECT_EQ(visited(1), std::vector<dsSTRID>{dsSTRID("Upper")});   // named: the skip list not consulted
    EXPECT_TRUE(visited(2).empty());
    // A target of -1 names no part; it is not the value for all parts.
    EXPECT_TRUE(visited(-1).empty());
}

TEST(AnmBodyKeys, TransitionsBetweenTableKeysFromTableZero)
{
    // Declared before the fixture that is given its address, so it outlives the set.
    animTRANSITION_SET transitions;
    transitions.tables.Resize(1);
    ASSERT_TRUE(transitions.tables[0].Create(2));
    animTRANSITION cell;
    cell.target = 1;
    cell.time = 0.25f;
    transitions.tables[0].Set(0, 1, cell);
    KEYS_FIXTURE f(&transitions);
    objBODY_TRANSITION out;
    ASSERT_TRUE(f.set->GetTransition({0, -1}, {1, -1}, out));
    EXPECT_EQ(out.target, 1);
    EXPECT_EQ(out.next, -1);
    // The tolerance is half a step of 1/255: 0.25 is 63.75 steps, and the nearest, 64, gives about
    // 0.251, which passes, while 63 would give 0.247 and fail.
    EXPECT_NEAR(out.cell.time, 0.25f, 0.5f / 255.0f);

    objBODY_TRANSITION untouched;
    // A marker value: a refused lookup must leave the caller's output as it was. A sub other than
    // -1 on either key is refused.
    untouched.target = 42;
    EXPECT_FALSE(f.set->GetTransition({0, 2}, {1, -1}, untouched));
    EXPECT_FALSE(f.set->GetTransition({0, -1}, {1, 0}, untouched));
    EXPECT_EQ(untouched.target, 42);
    KEYS_FIXTURE none;
    EXPECT_FALSE(none.set->GetTransition({0, -1}, {1, -1}, untouched));
}

TEST(AnmBodyKeys, EventThirtyOfTableAndKeyedKeys)
{
    KEYS_FIXTURE f;
    // Both records share index 1 and differ in sub, so the cases show that the table mark and the
    // keyed mark are told apart.
    objBODY_PLAY_RECORD walk{{1, -1}, true, 0.0f};
    objBODY_PLAY_RECORD keyed{{1, 2}, true, 0.0f};
    f.set->MarkEvent(walk, 30);
    f.set->MarkEvent(keyed, 30);
    struct CASE {
        objBODY_KEY key;
        bool raised;
    };
    // {1, 4} has the index of both marks but the sub of neither, so it is not raised.
    const CASE cases[] = {
        {{1, -1}, true},  {{1, -3}, false},   // sub below -1: taken as {-2, -1}
        {{0, -1}, false}, {{1, 2}, true},     // the keyed mark
        {{1, 4}, false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(f.set->IsEventRaised30(c.key), c.raised) << c.key.index << " " << c.key.sub;
    // Only bit 30 was marked; its neighbour stays clear.
    EXPECT_FALSE(f.set->IsEventRaised({1, -1}, 29));
}

}   // namespace
