// Test support: a fixture whose tests start from the statistics registry
// holding every value type's factory and no objects, and leave it empty.
#pragma once

#include <gtest/gtest.h>

#include "engine/ds/ds_startup.h"
#include "engine/mp/ds_statistics.h"

namespace tvxtest {

class STATISTICS_REGISTRY_TEST : public testing::Test {
protected:
    void SetUp() override
    {
        dsDataRuntimeInit();
        ForgetObjects();
    }
    void TearDown() override { registry.DestroyAll(); }

    // Leaves the registry with its factories and no objects.
    void ForgetObjects()
    {
        registry.DestroyAll();
        registry.RegisterAll();
    }

    dsSTATISTICS_REGISTRY& registry = dsSTATISTICS_REGISTRY::Instance();
};

}   // namespace tvxtest
