#include "game/fx/dro_fx_path_lock.h"

std::recursive_mutex& droEffectPathLock()
{
    static std::recursive_mutex lock;
    return lock;
}
