/*
 * Ties a level script's start and end events to both native code and script. The script callbacks
 * turn their first argument into an object reference and pass it to the same mpFire functions that
 * native callers use, so both routes end in Raise. Registration can be repeated, because each step
 * first looks for its own result, and a call that comes before the script system or the entity
 * classes exist succeeds without doing that part.
 */
#include "engine/mpgame/mpg_level_init.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_startup.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The two events in the order they are raised.
void Raise(const sslOBJ_REF& object, const char* first, const char* second)
{
    if (object.IsNull())
        return;
    object.HandleEventByName(dsSTRID(first), 0, nullptr);
    object.HandleEventByName(dsSTRID(second), 0, nullptr);
}

sslOBJ_REF ObjectArgument(int count, dsDATA* arguments)
{
    // With no arguments the default-constructed reference is returned as it is; Raise drops null
    // references.
    sslOBJ_REF object;
    if (count >= 1 && arguments)
        sslDataToObjRef(arguments[0], object);
    return object;
}

void FireLevelInit(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    mpFireLevelInit(ObjectArgument(count, arguments));
}

void FireLevelTerm(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    mpFireLevelTerm(ObjectArgument(count, arguments));
}

}   // namespace

bool mpLEVEL_INIT_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    // The entity fields are already read at this point, so a description that has no binding to do
    // still reports a successful parse.
    if (!BeginOwnBinding(m_bound))
        return true;
    const sslCLASS_REF cls = GetClass();
    // The declarations carry parentheses, while Raise looks the events up by the bare name; a
    // renamed event has to change in both places.
    for (const char* signature : {"OnLevelInit()", "OnMPLevelInit()", "OnLevelTerm()", "OnMPLevelTerm()"}) {
        int index = -1;
        if (!cls.AddEvent(signature, context, &index).IsOk())
            return false;
    }
    return true;
}

void mpFireLevelInit(const sslOBJ_REF& object) { Raise(object, "OnLevelInit", "OnMPLevelInit"); }

void mpFireLevelTerm(const sslOBJ_REF& object) { Raise(object, "OnLevelTerm", "OnMPLevelTerm"); }

bool mpLevelInitRegister()
{
    sslSystem* system = sslGetSystem();
    const sslCLASS_REF global = system ? system->GetGlobalObject().GetClass() : sslCLASS_REF();
    // Without the script system's global object there is nothing to bind on.
    if (!global.IsNull()) {
        // A negative index means the name is not a member yet. When it is found, the && skips
        // AddCbFuncEx, so a repeated call does not bind the function twice.
        if (global.FindMember(dsSTRID("FireLevelInit")) < 0 &&
            !global.AddCbFuncEx("FireLevelInit(obj : object)", &FireLevelInit, "main", nullptr).IsOk())
            return false;
        if (global.FindMember(dsSTRID("FireLevelTerm")) < 0 &&
            !global.AddCbFuncEx("FireLevelTerm(obj : object)", &FireLevelTerm, "main", nullptr).IsOk())
            return false;
    }
    BRAND_KIND* brand = iaGetActorBrand();
    // Before the entity classes there is nothing to derive from.
    if (!brand || !brand->FindDesc("entity"))
        return true;
    if (!brand->FindDesc(mpLEVEL_INIT_CLASS))
        BrandRegisterKindClass(brand, mpLEVEL_INIT_CLASS, "entity", &BrandCreateDesc<mpLEVEL_INIT_DESC>,
                               &BrandCopyDesc<mpLEVEL_INIT_DESC>, &iaCreateActorObject<entENTITY>, entity::ClassMask(),
                               &iactor::ClassMask());
    // The lookup is the success test: it covers a class registered just now as well as one left by
    // an earlier call.
    return brand->FindDesc(mpLEVEL_INIT_CLASS) != nullptr;
}
