/*
 * Keeps one static table of conversions, compares and operators indexed by type ids, and evaluates
 * operators and compares between two dsDATA values. The public registration and lookup calls first
 * pass through EnsureBuiltins, which fills the table once and makes other threads wait until it is
 * complete. The Raw registration calls skip that guard because they run inside the fill.
 * Value-level dispatch asks the operands' types first, and converts one operand to the other's
 * type when they give no answer, with -1 as the signal to try the next way.
 */
#include "engine/ds/ds_optable.h"

#include <atomic>
#include <mutex>

#include "engine/ds/ds_bit_set.h"
#include "engine/ds/ds_catalogue.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_raw_data.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"

namespace {

// Zero at load; filled once by the built-in registration, read-only after.
constinit dsOP_TABLE g_table = {};

// Set with release order after the last built-in entry is stored and read with acquire order, so a
// thread that sees true also sees the whole table.
std::atomic<bool> g_builtinsReady{false};
// Set on the thread that runs the built-in registration, so that table
// accesses made from inside it do not wait for themselves.
thread_local bool t_registeringBuiltins = false;

// Indexed by the dsOP_ values, so the order must follow that enum: index 9 is dsOP_EQ, "==", and
// index 14 is dsOP_NE, "!=".
const char* const kBinaryNames[dsOP_BINARY_USED] = {
    "add", "sub", "mul", "div", "bit and", "bit or", "bit xor", "log and", "log or", "==", "<", ">", "<=", ">=", "!=",
};
const char* const kUnaryNames[2] = {"negate", "log not"};

// Registration refuses id 0, so row 0 and column 0 keep their zeros. That is why ValidLookupId can
// admit 0: the lookup reads a zero word and answers null without a special case.
inline bool ValidId(int id) { return id > 0 && id < dsOP_TABLE::SIZE; }
inline bool ValidLookupId(int id) { return id >= 0 && id < dsOP_TABLE::SIZE; }

inline void EnsureBuiltins()
{
    // Once the table is ready a lookup pays for one atomic load here. The call is made only before
    // that, including by the registering thread itself.
    if (!g_builtinsReady.load(std::memory_order_acquire)) [[unlikely]]
        dsEnsureBuiltinTypes();
}

// Registers every built-in type, in registration-index order, then the 3D
// vector handle, then the catalogue of table entries. Types of later
// families fill their reserved indices here as they are added. Doing it all
// from this one call, rather than from static objects, keeps the order fixed
// and keeps the linker from dropping any of it. The script object reference
// owns its reserved index too but registers itself, from the script
// language's library (ssl/ssl_obj_ref.h), which the data system does not
// link.
void RegisterBuiltinTypes()
{
    ds_data::RegisterScalarTypes();
    ds_data::RegisterStringTypes();
    ds_data::RegisterHandleTypes();
    ds_data::RegisterRawDataType();      // dsTYPE_INDEX_REF_RAW_DATA
    ds_data::RegisterRefVectorType();    // dsTYPE_INDEX_REF_VECTOR
    ds_data::RegisterBitSetType();       // dsTYPE_INDEX_REF_BIT_SET
    ds_data::RegisterM3dVHandleType();   // dsTYPE_INDEX_M3DV
    ds_data::RegisterCatalogue();
}

}   // namespace

void dsEnsureBuiltinTypes()
{
    // The thread-local test lets the registering thread come back in: entering call_once again on
    // the same flag from inside its own callable would deadlock. Other threads do not have the
    // flag set, so they go on to call_once and block there until the fill is done.
    if (g_builtinsReady.load(std::memory_order_acquire) || t_registeringBuiltins)
        return;
    static std::once_flag once;
    std::call_once(once, [] {
        t_registeringBuiltins = true;
        RegisterBuiltinTypes();
        t_registeringBuiltins = false;
        // Must stay after the registration. Set earlier, it would let other threads skip the wait
        // and read a half-filled table.
        g_builtinsReady.store(true, std::memory_order_release);
    });
}

// Names cover fewer operators than the table has slots: op 15 can be registered, being below 24,
// yet its name is "".
const char* dsGetBinaryOpName(int op) { return op >= 0 && op < dsOP_BINARY_USED ? kBinaryNames[op] : ""; }

const char* dsGetUnaryOpName(int op) { return op >= 0 && op < 2 ? kUnaryNames[op] : ""; }

// --- registration -------------------------------------------------------------

