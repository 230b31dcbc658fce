// The operator table: everything that involves two value types.
//
// For every ordered pair of type ids (0-31) the table holds a value
// conversion, a data conversion, the mask of conversion modes in which those
// two apply, a three-way compare and 24 binary operator slots; for every type
// id a row of 8 unary operator slots and the type's thread-safe analog. The
// table holds no policy: what converts where, and which operator exists for
// which pair, is what was registered (the built-in entries are the
// catalogue of ds_catalogue.h).
//
// Registration keeps the first function stored in a word (a conversion's mask
// goes with its function); the analog is the only word a later call replaces.
// The built-in entries are registered before the first registration or lookup
// returns, so an outside registration never displaces a built-in one.
// After start-up the table is only read, from any thread, without a lock.
#pragma once

#include <cstdint>

class dsDATA;
class dsDATA_TYPE;

// Binary operators.
enum {
    dsOP_ADD = 0,
    dsOP_SUB = 1,
    dsOP_MUL = 2,
    dsOP_DIV = 3,
    dsOP_BIT_AND = 4,
    dsOP_BIT_OR = 5,
    dsOP_BIT_XOR = 6,
    dsOP_LOG_AND = 7,
    dsOP_LOG_OR = 8,
    dsOP_EQ = 9,
    dsOP_LT = 10,
    dsOP_GT = 11,
    dsOP_LE = 12,
    dsOP_GE = 13,
    dsOP_NE = 14,
    dsOP_BINARY_USED = 15,
    dsOP_BINARY_SLOTS = 24,
};

// A binary operator's answer when the string it would make is longer than
// the string limit below: nothing is made. Scripts report it as "string too
// long", an error of the script that asked; the engine's own strings keep
// the fatal stop of ds_string.h for their larger bound.
constexpr int dsOP_TOO_LONG = 2;
// The longest string (in bytes) the value operators make ("+" of strings),
// 256 MiB unless set otherwise.
constexpr int dsSTRING_OP_LIMIT_DEFAULT = 1 << 28;
int dsGetStringOpLimit();
// Sets the limit (tests use a small one); answers the previous. Any thread.
int dsSetStringOpLimit(int limit);

// Unary operators.
enum {
    dsOP_NEGATE = 0,
    dsOP_LOG_NOT = 1,
    dsOP_UNARY_SLOTS = 8,
};

// Conversions: (source value word or data, destination) -> nonzero on success.
using dsCONVERT_FUNC = int (*)(const void* source, void* destination);
// Three-way compare of two value words: 0 equal, 2 left less, 1 left greater, -1.
using dsCOMPARE_FUNC = int (*)(const void* left, const void* right);
// Operators write their result with the result's own type: 1 done, 0 refused,
// dsOP_TOO_LONG refused because the result would pass the string limit.
using dsBINARY_OP_FUNC = int (*)(const void* left, const void* right, dsDATA* result);
using dsUNARY_OP_FUNC = int (*)(const void* value, dsDATA* result);

struct dsOP_TABLE {
    struct PAIR {
        dsCONVERT_FUNC convertValue;
        dsCONVERT_FUNC convertData;
        uint32_t modeMask;
        dsCOMPARE_FUNC compare;
        dsBINARY_OP_FUNC binary[dsOP_BINARY_SLOTS];
    };
    struct UNARY_ROW {
        dsUNARY_OP_FUNC unary[dsOP_UNARY_SLOTS];
        const dsDATA_TYPE* analog;
    };
    static constexpr int SIZE = 32;

    PAIR pairs[SIZE][SIZE];
    UNARY_ROW rows[SIZE];
};

// The display name of a binary or unary operator ("add", "==", "negate"...);
// "" for an unused slot.
const char* dsGetBinaryOpName(int op);
const char* dsGetUnaryOpName(int op);

// --- registration (first wins; ids 1-31, anything else is ignored) ----------

void dsRegisterConversion(int sourceId, int targetId, dsCONVERT_FUNC valueConversion, dsCONVERT_FUNC dataConversion,
                          uint32_t modeMask);
void dsRegisterCompare(int leftId, int rightId, dsCOMPARE_FUNC compare);
void dsRegisterBinaryOp(int op, int leftId, int rightId, dsBINARY_OP_FUNC function);
void dsRegisterUnaryOp(int op, int typeId, dsUNARY_OP_FUNC function);
// Makes sure the table holds the built-in entries.
void dsOpTableInit();

// --- lookup (null when absent; out-of-range ids and operators give null) -----

// The value conversion of a pair when both ids are nonzero and bit `mode` of
// its mask is set.
dsCONVERT_FUNC dsGetConversion(int sourceId, int targetId, int mode);
// The data conversion under the same test.
dsCONVERT_FUNC dsGetConversionAlt(int sourceId, int targetId, int mode);
dsCOMPARE_FUNC dsGetCompare(int leftId, int rightId);
dsBINARY_OP_FUNC dsGetBinaryOp(int op, int leftId, int rightId);
dsUNARY_OP_FUNC dsGetUnaryOp(int op, int typeId);

namespace ds_data {
// Registration without the built-in guard, for the built-in registration
// itself (which runs inside that guard). Same rules as the public calls.
void RegisterConversionRaw(int sourceId, int targetId, dsCONVERT_FUNC valueConversion, dsCONVERT_FUNC dataConversion,
                           uint32_t modeMask);
void RegisterCompareRaw(int leftId, int rightId, dsCOMPARE_FUNC compare);
void RegisterBinaryOpRaw(int op, int leftId, int rightId, dsBINARY_OP_FUNC function);
void RegisterUnaryOpRaw(int op, int typeId, dsUNARY_OP_FUNC function);
void SetTypeAnalogRaw(int typeId, const dsDATA_TYPE* type);
}   // namespace ds_data
