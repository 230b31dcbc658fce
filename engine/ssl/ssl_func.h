// Function records of script classes: signature descriptors, native
// functions, compiled script functions and event handlers.
//
// A descriptor (sslFUNC_DESC) gives a function's or event's name, result
// type and parameters {type, name, default}. A native function (sslCB_FUNC)
// pairs a descriptor with a callback of one of the two forms of
// ssl_obj_ref.h: the member form (sslCB_FUNC_MEMBER, called on the native
// owner) and the static form (sslCB_FUNC_EX, flag 0x4, called with the
// object reference). A compiled script function (sslFUNC) holds its
// constant table, type table and code (ssl_opcode.h); an event handler
// (sslEVENT_HANDLER) is a compiled function linked to the handler it
// overrides, so an event's chain runs newest override first and ends at the
// declaring record, which owns the descriptor and has no code.
//
// A record that owns its descriptor (flag 0x1) deletes it with itself;
// overrides share the overridden member's descriptor. A native function
// bound by its name alone (sslCLASS_REF::AddCbFuncExOnFirstUse) keeps its
// signature text and reads it into its descriptor at the first look at the
// descriptor.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_opcode.h"

// Record flags.
enum {
    sslFUNC_OWNS_DESC = 0x1,
    sslFUNC_CALL_ON_DEAD = 0x2,
    sslFUNC_STATIC = 0x4,   // native functions: the static callback form
};

// One parameter: type (null = any value), name, default (empty = none).
struct sslPARAM_DESC {
    const dsDATA_TYPE* type = nullptr;
    dsSTRID name;
    dsDATA defaultValue;
};

// Converts argument `value` to parameter type `type` in conversion `mode`.
// A null argument (empty, or of the null type) to a type with a null value
// becomes that value, as a "= null" default does: an object the null
// reference, a string id the null id. Other types take null as their
// conversions say (a parameter list a new empty one; an int none). False,
// value unchanged, when the value does not convert.
bool sslConvertArgument(dsDATA& value, const dsDATA_TYPE* type, int mode);

// A signature. A new descriptor returns "void" (the null type); a null
// result type means the function may return anything.
class sslFUNC_DESC {
public:
    explicit sslFUNC_DESC(dsSTRID functionName);

    int GetParamCount() const { return params.Count(); }
    const sslPARAM_DESC& GetParam(int i) const { return params[i]; }
    // Index of the parameter named `paramName`; -1 when none.
    int FindParam(dsSTRID paramName) const;

    dsSTRID name;
    const dsDATA_TYPE* resultType;
    dsVECTOR<sslPARAM_DESC> params;
};

// A native function member.
class sslCB_FUNC {
public:
    sslCB_FUNC(sslCLASS* ownerClass, int recordFlags) : owner(ownerClass), flags(recordFlags) {}
    ~sslCB_FUNC();
    sslCB_FUNC(const sslCB_FUNC&) = delete;
    sslCB_FUNC& operator=(const sslCB_FUNC&) = delete;

    // Stores the descriptor; with `own` the record deletes it.
    void SetDesc(sslFUNC_DESC* descriptor, bool own);
    // The descriptor; a signature kept to be read at first use is read now
    // (once: null when it does not compile, the failure's status given to
    // the status message hook as a binding's would be).
    // The record is complete once it is read: the read is no change of the
    // record its holders see.
    sslFUNC_DESC* Desc() const { return m_signature ? const_cast<sslCB_FUNC*>(this)->ReadSignature() : m_desc; }
    // The kept signature was read and did not compile: the function is
    // not to be called.
    bool HasBadSignature() const { return m_badSignature; }
    // Keeps `signature` (borrowed: it must outlive the record) to be read
    // into the descriptor at the first Desc.
    void SetSignature(const char* signature) { m_signature = signature; }
    bool IsStatic() const { return (flags & sslFUNC_STATIC) != 0; }

    sslCLASS* owner;
    int flags;
    sslCB_FUNC_MEMBER memberCallback = nullptr;   // member form
    sslCB_FUNC_EX staticCallback = nullptr;       // static form (flag 0x4)

private:
    // Reads the kept signature (ssl_compile_sig.cpp).
    sslFUNC_DESC* ReadSignature();

    sslFUNC_DESC* m_desc = nullptr;
    const char* m_signature = nullptr;
    bool m_badSignature = false;
};

