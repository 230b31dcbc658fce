// A script run time set up as the game sets it up for scripts: the
// parameter-script types, the script names of the handle types, the event
// manager and the global functions; plus a class compiled from script text.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/app/gs_frame.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_func_ptr.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_types.h"
#include "engine/scripts/ssl_global_funcs.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "tests/scripts/script_string_data.h"

namespace scripts_test {

class GlobalsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        psRegisterTypes();
        ownEvents = dsEVENT_MGR::Create();
        gsFRAME::ResetState();
        system.Init();
        system.RegisterType(dsSTRID("params"), &dsGetRefParamListType());
        system.RegisterType(dsSTRID("vector"), &dsGetRefVectorType());
        system.RegisterType(dsSTRID("refFUNC_PTR"), &dsGetRefFuncPtrType());
        ASSERT_TRUE(sslRegisterGlobalFunctions(system));
    }

    void TearDown() override
    {
        gsGetPlayerList().Clear();
        gsFRAME::ResetState();
        system.Term();
        if (ownEvents)
            dsEVENT_MGR::Destroy();
    }

    // Calls a global function by name with the values; fails the test on a
    // non-zero status. The result as the function left it.
    dsDATA Call(const char* name, std::initializer_list<dsDATA> values = {})
    {
        dsDATA arguments[8];
        int count = 0;
        for (const dsDATA& v : values)
            arguments[count++] = v;
        dsDATA result;
        const sslRESULT r = system.GetGlobalObject().CallFuncByName(dsSTRID(name), arguments, count, &result);
        EXPECT_EQ(r.code, 0) << name;
        return result;
    }

    // A new object named `name` of a class compiled from `text`.
    sslOBJ_REF MakeObject(const char* text, const char* name)
    {
        const sslCLASS_REF cls = system.CreateClass(sslCLASS_REF());
        EXPECT_EQ(cls.ParseScript(text, nullptr).code, 0) << text;
        return system.CreateObject(cls, name, nullptr);
    }

    sslSystem system;
    bool ownEvents = false;
};

using script_string_data::Str;
inline dsDATA Int(int value) { return dsDATA(value); }
inline dsDATA Float(float value) { return dsDATA::FromFloat(value); }

}   // namespace scripts_test
