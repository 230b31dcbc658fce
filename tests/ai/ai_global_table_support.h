// Test support for the global AI table: a script object of the AI
// manager's class ("A8", its description registering the table) whose
// native object is a test's AI system, as the manager actor's own script
// object would be; removed from the script run time with the holder.
#pragma once

#include "engine/actor/brand.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_global_desc.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace ai_test {

// The "A8" description's prototype with its table registered; null when
// the AI's classes do not register.
inline aiGLOBAL_DESC* ManagerDesc()
{
    if (!aiRegisterUnitClasses())
        return nullptr;
    BRAND_KIND* brand = iaGetActorBrand();
    BRAND_ENTRY* entry = brand ? brand->FindDesc(aiSYSTEM_CLASS) : nullptr;
    auto* desc = entry ? dynamic_cast<aiGLOBAL_DESC*>(entry->prototype.Get()) : nullptr;
    return desc && desc->RegisterScriptMethods() ? desc : nullptr;
}

class MANAGER_OBJECT {
public:
    explicit MANAGER_OBJECT(aiSYSTEM& system)
    {
        if (aiGLOBAL_DESC* desc = ManagerDesc())
            m_object = sslGetSystem()->CreateObject(desc->GetClass(), aiMANAGER_NAME, static_cast<iaIACTOR*>(&system));
    }
    ~MANAGER_OBJECT()
    {
        if (!m_object.IsNull())
            sslGetSystem()->RemoveObject(m_object);
    }
    MANAGER_OBJECT(const MANAGER_OBJECT&) = delete;
    MANAGER_OBJECT& operator=(const MANAGER_OBJECT&) = delete;

    const sslOBJ_REF& Get() const { return m_object; }
    // Calls the table's function by name; whether the call succeeded.
    bool Call(const char* name, dsDATA* arguments, int count, dsDATA* result) const
    {
        dsDATA ignored;
        return m_object.CallFuncByName(dsSTRID(name), arguments, count, result ? result : &ignored).IsOk();
    }

private:
    sslOBJ_REF m_object;
};

}   // namespace ai_test
