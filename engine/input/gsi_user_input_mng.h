// The user input manager ("sslUserInputMng"), as far as the controllers ask
// it: its debug input context, the context of the developer's own keys.
//
// The manager itself (users, their contexts, the script object) is not
// built yet; the input start-up or a test sets the debug context.
//
// Main thread only.
#pragma once

#include "engine/input/gsi_context.h"

class sslUserInputMng {
public:
    // A counted reference to the debug input context; empty while none is
    // set.
    static gsiCONTEXT::REF GetDbgContext();
    // Makes the context the debug context (an empty reference: none).
    static void SetDbgContext(const gsiCONTEXT::REF& context);
};
