/*
 * Gives the names of opcodes and operators by number.
 */
#include "engine/ssl/ssl_opcode.h"

#include "engine/ds/ds_optable.h"

namespace {

// Indexed by opcode, so the table's rows must run in number order from 0 without gaps.
const char* const kOpcodeNames[OP_COUNT] = {
#define SSL_OPCODE_NAME(name, number, operand, effect) #name,
    SSL_OPCODE_TABLE(SSL_OPCODE_NAME)
#undef SSL_OPCODE_NAME
};

}   // namespace

const char* sslGetOpcodeName(int opcode) { return opcode >= 0 && opcode < OP_COUNT ? kOpcodeNames[opcode] : ""; }

const char* sslGetBinaryOpName(int op) { return dsGetBinaryOpName(op); }
const char* sslGetUnaryOpName(int op) { return dsGetUnaryOpName(op); }