namespace ds_data {

void RegisterConversionRaw(int sourceId, int targetId, dsCONVERT_FUNC valueConversion, dsCONVERT_FUNC dataConversion,
                           uint32_t modeMask)
{
    if (!ValidId(sourceId) || !ValidId(targetId))
        return;
    dsOP_TABLE::PAIR& pair = g_table.pairs[sourceId][targetId];
    // The value conversion word marks the pair as taken. The three words are written together or
    // not at all, so a mask never ends up beside a function from another call.
    if (pair.convertValue)
        return;
    pair.convertValue = valueConversion;
    pair.convertData = dataConversion;
    pair.modeMask = modeMask;
}

void RegisterCompareRaw(int leftId, int rightId, dsCOMPARE_FUNC compare)
{
    if (!ValidId(leftId) || !ValidId(rightId))
        return;
    dsCOMPARE_FUNC& word = g_table.pairs[leftId][rightId].compare;
    // Storing a null function leaves the word null, so the slot stays open for a later
    // registration. The operator words below work the same way.
    if (!word)
        word = compare;
}

void RegisterBinaryOpRaw(int op, int leftId, int rightId, dsBINARY_OP_FUNC function)
{
    if (op < 0 || op >= dsOP_BINARY_SLOTS || !ValidId(leftId) || !ValidId(rightId))
        return;
    dsBINARY_OP_FUNC& word = g_table.pairs[leftId][rightId].binary[op];
    if (!word)
        word = function;
}

void RegisterUnaryOpRaw(int op, int typeId, dsUNARY_OP_FUNC function)
{
    if (op < 0 || op >= dsOP_UNARY_SLOTS || !ValidId(typeId))
        return;
    dsUNARY_OP_FUNC& word = g_table.rows[typeId].unary[op];
    if (!word)
        word = function;
}

void SetTypeAnalogRaw(int typeId, const dsDATA_TYPE* type)
{
    // There is no test for an earlier analog: the latest call wins, and a null `type` removes the
    // entry.
    if (ValidId(typeId))
        g_table.rows[typeId].analog = type;
}

}   // namespace ds_data

void dsRegisterConversion(int sourceId, int targetId, dsCONVERT_FUNC valueConversion, dsCONVERT_FUNC dataConversion,
                          uint32_t modeMask)
{
    EnsureBuiltins();
    ds_data::RegisterConversionRaw(sourceId, targetId, valueConversion, dataConversion, modeMask);
}

void dsRegisterCompare(int leftId, int rightId, dsCOMPARE_FUNC compare)
{
    EnsureBuiltins();
    ds_data::RegisterCompareRaw(leftId, rightId, compare);
}

void dsRegisterBinaryOp(int op, int leftId, int rightId, dsBINARY_OP_FUNC function)
{
    EnsureBuiltins();
    ds_data::RegisterBinaryOpRaw(op, leftId, rightId, function);
}

void dsRegisterUnaryOp(int op, int typeId, dsUNARY_OP_FUNC function)
{
    EnsureBuiltins();
    ds_data::RegisterUnaryOpRaw(op, typeId, function);
}

void dsSetTypeAnalog(int typeId, const dsDATA_TYPE* type)
{
    EnsureBuiltins();
    ds_data::SetTypeAnalogRaw(typeId, type);
}

void dsOpTableInit() { EnsureBuiltins(); }

// --- lookup -----------------------------------------------------------------------

dsCONVERT_FUNC dsGetConversion(int sourceId, int targetId, int mode)
{
    EnsureBuiltins();
    // The mode is a shift count for a 32-bit mask, and a negative count or one above 31 would be
    // undefined.
    if (!ValidId(sourceId) || !ValidId(targetId) || mode < 0 || mode > 31)
        return nullptr;
    const dsOP_TABLE::PAIR& pair = g_table.pairs[sourceId][targetId];
    // With a mask of 5, mode 2 gives (5 >> 2) & 1 = 1 and the function is returned, while mode 1
    // gives 0 and null. A pair that was never registered has mask 0, so it answers null in every
    // mode.
    return (pair.modeMask >> mode) & 1u ? pair.convertValue : nullptr;
}

dsCONVERT_FUNC dsGetConversionAlt(int sourceId, int targetId, int mode)
{
    EnsureBuiltins();
    if (!ValidId(sourceId) || !ValidId(targetId) || mode < 0 || mode > 31)
        return nullptr;
    const dsOP_TABLE::PAIR& pair = g_table.pairs[sourceId][targetId];
    // Null here can also mean that the mode is allowed but the pair was registered without a data
    // conversion.
    return (pair.modeMask >> mode) & 1u ? pair.convertData : nullptr;
}

