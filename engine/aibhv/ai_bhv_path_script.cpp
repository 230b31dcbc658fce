// The path behaviour's script function "PATH_IsImportant": a member of the
// unit's script class that reads the unit's current path behaviour.
#include <cstdio>

#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_path.h"
#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace path_script {

void IsImportant(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF caller)
{
    (void)count, (void)arguments, (void)caller;
    aiUNIT* unit = owner ? dynamic_cast<aiUNIT*>(static_cast<iaIACTOR*>(owner)) : nullptr;
    const bhvPATH* path = unit ? bhvCurrentPath(*unit) : nullptr;
    if (result)
        result->AssignBool(path && path->IsImportant());
}

}   // namespace path_script

bool bhvRegisterPathScriptFunctions(const sslCLASS_REF& unitClass)
{
    if (unitClass.IsNull() || unitClass.FindMember(dsSTRID("PATH_IsImportant")) >= 0)
        return true;
    char signature[64];
    std::snprintf(signature, sizeof signature, "%s_%s%s", "PATH", "IsImportant", "() : bool");
    return unitClass.AddCbFunc(signature, &path_script::IsImportant, "", nullptr).IsOk();
}
