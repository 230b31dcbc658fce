// Message maps of the layer components: type ids, handlers per type in
// the order they run, repeated registrations, messages without handlers.
#include "engine/anim/anm_layer_msgmap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks which handlers a message map runs for a message, and in which order. The three message
// classes differ only in the type id they report, and each handler adds its mark to COMPONENT's
// log, so the log shows the calls in order. The result word passes through the handlers by
// reference and shows what they did to its bits.
class START_MSG final : public objBODY_SET_CHANGE {
public:
    START_MSG() : objBODY_SET_CHANGE(objBODY_SET_ALL_PARTS) {}
    uint16_t GetKind() const override { return uint16_t(animMsgTypeId<START_MSG>()); }
};

class STOP_MSG final : public objBODY_SET_CHANGE {
public:
    STOP_MSG() : objBODY_SET_CHANGE(objBODY_SET_ALL_PARTS) {}
    uint16_t GetKind() const override { return uint16_t(animMsgTypeId<STOP_MSG>()); }
};

class QUIET_MSG final : public objBODY_SET_CHANGE {
public:
    QUIET_MSG() : objBODY_SET_CHANGE(objBODY_SET_ALL_PARTS) {}
    uint16_t GetKind() const override { return uint16_t(animMsgTypeId<QUIET_MSG>()); }
};

struct COMPONENT {
    std::string log;
};

// Sets bit 0 and keeps the others, so a result of 1 shows that it ran even where the log is not
// looked at.
void First(COMPONENT& c, const objBODY_SET_CHANGE&, uint32_t& result)
{
    c.log += "1";
    result |= 1;
}
void Second(COMPONENT& c, const objBODY_SET_CHANGE&, uint32_t&) { c.log += "2"; }
void Clear(COMPONENT& c, const objBODY_SET_CHANGE&, uint32_t& result)
{
    c.log += "c";
    // The mask drops bit 0 only; other bits a caller has set come through.
    result &= ~1u;
}

}   // namespace

TEST(AnmLayerMsgMap, TypeIdsAreDistinctAndStable)
{
    const int16_t start = animMsgTypeId<START_MSG>();
    const int16_t stop = animMsgTypeId<STOP_MSG>();
    EXPECT_NE(start, stop);
    EXPECT_EQ(animMsgTypeId<START_MSG>(), start);
    EXPECT_EQ(START_MSG().GetKind(), uint16_t(start));
    // The same counter as every other change kind.
    EXPECT_NE(start, int16_t(objBodySetChangeKind<objBODY_SET_CHANGE>()));
}

TEST(AnmLayerMsgMap, HandlersOfTheTypeRunNewestFirstAndOthersNot)
{
    animMSG_MAP<COMPONENT> map;
    map.Register(animMsgTypeId<START_MSG>(), First);
    map.Register(animMsgTypeId<START_MSG>(), Second);
    map.Register(animMsgTypeId<STOP_MSG>(), Clear);
    COMPONENT c;
    uint32_t result = 0;
    // Second was registered last and runs first, hence "21"; First then sets the result to 1.
    map.Dispatch(c, START_MSG(), result);
    EXPECT_EQ(c.log, "21");
    EXPECT_EQ(result, 1u);
    // The result goes in still 1 from the dispatch before, so that Clear has a bit to take away.
    map.Dispatch(c, STOP_MSG(), result);
    EXPECT_EQ(c.log, "21c");
    EXPECT_EQ(result, 0u);
    // A type without handlers passes with no effect.
    result = 0x80;
    map.Dispatch(c, QUIET_MSG(), result);
    EXPECT_EQ(c.log, "21c");
    EXPECT_EQ(result, 0x80u);
}

TEST(AnmLayerMsgMap, SetsRegisteredByManyLayerKindsRunOnce)
{
    animMSG_MAP<COMPONENT> map;
    for (int kind = 0; kind < 7; ++kind) {
        map.Register(animMsgTypeId<START_MSG>(), First);
        map.Register(animMsgTypeId<START_MSG>(), Second);
        map.Register(animMsgTypeId<STOP_MSG>(), First);
    }
    map.Register(animMsgTypeId<STOP_MSG>(), nullptr);
    // Of 21 registrations three pairs of type and handler remain. First counts once under each of
    // its two types, and the null handler is not counted.
    EXPECT_EQ(map.Count(), 3);
    COMPONENT c;
    uint32_t result = 0;
    map.Dispatch(c, START_MSG(), result);
    map.Dispatch(c, STOP_MSG(), result);
    // START_MSG adds "21", STOP_MSG adds "1".
    EXPECT_EQ(c.log, "211");
}

TEST(AnmLayerMsgMap, EmptyMapDoesNothing)
{
    animMSG_MAP<COMPONENT> map;
    COMPONENT c;
    // A start value other than 0 tells a result left alone from one that was reset.
    uint32_t result = 5;
    map.Dispatch(c, START_MSG(), result);
    EXPECT_EQ(c.log, "");
    EXPECT_EQ(result, 5u);
}
