// The unit's cases run with the behaviour families registered with the
// factory table, as the game's shared registration leaves it: its commands
// and its stack make the families' behaviours by kind.
#include <gtest/gtest.h>

#include "engine/aibhv/ai_bhv_families.h"

namespace {

class FAMILIES : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(bhvRegisterFamilies()); }
};
const ::testing::Environment* gFamilies = ::testing::AddGlobalTestEnvironment(new FAMILIES);

}   // namespace
