// The names of the commands the game reads: the tables of code and the
// names readers of descriptions declare.
#include "engine/input/gsi_declared_commands.h"

#include <gtest/gtest.h>

namespace {

// Entered before main runs, like the tables of the game's sources.
constexpr const char* kTableCommands[] = {"dct_table_first", "dct_table_second"};
const gsiCOMMAND_TABLE gTableCommands(kTableCommands);

TEST(DeclaredCommands, TablesAndDeclarationsMakeNamesKnown)
{
    gsiDeclareCommand(dsSTRID("dct_declared"));
    gsiDeclareCommand(dsSTRID("dct_declared"));   // a second time changes nothing
    gsiDeclareCommand(dsSTRID());

    struct CASE {
        const char* name;
        bool known;
    };
    const CASE cases[] = {
        {"dct_table_first", true},
        {"dct_table_second", true},
        {"dct_declared", true},
        {"dct_never_declared", false},
        {"DCT_TABLE_FIRST", false},   // names match exactly
        {"dct_table", false},         // and whole
        {"", false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(gsiIsDeclaredCommand(dsSTRID(c.name)), c.known) << c.name;

    // A name declared after the first question is known from then on.
    EXPECT_FALSE(gsiIsDeclaredCommand(dsSTRID("dct_declared_later")));
    gsiDeclareCommand(dsSTRID("dct_declared_later"));
    EXPECT_TRUE(gsiIsDeclaredCommand(dsSTRID("dct_declared_later")));
    EXPECT_TRUE(gsiIsDeclaredCommand(dsSTRID("dct_table_first")));
}

}   // namespace
