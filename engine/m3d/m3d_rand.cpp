#include "m3d/m3d_rand.h"

m3dRAND& m3dGlobalRand()
{
    static m3dRAND instance;
    return instance;
}