dsCOMPARE_FUNC dsGetCompare(int leftId, int rightId)
{
    EnsureBuiltins();
    if (!ValidLookupId(leftId) || !ValidLookupId(rightId))
        return nullptr;
    return g_table.pairs[leftId][rightId].compare;
}

dsBINARY_OP_FUNC dsGetBinaryOp(int op, int leftId, int rightId)
{
    EnsureBuiltins();
    if (op < 0 || op >= dsOP_BINARY_SLOTS || !ValidLookupId(leftId) || !ValidLookupId(rightId))
        return nullptr;
    return g_table.pairs[leftId][rightId].binary[op];
}

dsUNARY_OP_FUNC dsGetUnaryOp(int op, int typeId)
{
    EnsureBuiltins();
    if (op < 0 || op >= dsOP_UNARY_SLOTS || !ValidLookupId(typeId))
        return nullptr;
    return g_table.rows[typeId].unary[op];
}

const dsDATA_TYPE* dsGetTypeAnalog(int typeId)
{
    EnsureBuiltins();
    return ValidLookupId(typeId) ? g_table.rows[typeId].analog : nullptr;
}

// --- value-level dispatch -------------------------------------------------------

int dsDATA::ApplyBinaryOp(int op, const dsDATA& right, dsDATA& result) const
{
    // An empty operand has no type to ask, so the answer is -1 and `result` is left untouched.
    if (IsEmpty() || right.IsEmpty())
        return -1;
    const dsDATA_TYPE* leftType = m_type;
    const dsDATA_TYPE* rightType = right.m_type;

    // Only -1 moves on to the next attempt. A refusal (0) or dsOP_TOO_LONG is a final answer and
    // is returned at once, so a refused operator is not retried through a conversion.
    int r = leftType->BinaryOp(op, Word(), right.Word(), rightType, &result);
    if (r != -1)
        return r;

    // `result` may be either operand: every operator reads both operands
    // before it writes the result.
    dsDATA temp;
    // The temporary must already hold a value of the target type, because the conversion writes
    // into its word.
    temp.Reset(leftType);
    if (rightType->ConvertValue(right.Word(), temp.Word(), leftType, dsCONV_EXPRESSION)) {
        // Both operands now have the left type. This attempt comes first, so the left type wins
        // when either operand could be converted to the other.
        r = leftType->BinaryOp(op, Word(), temp.Word(), leftType, &result);
        if (r != -1)
            return r;
    }

    // Also reached when the first conversion worked but the left type then answered -1. The
    // operands keep their sides, so "sub" and "div" still mean left by right.
    temp.Reset(rightType);
    if (leftType->ConvertValue(Word(), temp.Word(), rightType, dsCONV_EXPRESSION)) {
        r = rightType->BinaryOp(op, temp.Word(), right.Word(), rightType, &result);
        if (r != -1)
            return r;
    }
    return -1;
}

int dsDATA::Compare(const dsDATA& other) const
{
    // Two empty values are not equal here: they give -1 like any other pair with an empty side.
    if (IsEmpty() || other.IsEmpty())
        return -1;
    const dsDATA_TYPE* a = m_type;
    const dsDATA_TYPE* b = other.m_type;

    int r = a->Compare(Word(), other.Word(), b);
    if (r != -1)
        return r;
    // The right type is asked with the operands exchanged, before any conversion is tried.
    // ApplyBinaryOp has no such step, since an exchanged "sub" could not be put right by remapping
    // its answer.
    r = b->Compare(other.Word(), Word(), a);
    // Turns the exchanged answer back. For 3 compared with 5, the right type sees 5 against 3 and
    // answers 1 (greater), which becomes 2 (left less); 0 stays 0.
    if (r != -1)
        return r == 1 ? 2 : r == 2 ? 1 : r;

    dsDATA temp;
    temp.Reset(a);
    // After a conversion the operands are in their own order again, so the answer is returned
    // without the exchange above.
    if (b->ConvertValue(other.Word(), temp.Word(), a, dsCONV_EXPRESSION)) {
        r = a->Compare(Word(), temp.Word(), a);
        if (r != -1)
            return r;
    }
    temp.Reset(b);
    if (a->ConvertValue(Word(), temp.Word(), b, dsCONV_EXPRESSION)) {
        r = b->Compare(temp.Word(), other.Word(), b);
        if (r != -1)
            return r;
    }
    return -1;
}
