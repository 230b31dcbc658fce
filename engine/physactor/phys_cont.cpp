#include "engine/physactor/phys_cont.h"

#include "engine/phys/phys_globals.h"
#include "engine/ps/ps_section.h"

void physCONT_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propDESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    dsSTRING name;
    const psSECTION sub = section.GetSectionDef("physCategory");
    if (!sub.IsNull())
        sub.GetString("type", name);
    else
        section.GetString("physCategory", name);
    if (name.IsEmpty())
        return;
    SetCategory(propFindPhysCategory(name.CStr()));
}

propPHYS_CATEGORY* propPHYS_CONT::GetCategory() const
{
    const auto* desc = dynamic_cast<const physCONT_DESC*>(GetDesc());
    return desc ? desc->GetCategory() : nullptr;
}

int32_t propPHYS_CONT::GetCategoryRank() const
{
    const propPHYS_CATEGORY* category = GetCategory();
    return category ? physCategoryTypeRank(category->typeName) : physRANK_NONE;
}
