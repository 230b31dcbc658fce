// A property description whose script class gets one list of natives and
// events (ssl_native_list.h): bound once, when the class is built, with the
// callbacks that reach the property through the owner's tree when the
// property speaks through its owner's class (propFLAG_SHARES_OWNER_CLASS),
// else through the property's own script object.
//
// BASE is the description it extends (propENT_DESC, ...); the derived
// description answers its list through Natives. A native finds its
// property with propNativeTarget.
//
// Main thread only, as the descriptions are.
#pragma once

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_base.h"
#include "engine/actor/prop_find.h"
#include "engine/ssl/ssl_native_list.h"

template <class BASE>
class propNATIVES_DESC : public BASE {
public:
    bool HasScriptInterface() const override { return true; }
    // The base build, then RegisterNatives on the class built.
    bool BuildClass(bool argument, bool force) override
    {
        const bool built = BASE::BuildClass(argument, force);
        const sslCLASS_REF cls = this->GetClass();
        if (!cls.IsNull())
            RegisterNatives(cls);
        return built;
    }
    // The base step, then (once) the list.
    int RegisterNatives(const sslCLASS_REF& cls) override
    {
        const int base = BASE::RegisterNatives(cls);
        if (m_nativesBound || cls.IsNull())
            return base;
        m_nativesBound = true;
        return sslRegisterNativeList(Natives(), nullptr, 0, cls, this->SharesOwnerClass()) != 0 ? base : 0;
    }

protected:
    virtual sslNATIVE_LIST& Natives() const = 0;

private:
    bool m_nativesBound = false;
};

// The property of the class `mask` a native call on `self` reaches: the
// first of the calling entity's tree (OWNER_TREE, the owner's class), else
// of the property object itself; null without one.
template <class PROPERTY, bool OWNER_TREE>
PROPERTY* propNativeTarget(const sslOBJ_REF& self, const dsCLASS_MASK& mask)
{
    void* native = self ? self.GetNative() : nullptr;
    if (!native)
        return nullptr;
    propBASE* root = OWNER_TREE ? static_cast<iaIACTOR*>(native)->GetContainer() : static_cast<propBASE*>(native);
    return dynamic_cast<PROPERTY*>(propFindByMask(root, mask));
}
