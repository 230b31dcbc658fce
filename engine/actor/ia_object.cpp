#include "actor/ia_object.h"

int iaOBJECT::DefaultMessage(int32_t, intptr_t, intptr_t)
{
    return 0;
}

int iaSendMessage(iaOBJECT* object, int32_t messageId, intptr_t first, intptr_t second)
{
    return object ? object->DefaultMessage(messageId, first, second) : 0;
}
