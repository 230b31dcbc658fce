#include "engine/smart/so_registration.h"

bool soRegisterUseProcessor() { return true; }
