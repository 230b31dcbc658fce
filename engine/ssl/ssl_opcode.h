// The instruction set of compiled script code.
//
// A compiled function is a flat array of fixed-size instructions {opcode,
// operand} for a stack machine that runs on the value stack (ssl_stack.h).
// The operand is pointer-sized: besides ints, float bits, indices and jump
// targets, some instructions carry an interned string id or a class pointer
// (the identifier cache), and compiled code lives only in memory, so no
// file format depends on the width. The rule programs of the condition and
// action language (engine/sml/sml_program.h) keep 32-bit words instead: a
// call names its handler by index, so no word holds a pointer.
//
// The table below is the one list of instructions: each line gives the
// opcode's name, its number, its operand and its stack effect. The enum and
// the name table are generated from it.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/ds/ds_strid.h"

// X(name, number, operand, stack effect)
#define SSL_OPCODE_TABLE(X)                                                                                            \
    X(OP_PUSH_NULL, 0, "-", "push an empty value of the null type")                                                    \
    X(OP_PUSH_INT, 1, "int", "push an int")                                                                            \
    X(OP_PUSH_BOOL, 2, "int", "push a bool (operand != 0)")                                                            \
    X(OP_PUSH_FLOAT, 3, "float bits", "push a float")                                                                  \
    X(OP_PUSH_STRID, 4, "string id", "push a string id")                                                               \
    X(OP_PUSH_CONST, 5, "constant index", "push a reference to the constant")                                          \
    X(OP_PUSH_ARG, 6, "argument index", "push a reference to the argument")                                            \
    X(OP_PUSH_LOCAL, 7, "local index", "push a reference to the local")                                                \
    X(OP_DUP, 8, "depth", "push a copy of the entry `depth` below the top")                                            \
    X(OP_PUSH_PARENT, 9, "-", "push self seen through the owner class's base")                                         \
    X(OP_PUSH_SELF, 10, "0 or 1", "push self seen through its class (0) or the owner class (1)")                       \
    X(OP_PUSH_LAST_DELAY, 11, "-", "push the delay of the run's last delayed call")                                    \
    X(OP_POP, 12, "-", "pop")                                                                                          \
    X(OP_PUSH_NAMED_OBJECT, 13, "constant index", "push the object named by the constant")                             \
    X(OP_PUSH_IDENT, 14, "string id", "push the member of that name; two cache slots follow")                          \
    X(OP_IDENT_CACHE_CLASS, 15, "class pointer", "cache slot 1 of OP_PUSH_IDENT; does nothing")                        \
    X(OP_IDENT_CACHE_INDEX, 16, "member index", "cache slot 2 of OP_PUSH_IDENT; does nothing")                         \
    X(OP_SUBREF, 17, "string id", "replace the top by its member or sub-element of that name")                         \
    X(OP_SUBREF_DYN, 18, "-", "pop a name, then as OP_SUBREF")                                                         \
    X(OP_CALL, 19, "count | by-name bit", "call the callee below the arguments; push the result")                      \
    X(OP_CALL_DELAYED, 20, "count | by-name bit", "schedule a delayed call; the callee stays")                         \
    X(OP_RETURN_VALUE, 21, "-", "pop the result into the run's result slot; end the run")                              \
    X(OP_RETURN, 22, "-", "end the run with an empty result")                                                          \
    X(OP_JUMP_IF_FALSE, 23, "target", "pop a bool; jump when false")                                                   \
    X(OP_JUMP_IF_TRUE, 24, "target", "pop a bool; jump when true")                                                     \
    X(OP_JUMP_IF_FALSE_KEEP, 25, "target", "test the top as a bool; jump when false")                                  \
    X(OP_JUMP_IF_TRUE_KEEP, 26, "target", "test the top as a bool; jump when true")                                    \
    X(OP_JUMP, 27, "target", "jump")                                                                                   \
    X(OP_UNARY, 28, "unary operator", "replace the top by the operator's result")                                      \
    X(OP_BINARY, 29, "binary operator", "pop right and left; push the operator's result")                              \
    X(OP_CONVERT, 30, "type index", "replace the top by its value converted to the type")                              \
    X(OP_FOREACH_BEGIN, 31, "class name id", "push an iterator of the class; push class found")                        \
    X(OP_FOREACH_END, 32, "-", "pop the iterator")                                                                     \
    X(OP_FOREACH_NEXT, 33, "local index", "advance the iterator into the local; push found")                           \
    X(OP_DECLARE_LOCAL, 34, "local index", "pop a type index; declare the local with it")                              \
    X(OP_ASSIGN, 35, "-", "pop a value; assign it through the new top; pop")                                           \
    X(OP_ARG_NAME, 36, "parameter name id", "record the name of the next by-name argument")                            \
    X(OP_KILL_DELAYED, 37, "-", "pop group, target and action; control delayed calls")                                 \
    X(OP_CONST_NAME, 38, "-", "replace a const member on top by its name as a string")

enum sslOPCODE : int32_t {
#define SSL_OPCODE_ENUM(name, number, operand, effect) name = number,
    SSL_OPCODE_TABLE(SSL_OPCODE_ENUM)
#undef SSL_OPCODE_ENUM
        OP_COUNT
};

// Operand bits of OP_CALL and OP_CALL_DELAYED.
constexpr intptr_t sslCALL_COUNT_MASK = 0xffff;
constexpr intptr_t sslCALL_BY_NAME = 0x40000000;

// Bits of the identifier cache index: the member was found in the global
// object's class (bit 31) or in the function's scope object's class (bit 30).
// The top four bits are flags; the rest is the member index.
constexpr int32_t sslIDENT_IN_GLOBAL = static_cast<int32_t>(0x80000000u);
constexpr int32_t sslIDENT_IN_SCOPE = 0x40000000;
constexpr int32_t sslIDENT_INDEX_MASK = 0x0fffffff;

// One instruction. Opcodes outside the table do nothing when run.
struct sslINSTRUCTION {
    int32_t opcode = OP_PUSH_NULL;
    intptr_t operand = 0;
};

// Operand packing: a float's bits, a string id and a pointer travel in the
// operand and come back unchanged.
inline intptr_t sslPackFloat(float value) { return static_cast<intptr_t>(std::bit_cast<int32_t>(value)); }
inline float sslUnpackFloat(intptr_t operand) { return std::bit_cast<float>(static_cast<int32_t>(operand)); }
inline intptr_t sslPackStrId(dsSTRID id) { return reinterpret_cast<intptr_t>(id.GetStr()); }
inline dsSTRID sslUnpackStrId(intptr_t operand)
{
    return std::bit_cast<dsSTRID>(reinterpret_cast<const char*>(operand));
}
inline intptr_t sslPackPointer(const void* pointer) { return reinterpret_cast<intptr_t>(pointer); }
template <class T>
inline T* sslUnpackPointer(intptr_t operand)
{
    return reinterpret_cast<T*>(operand);
}

// The opcode's name ("OP_CALL"); "" for a number outside the table.
const char* sslGetOpcodeName(int opcode);

// Operator names in messages: the operand of OP_BINARY (0 "add" ... 14 "!=")
// and of OP_UNARY (0 "negate", 1 "log not"); the data system's operator
// table names them.
const char* sslGetBinaryOpName(int op);
const char* sslGetUnaryOpName(int op);
