// The destination every AI unit holds until a move gives it a real one:
// the null destination whose position follows its owner.
#pragma once

#include "engine/nav/nav_path_dest.h"

class aiUNIT;

class aiOWNER_DEST : public navPATH_DEST {
public:
    explicit aiOWNER_DEST(const aiUNIT* owner) : m_owner(owner) {}
    // The owner's position; the zero vector without one.
    m3dV Position() const override;

private:
    const aiUNIT* m_owner;
};
