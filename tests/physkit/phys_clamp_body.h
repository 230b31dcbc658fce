// A physics body that counts the velocity clamps that reach it.
#pragma once

#include "engine/phys/phys_body.h"

class objINSTANCE;

namespace phystest {

class CLAMP_BODY : public physBODY {
public:
    explicit CLAMP_BODY(objINSTANCE* owner = nullptr) : physBODY(owner) {}
    void ClampVelocities() override { ++clamps; }
    int clamps = 0;
};

}   // namespace phystest
