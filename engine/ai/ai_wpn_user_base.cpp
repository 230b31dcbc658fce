#include "engine/ai/ai_wpn_user_base.h"

const dsSHARED_PTR<wpnUSER_BASE>& wpnUSER_BASE::Null()
{
    // Kept for the whole run (never destroyed, so no exit order matters).
    static const dsSHARED_PTR<wpnUSER_BASE>* null = new dsSHARED_PTR<wpnUSER_BASE>(new wpnUSER_BASE());
    return *null;
}
