#include "engine/env/prop_obj_modifier.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/env/env_startup.h"
#include "engine/os/os_stand_in.h"

namespace {

struct CLASS_RECORD {
    std::string name;
    std::string parent;   // empty for the root
    propOBJ_MODIFIER_CLASS functions;
};

std::unique_ptr<std::vector<CLASS_RECORD>> gClasses;

const CLASS_RECORD* Find(const char* name)
{
    if (!gClasses || !name)
        return nullptr;
    for (const CLASS_RECORD& record : *gClasses)
        if (record.name == name)
            return &record;
    return nullptr;
}

}   // namespace

TVX_STAND_IN("propRegisterObjModifier",
             "makes the object-modifier registry with its root class; the environment's own modifiers are not "
             "registered");
bool propRegisterObjModifier()
{
    if (!gClasses) {
        gClasses = std::make_unique<std::vector<CLASS_RECORD>>();
        gClasses->push_back(CLASS_RECORD{propOBJ_MODIFIER_ROOT, std::string(), propOBJ_MODIFIER_CLASS{}});
    }
    return true;
}

bool propRegisterObjModifierClass(const char* name, const char* parent, const propOBJ_MODIFIER_CLASS& functions)
{
    if (!gClasses || !name || !*name || !parent || Find(name) || !Find(parent) || !functions.makeInstance ||
        !functions.makeDesc || !functions.copyDesc)
        return false;
    gClasses->push_back(CLASS_RECORD{name, parent, functions});
    return true;
}

const propOBJ_MODIFIER_CLASS* propFindObjModifierClass(const char* name)
{
    const CLASS_RECORD* record = Find(name);
    return record && !record->parent.empty() ? &record->functions : nullptr;
}

const char* propGetObjModifierParent(const char* name)
{
    const CLASS_RECORD* record = Find(name);
    return record && !record->parent.empty() ? record->parent.c_str() : nullptr;
}

void propReleaseObjModifiers() { gClasses.reset(); }
