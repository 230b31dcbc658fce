#include "smart/so_registration.h"

bool soRegisterUseProcessor()
{
    return true;
}
