#include "engine/input/gsi_user_input_mng.h"

namespace {

gsiCONTEXT::REF& DbgContext()
{
    static gsiCONTEXT::REF context;
    return context;
}

}   // namespace

gsiCONTEXT::REF sslUserInputMng::GetDbgContext() { return DbgContext(); }

void sslUserInputMng::SetDbgContext(const gsiCONTEXT::REF& context) { DbgContext() = context; }
