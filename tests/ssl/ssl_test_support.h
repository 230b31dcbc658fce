// Helpers shared by the script tests: a run time with its basic types, and
// a small assembler for compiled functions and handlers (the code a
// compiler would emit).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/ds/ds_optable.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_object.h"
#include "engine/ssl/ssl_opcode.h"
#include "engine/ssl/ssl_stack.h"
#include "engine/ssl/ssl_system.h"

namespace ssl_test {

// The script system's result messages, kept in order for a test to compare:
// sslSetResultMessageHook(&KeepMessage), and clear gMessages in its set-up.
inline std::vector<std::string> gMessages;
inline void KeepMessage(int, const char* message) { gMessages.push_back(message ? message : ""); }

// A run time with the basic type names and the global object.
class SslTest : public ::testing::Test {
protected:
    void SetUp() override { system.Init(); }
    void TearDown() override { system.Term(); }

    sslSystem system;
};

// One instruction of a listing.
struct OP {
    int32_t opcode;
    intptr_t operand = 0;
};

inline intptr_t Id(const char* name) { return sslPackStrId(dsSTRID(name)); }

// Appends the listing to the function's code; OP_PUSH_IDENT gets its two
// cache slots.
inline void Emit(sslFUNC& f, std::initializer_list<OP> listing)
{
    for (const OP& op : listing) {
        f.Emit(op.opcode, op.operand);
        if (op.opcode == OP_PUSH_IDENT) {
            f.Emit(OP_IDENT_CACHE_CLASS, 0);
            f.Emit(OP_IDENT_CACHE_INDEX, -1);
        }
    }
}

// A parameter for a descriptor.
struct PARAM {
    const char* name;
    const dsDATA_TYPE* type = nullptr;
    dsDATA defaultValue = dsDATA();
};

inline sslFUNC_DESC* MakeDesc(const char* name, std::initializer_list<PARAM> params,
                              const dsDATA_TYPE* resultType = nullptr)
{
    sslFUNC_DESC* desc = new sslFUNC_DESC(dsSTRID(name));
    desc->resultType = resultType;
    for (const PARAM& p : params) {
        sslPARAM_DESC& param = desc->params.PushDefault();
        param.name = dsSTRID(p.name);
        param.type = p.type;
        param.defaultValue = p.defaultValue;
    }
    return desc;
}

// A script function member of `cls` with the descriptor and listing; its
// member index.
inline int AddFunction(const sslCLASS_REF& cls, sslFUNC_DESC* desc, std::initializer_list<OP> listing)
{
    sslFUNC* f = nullptr;
    const dsSTRID name = desc->name;
    EXPECT_EQ(cls->AddSslFunc(name, &f).code, 0);
    if (!f) {
        delete desc;
        return -1;
    }
    f->SetDesc(desc, true);
    Emit(*f, listing);
    return cls->FindMember(name);
}

}   // namespace ssl_test
