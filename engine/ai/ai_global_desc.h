// The AI manager's class description ("A8", and the game's manager class
// derived from it): an actor description with update priority 44 that
// carries the global AI script table on its script class.
//
// RegisterScriptMethods runs the actor registration, then, the first time,
// derives the class of its own and registers the table's 40 functions in
// their order (ai_script_globals.cpp: the navigation edits, the team
// relations and limits, the danger notices, the death smart objects, the
// groups, the domain count, the global strikes, the extra enemies, the menu
// mode and the task flags), each with its signature text and an empty hint,
// keeping each member index. The first failing registration stops the
// table; the members before it stay and the registered flag stays set.
// Level scripts reach the functions on the manager's script object, named
// "AI" (`$AI.IsFriendly(a, b)`).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_desc.h"
#include "engine/ssl/ssl_obj_ref.h"

// The number of functions of the global table.
inline constexpr int32_t aiGLOBAL_FUNCTION_COUNT = 40;

class aiGLOBAL_DESC : public iactor {
public:
    aiGLOBAL_DESC();
    // The copy of the parent's description brings its priority: this one's
    // comes back unless the class section gave one.
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool RegisterScriptMethods() override;
    void GetClassMask(dsCLASS_MASK& out) const override { out = ClassMask(); }
    static dsCLASS_MASK& ClassMask();

    // The member index of the table's function `row` (registration order);
    // -1 before it is registered or outside the table.
    int32_t GetFunctionIndex(int32_t row) const
    {
        return row >= 0 && row < aiGLOBAL_FUNCTION_COUNT ? m_functionIndices[row] : -1;
    }

private:
    uint8_t m_globalBound = 0;
    int32_t m_functionIndices[aiGLOBAL_FUNCTION_COUNT];
};

// One function of the table: its signature text and its callback.
struct aiGLOBAL_ROW {
    const char* signature;
    sslCB_FUNC_EX function;
};

// Registers the table's functions on `cls` in order, storing each member
// index in `indices` (aiGLOBAL_FUNCTION_COUNT words, null: none kept);
// false at the first failing registration.
bool aiRegisterGlobalTable(const sslCLASS_REF& cls, int32_t* indices);
