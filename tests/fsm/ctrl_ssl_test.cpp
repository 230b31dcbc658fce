// The script call of the "ssl" condition and trigger: the recipient's
// function called with the description's parameters, "user" filled with
// the user's script object for the call only.
#include <string>

#include <gtest/gtest.h>

#include "engine/ds/ds_data.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_conditions.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/ctrl_triggers.h"
#include "engine/fsm/use_hint.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// The two variables are how the tests look into a call: lastCode keeps the last code received and
// greeted counts the runs of Greet. CanOpen answers true for 7 alone, while Greet returns true
// whenever it runs, so a false from a trigger on Greet means that no call was made.
const char kDoorScript[] = "#ssl_begin\n"
                           "var lastCode : int\n"
                           "var greeted : int\n"
                           "func CanOpen(code : int) : bool\n"
                           "  lastCode := code\n"
                           "  return code = 7\n"
                           "end\n"
                           "func Greet(user : object, code : int) : bool\n"
                           "  greeted := greeted + 1\n"
                           "  lastCode := code\n"
                           "  return true\n"
                           "end\n"

                           "#ssl_end\n";

class CtrlSsl : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(ctrlRegisterDescriptions());
        ASSERT_TRUE(ctrlRegisterOperators());
        // The door alone carries script functions; the player serves as the value for "user".
        Derive("door", "entity", kDoorScript);
        Derive("player", "entity", "");
        m_door = StartEntity("door", "door_1");
        m_player = StartEntity("player", "player_1");
        ASSERT_NE(m_door, nullptr);
        ASSERT_NE(m_player, nullptr);
        m_context.SetPassPtr(&m_pass);
        m_context.SetValue(gCtrlKeyEntUsable, static_cast<iaIACTOR*>(m_door));
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the descriptions go first, then the entity
        // fixture beneath them.
        ctrlUnregisterDescriptions();
        EntityTest::TearDown();
    }

    // Reads a variable of the door's script. A name that cannot be read gives -1, which keeps it
    // apart from a real 0 such as a greeted that was not raised.
    int Var(const char* name)
    {
        dsDATA value;
        return m_door->GetSslObj().GetVarByName(dsSTRID(name), value).IsOk() ? value.AsInt() : -1;
    }

    dsREF_PTR<ctrlCONDITION_DESC> Condition(const std::string& text)
    {
        const psSECTION root = Section(text);
        psSECTION first;
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), first));
        return ctrlCreateCondition(first.GetName(), first, "test", nullptr);
    }
    dsREF_PTR<ctrlDESC> Trigger(const std::string& text)
    {
        const psSECTION root = Section(text);
        psSECTION first;
        EXPECT_TRUE(psDataToSection(root.GetValueAt(0), first));
        return ctrlCreateTrigger(first.GetName(), first, "test", nullptr);
    }

    entENTITY* m_door = nullptr;
    entENTITY* m_player = nullptr;
    uint8_t m_pass = ctrlPASS_MAIN;
    ctrlCONTEXT m_context;
};

TEST_F(CtrlSsl, TheConditionAnswersWhatTheFunctionReturns)
{
    struct CASE {
        int code;
        bool expected;
    };
    const CASE cases[] = {{7, true}, {3, false}};
    for (const CASE& c : cases) {
        dsREF_PTR<ctrlCONDITION_DESC> condition =
            Condition("s { type = \"ssl\"\n recipient = \"ent_usable\"\n func = \"CanOpen\"\n params { code = " +
                      std::to_string(c.code) + " } }");
        ASSERT_TRUE(condition);
        EXPECT_EQ(condition->Evaluate(m_context), c.expected) << c.code;
        // Shows that the function ran: the false for 3 is CanOpen's own answer and not the false
        // of a failed call.
        EXPECT_EQ(Var("lastCode"), c.code);
    }
    // A function the script lacks: false.
    dsREF_PTR<ctrlCONDITION_DESC> missing =
        Condition("s { type = \"ssl\"\n recipient = \"ent_usable\"\n func = \"Missing\" }");
    // The description is created although the script has no such function; the miss surfaces as
    // the answer of Evaluate.
    EXPECT_FALSE(missing->Evaluate(m_context));
}

TEST_F(CtrlSsl, TheUserParameterIsFilledForTheCallOnly)
{
    dsREF_PTR<ctrlDESC> trigger = Trigger("s { type = \"ssl\"\n recipient = \"ent_usable\"\n func = \"Greet\"\n"
                                          " params { user = 0\n code = 4 } }");
    // The test reads params later, so it needs the concrete class; trigger keeps the object alive.
    auto* ssl = dynamic_cast<ctrlTRIG_SSL*>(trigger.Get());
    ASSERT_NE(ssl, nullptr);

    // No "ent_user": no call.
    EXPECT_FALSE(ssl->Execute(m_context));
    EXPECT_EQ(Var("greeted"), 0);

    m_context.SetValue(gCtrlKeyEntUser, static_cast<iaIACTOR*>(m_player));
    EXPECT_TRUE(ssl->Execute(m_context));
    EXPECT_EQ(Var("greeted"), 1);
    EXPECT_EQ(Var("lastCode"), 4);
    const dsPARAM* user = ssl->params.FindEntry(dsSTRID("user"));
    ASSERT_NE(user, nullptr);
    // The entry stays in the list but its value is empty, so the description holds neither the
    // player's object nor the 0 from the text once the call is over.
    EXPECT_TRUE(user->value.IsEmpty());
}

TEST_F(CtrlSsl, HintSslWithoutTheFunctionOffersNoHint)
{
    m_context.SetValue(gCtrlKeyEntUser, static_cast<iaIACTOR*>(m_player));
    dsREF_PTR<ctrlDESC> trigger = Trigger("h { type = \"hint_ssl\"\n func = \"NoHint\" }");
    auto* hint = dynamic_cast<ctrlTRIG_HINT_SSL*>(trigger.Get());
    ASSERT_NE(hint, nullptr);
    useHINT offered;
    // A name is put in beforehand so that GetHint has something to remove. The door is not given a
    // NoHint function, and a hint that was empty from the start would pass without GetHint doing
    // anything.
    offered.name = dsSTRID("stale");
    hint->GetHint(offered, m_context);
    EXPECT_FALSE(offered.IsShown());
}

}   // namespace