// One step of the evaluator's decoded form of a compiled function: step i
// stands for instruction i (and one more past the last ends the run).
// `handler` is what runs there: the instruction's
// own handler, or a fused one that does the work of the instructions from i
// on in one dispatch when its operands allow, and otherwise runs `plain`,
// the instruction's own handler. The fields are the handler's operands, laid
// out by the evaluator (ssl_eval.cpp); member and call steps keep what they
// resolved at their first run there, for the class whose serial they hold.
struct sslDECODED_STEP {
    uint8_t handler = 0;
    uint8_t plain = 0;
    uint8_t op = 0;        // operator of binary and fused steps
    uint8_t compare = 0;   // comparison operator of fused loop steps
    uint8_t sourceA = 0;   // operand sources of fused steps
    uint8_t sourceB = 0;
    uint8_t onTrue = 0;     // fused conditional jumps: jump when true
    uint8_t slotType = 0;   // member steps: the sslSLOT_TYPE of the member resolved
    int32_t a = 0;
    int32_t b = 0;
    int32_t target = 0;      // jump target of fused steps (a loop's exit)
    int32_t next = 0;        // where a fused loop step goes on (the body)
    int32_t items = 0;       // fused expression steps: their first item in the operand list
    uint32_t serial = 0;     // member and call steps: the serial of the class resolved in (0: none yet)
    int32_t slot = 0;        // member steps: the member's value slot
    int32_t delta = 0;       // counted loop steps: what the step adds to the variable; float assignments:
                             // one past the highest local they read or write; a function's first step
                             // returning a list of arguments and ints: 1 (its callers work it out in place)
    void* cache = nullptr;   // call steps: the script function resolved; float assignments: their first float item
    // The addresses of `handler` and `plain` in the evaluator's dispatch
    // loop, filled in when the loop first runs the decoded form.
    const void* label = nullptr;
    const void* plainLabel = nullptr;
};
// A power of two, so that a step's index scales by a shift.
static_assert(sizeof(sslDECODED_STEP) == 64, "a decoded step is 64 bytes");

// A compiled script function, or a standalone function when it has no
// owner class.
class sslFUNC {
public:
    sslFUNC() = default;
    virtual ~sslFUNC();
    sslFUNC(const sslFUNC&) = delete;
    sslFUNC& operator=(const sslFUNC&) = delete;

    // Descriptor, owner class and flags back to null and 0 (an owned
    // descriptor is deleted first).
    void ClearRecord();
    // Stores the descriptor; with `own` flag 0x1 is set and the record
    // deletes it, else the flag is cleared.
    void SetDesc(sslFUNC_DESC* descriptor, bool own);
    void SetCallableOnDead(bool on);
    bool OwnsDesc() const { return (flags & sslFUNC_OWNS_DESC) != 0; }
    dsSTRID GetName() const { return desc ? desc->name : dsSTRID(); }

    // Appends an instruction; its index. The decoded form is made again on
    // the next run.
    int32_t Emit(int32_t opcode, intptr_t operand = 0)
    {
        sslINSTRUCTION instruction;
        instruction.opcode = opcode;
        instruction.operand = operand;
        decodedFrom = nullptr;
        return code.Push(instruction);
    }

    sslFUNC_DESC* desc = nullptr;
    sslCLASS* owner = nullptr;
    int flags = 0;
    dsVECTOR<dsDATA> constants;
    dsVECTOR<const dsDATA_TYPE*> types;
    dsVECTOR<sslINSTRUCTION> code;
    // The source line of each instruction as the compiler emitted it (may
    // be shorter than the code: lines past its end are unknown).
    dsVECTOR<int32_t> lines;
    sslOBJ_REF scope;

    // The source line of instruction `pc`; 0 when unknown.
    int LineAt(int pc) const { return pc >= 0 && pc < lines.Count() ? lines[pc] : 0; }

    // The evaluator's decoded form of `code`, made on the first run and kept
    // while `code` keeps its array and count (code is not patched in place
    // once it has run; the identifier caches stay in `code` itself).
    dsVECTOR<sslDECODED_STEP> decoded;
    // The operand and operator lists of fused expression steps.
    dsVECTOR<sslDECODED_STEP> decodedOps;
    const sslINSTRUCTION* decodedFrom = nullptr;
    // Set with the decoded form: the code opens or closes "foreach"
    // iterators or records argument names, so that a run of it may end with
    // other counts of those than it started with (every call it makes
    // restores its own).
    bool decodedMovesMarks = false;
};

// One record of an event's handler chain. For a handler, the first entries
// of the constant table are the filter values of the leading parameters.
class sslEVENT_HANDLER : public sslFUNC {
public:
    sslEVENT_HANDLER* next = nullptr;
};

// Where a run failed: the status code, the script function that failed (its
// name, empty for a standalone function, and its owner class) and the source
// line of the failing instruction (0 when unknown). Reported once per
// failure, by the innermost script function that fails; for the game's error
// report, developer tools and tests. Null (the default): nothing is
// reported. Main thread only.
using sslRUN_ERROR_HOOK = void (*)(int code, const sslFUNC& function, int line);
sslRUN_ERROR_HOOK sslSetRunErrorHook(sslRUN_ERROR_HOOK hook);
// The evaluator's exit on a failing instruction `pc` of `function`: a
// status without a line gets the instruction's line and is reported to the
// hook; a status with a line has been reported by a function it called.
sslRESULT sslRunFailedAt(const sslFUNC& function, int pc, sslRESULT status);
