/*
 * Counts the users of an owner property, finds that property on an entity and registers its class.
 * The search goes by the same class mask that the registration is given.
 */
#include "engine/cover/ho_owner_prop.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"

dsCLASS_MASK hoOWNER_PROP_DESC::s_classMask;

void hoOWNER_PROP::Enable() { ++m_users; }

void hoOWNER_PROP::Disable()
{
    // A surplus call must not take the count to -1, or the next Enable would only reach 0 and
    // IsEnabled would stay false.
    if (m_users > 0)
        --m_users;
}

hoOWNER_PROP* hoFindOwnerProp(const entENTITY* entity)
{
    propCONTAINER* container = entity ? entity->GetContainer() : nullptr;
    return dynamic_cast<hoOWNER_PROP*>(propFindByMask(container, hoOWNER_PROP_DESC::s_classMask));
}

bool hoRegisterOwnerProp()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    if (!brand->FindDesc(hoOWNER_PROP_CLASS))
        RegisterKindClass<hoOWNER_PROP_DESC, hoOWNER_PROP>(hoOWNER_PROP_CLASS, "prop_ent", brand,
                                                           hoOWNER_PROP_DESC::s_classMask, &propENT_DESC::s_classMask);
    return brand->FindDesc(hoOWNER_PROP_CLASS) != nullptr;
}
