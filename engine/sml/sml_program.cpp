/*
 * Runs compiled rule programs: a program counter walks the word array, each call instruction
 * passes its argument words to a registered handler, and a single truth value carries a
 * condition's answer to the not and jump instructions that follow. It also holds the reference
 * release and the search for a rule key's entry.
 */
#include "engine/sml/sml_program.h"

#include "engine/sml/sml_registry.h"

void smlPROGRAM::Release()
{
    if (--refCount <= 0)
        delete this;
}

const smlENTRY* smlPROGRAM::FindEntry(dsSTRID key) const
{
    for (const smlENTRY& entry : entries) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

void smlRunProgram(void* context, smlPROGRAM* program)
{
    if (!program)
        return;
    const smlREGISTRY& registry = smlGetRegistry();
    int32_t* code = program->code.Data();
    const int size = program->code.Count();
    bool truth = false;
    int pc = 0;
    while (pc < size) {
        const int32_t op = code[pc];
        switch (op) {
        case smlOP_CONDITION:
        case smlOP_ACTION: {
            if (size - pc < 3)
                return;
            const int n = code[pc + 2];
            // Compared with the words that are left instead of summed with pc, so a huge n cannot
            // overflow.
            if (n < 0 || n > size - pc - 3)
                return;
            int32_t* args = code + pc + 3;
            if (op == smlOP_CONDITION) {
                smlCONDITION* condition = registry.GetCondition(code[pc + 1]);
                truth = condition ? condition->Run(context, n, args) : false;
            } else if (smlACTION* action = registry.GetAction(code[pc + 1])) {
                action->Run(context, n, args);
            }
            pc += 3 + n;
            break;
        }
        case smlOP_NOT:
            truth = !truth;
            ++pc;
            break;
        case smlOP_JUMP:
        case smlOP_JUMP_TRUE:
        case smlOP_JUMP_FALSE: {
            if (size - pc < 2)
                return;
            // An unconditional jump ignores the truth value; the other two are taken when their
            // sense equals it, so opcode 5 is taken on false.
            const bool taken = op == smlOP_JUMP || (op == smlOP_JUMP_TRUE) == truth;
            if (!taken) {
                pc += 2;
                break;
            }
            // Compiled jumps only lead forward; anything else would loop.
            const int64_t target = static_cast<int64_t>(pc) + 1 + code[pc + 1];
            // A jump at word 10 with operand 5 leads to 10 + 1 + 5 = 16. A target equal to size is
            // accepted and ends the run.
            if (target <= pc || target > size)
                return;
            pc = static_cast<int>(target);
            break;
        }
        default: ++pc; break;
        }
    }
}
