// aitool natives: the AI's two script tables as the game registers them.
//
//   unit table: N events, M functions
//   behaviour functions: B
//   global table: K functions
//
// then one line per member, the unit table's first, the behaviours' own
// functions after it, the global table last, each in registration order:
// its signature as the script class holds it, "Name(param : type = default,
// ...) : result" (an untyped parameter without its type, a function
// without a result without " : result", a text default in quotes, an
// object's null default " = null"). The unit table is what "ai_brain"
// registers from its first event on (its events, its functions and its
// other groups' members after them); the behaviour functions are what the
// behaviour descriptor types register on it before ("HO_...", ...); the
// global table is what the AI manager's class "A8" registers.
#include "apps/aitool/aitool_natives.h"

#include <string>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_global_desc.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_unit_script.h"
#include "engine/attack/dmg_damage_ref.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_func.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

std::string NativesTypeName(const sslSystem& system, const dsDATA_TYPE* type)
{
    const dsSTRID name = system.FindTypeName(type);
    if (!name.IsEmpty())
        return name.GetStr();
    return type ? type->GetTypeName() : "";
}

// A number's text without the zeros after its point ("2.000000": "2").
std::string NativesNumber(std::string text)
{
    if (text.find('.') == std::string::npos || text.find_first_not_of("-0123456789.") != std::string::npos)
        return text;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

std::string NativesSignature(const sslSystem& system, const sslFUNC_DESC& desc)
{
    std::string text = std::string(desc.name.GetStr()) + "(";
    for (int i = 0; i < desc.GetParamCount(); ++i) {
        const sslPARAM_DESC& param = desc.GetParam(i);
        text += std::string(i ? ", " : "") + param.name.GetStr();
        if (param.type)
            text += " : " + NativesTypeName(system, param.type);
        if (param.defaultValue.IsEmpty())
            continue;
        dsSTRING value;
        if (param.defaultValue.GetType() == &dsGetSslObjectType())
            text += " = null";   // the one object a signature can name
        else if (param.defaultValue.GetType() == &dsGetStringType())
            text += std::string(" = \"") + (param.defaultValue.GetString(value, dsCONV_EXPLICIT) ? value.CStr() : "") +
                    "\"";
        else if (param.defaultValue.GetString(value, dsCONV_EXPLICIT))
            text += " = " + NativesNumber(value.CStr());
        else
            text += " = null";
    }
    text += ")";
    if (desc.resultType != &dsGetNullType())
        text += " : " + (desc.resultType ? NativesTypeName(system, desc.resultType) : std::string("any"));
    return text;
}

const sslFUNC_DESC* NativesDesc(const sslMEMBER& member)
{
    if (member.kind == MK_CB_FUNC)
        return member.cbFunc ? member.cbFunc->Desc() : nullptr;
    if (member.kind == MK_EVENT)
        return member.handler ? member.handler->desc : nullptr;
    if (member.kind == MK_SSL_FUNC)
        return member.func ? member.func->desc : nullptr;
    return nullptr;
}

// The class's own members from `first` up to `end` (-1: every member after
// it), counted by kind, and their lines.
struct NATIVES_TABLE {
    int events = 0;
    int functions = 0;
    std::string lines;
};

NATIVES_TABLE NativesList(const sslSystem& system, const sslCLASS& cls, int first, int end = -1)
{
    NATIVES_TABLE table;
    const int last = end < 0 ? cls.GetMemberCount() : end;
    for (int i = first < 0 ? cls.GetMemberCount() : first; i < last; ++i) {
        const sslMEMBER* member = cls.GetMember(i);
        const sslFUNC_DESC* desc = member ? NativesDesc(*member) : nullptr;
        if (!desc || member->inherited)
            continue;
        (member->kind == MK_EVENT ? table.events : table.functions) += 1;
        table.lines += NativesSignature(system, *desc) + "\n";
    }
    return table;
}

}   // namespace

int aitoolNatives(std::FILE* out, std::FILE* err)
{
    sslSystem& system = *sslGetSystem();
    system.Init();
    // The damage types first, as the game enters them, so the death report's
    // "dmg : dmgSIMPLE_DAMAGE" reads with its type.
    atkRegisterDamageScriptTypes();
    psLoaderCreate();
    int code = 1;
    BRAND_KIND* brand = nullptr;
    aiBRAIN_DESC* brain = nullptr;
    aiGLOBAL_DESC* manager = nullptr;
    if (iaRegisterActorClasses() && entInitEntities() && aiRegisterUnitClasses()) {
        brand = iaGetActorBrand();
        BRAND_ENTRY* entry = brand ? brand->FindDesc(aiBRAIN_CLASS) : nullptr;
        if (entry)
            brand->ParseDescTree(entry);
        brain = entry ? dynamic_cast<aiBRAIN_DESC*>(entry->prototype.Get()) : nullptr;
        BRAND_ENTRY* managerEntry = brand ? brand->FindDesc(aiSYSTEM_CLASS) : nullptr;
        if (managerEntry)
            brand->ParseDescTree(managerEntry);
        manager = managerEntry ? dynamic_cast<aiGLOBAL_DESC*>(managerEntry->prototype.Get()) : nullptr;
    }
    if (!brain || !brain->RegisterScriptMethods() || brain->GetClass().IsNull() || !manager ||
        !manager->RegisterScriptMethods() || manager->GetClass().IsNull()) {
        std::fprintf(err, "aitool: the AI script tables do not register\n");
    } else {
        const sslCLASS& unitClass = *brain->GetClass().Get();
        const int firstEvent = brain->GetEventIndex(0);
        const NATIVES_TABLE unit = NativesList(system, unitClass, firstEvent);
        // The entity's members are inherited: what comes before the first
        // event is the behaviours'.
        const NATIVES_TABLE behaviours = NativesList(system, unitClass, 0, firstEvent < 0 ? 0 : firstEvent);
        // The manager's own members: the actor's are inherited.
        const NATIVES_TABLE globals = NativesList(system, *manager->GetClass().Get(), 0);
        std::fprintf(out, "unit table: %d events, %d functions\n", unit.events, unit.functions);
        std::fprintf(out, "behaviour functions: %d\n", behaviours.functions);
        std::fprintf(out, "global table: %d functions\n", globals.functions);
        std::fputs(unit.lines.c_str(), out);
        std::fputs(behaviours.lines.c_str(), out);
        std::fputs(globals.lines.c_str(), out);
        code = 0;
    }
    iaReleaseActorClasses();
    BRAND_LIST::Destroy();
    psLoaderDestroy();
    return code;
}
