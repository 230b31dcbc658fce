#include "engine/phys/phys_cmd.h"

physCMD_TARGET::~physCMD_TARGET() { Destroy(); }

physCMD::physCMD(int32_t kind, physCMD_TARGET* target) : m_target(target), m_kind(kind) {}

physCMD::~physCMD() { Destroy(); }

bool physCMD::HasTarget() const
{
    if (m_kind == physCMD_NO_TARGET)
        return true;
    if (m_kind < physCMD_BODY_SET || m_kind > physCMD_NO_TARGET)
        return false;
    return GetTarget() != nullptr;
}

bool physCMD::Matches(intptr_t) const { return false; }

bool physCMD::WantsClamp() const { return false; }
