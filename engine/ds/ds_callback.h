// dsCALLBACK: the base of small objects that other code calls back through
// one operation; the holders of engine/mp derive from it.
#pragma once

class dsCALLBACK {
public:
    virtual ~dsCALLBACK() = default;
    // The callback's one operation; what it answers is the derived class's.
    virtual void* Call() = 0;
};
