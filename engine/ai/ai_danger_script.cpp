// The global AI table's functions that announce dangers to the AI system's
// danger list (ai_danger_list.h). Without an AI system they do nothing.
#include <iterator>

#include "engine/ai/ai_danger_list.h"
#include "engine/ai/ai_global_desc.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

// Set through aiSetFlyingGrenadeHandler. While it is null, a script call of NoticeFlyingGrenade
// has no effect, even with an AI system present.
aiFLYING_GRENADE_FN gFlyingGrenade = nullptr;

// The actor of an object argument; null for none.
iaIACTOR* DangerObjectArg(int count, dsDATA* arguments, int i)
{
    // A call with too few arguments gets a default reference here, so the argument array is never
    // read at or past count.
    const sslOBJ_REF object = i < count ? arguments[i].ToSslRef() : sslOBJ_REF();
    void* native = object.IsNull() ? nullptr : object.GetNative();
    return static_cast<iaIACTOR*>(native);
}

// The callback of a function: the body with the list and the first object.
#define AI_DANGER_FUNCTION(name)                                                                                       \
    void name(int count, dsDATA* a, sslOBJ_REF self, dsDATA* result, sslOBJ_REF caller)                                \
    {                                                                                                                  \
        (void)self;                                                                                                    \
        (void)result;                                                                                                  \
        (void)caller;                                                                                                  \
        if (aiDANGER_LIST* list = aiGetDangerList())                                                                   \
            name##Body(*list, DangerObjectArg(count, a, 0), count, a);                                                 \
    }

void NoticeFlyingGrenadeBody(aiDANGER_LIST& list, iaIACTOR* object, int, dsDATA*)
{
    // A flying grenade reaches the list only through the handler, which is never called with a
    // null object. The other bodies pass the object to the list as it came.
    if (gFlyingGrenade && object)
        gFlyingGrenade(list, object);
}
void NoticeGrenadeExplosionBody(aiDANGER_LIST& list, iaIACTOR* object, int, dsDATA*) { list.RemoveGrenade(object); }
void NoticeBonfireInitBody(aiDANGER_LIST& list, iaIACTOR* object, int count, dsDATA* a)
{
    // Stays false when the script passes only the object, which matches the default in the
    // function's row below.
    bool permanent = false;
    if (count > 1)
        a[1].GetBool(permanent, dsCONV_EXPLICIT);
    list.AddFire(object, permanent);
}
void NoticeBonfireTermBody(aiDANGER_LIST& list, iaIACTOR* object, int, dsDATA*) { list.RemoveFire(object); }
void NoticeTimedBombInitBody(aiDANGER_LIST& list, iaIACTOR* object, int count, dsDATA* a)
{
    // The row declares time without a default, yet a call with the object alone still adds a bomb,
    // with time 0.
    float time = 0.0f;
    if (count > 1)
        a[1].GetFloat(time, dsCONV_EXPLICIT);
    list.AddBomb(object, time);
}
void NoticeTimedBombTermBody(aiDANGER_LIST& list, iaIACTOR* object, int, dsDATA*) { list.RemoveBomb(object); }
void NoticeFlyingRocketBody(aiDANGER_LIST& list, iaIACTOR* object, int, dsDATA*) { list.NoticeFlyingRocket(object); }

// The macro pastes "Body" onto the name: NoticeFlyingGrenade becomes a callback that looks up the
// danger list and runs NoticeFlyingGrenadeBody. A new function therefore needs a body of that
// exact name above, an expansion here and a row in the table below.
AI_DANGER_FUNCTION(NoticeFlyingGrenade)
AI_DANGER_FUNCTION(NoticeGrenadeExplosion)
AI_DANGER_FUNCTION(NoticeBonfireInit)
AI_DANGER_FUNCTION(NoticeBonfireTerm)
AI_DANGER_FUNCTION(NoticeTimedBombInit)
AI_DANGER_FUNCTION(NoticeTimedBombTerm)
AI_DANGER_FUNCTION(NoticeFlyingRocket)

const aiGLOBAL_ROW kDangerFunctions[] = {
    {"NoticeFlyingGrenade(obj1 : object)", &NoticeFlyingGrenade},
    {"NoticeGrenadeExplosion(obj1 : object)", &NoticeGrenadeExplosion},
    {"NoticeFlyingRocket(obj1 : object)", &NoticeFlyingRocket},
    {"NoticeBonfireInit(obj1 : object, isPermanent : bool = false)", &NoticeBonfireInit},
    {"NoticeBonfireTerm(obj1 : object)", &NoticeBonfireTerm},
    {"NoticeTimedBombInit(obj1 : object, time : float)", &NoticeTimedBombInit},
    {"NoticeTimedBombTerm(obj1 : object)", &NoticeTimedBombTerm},
};

}   // namespace

// Replaces the former handler, as only one is kept. Null switches the grenade notice off.
void aiSetFlyingGrenadeHandler(aiFLYING_GRENADE_FN handler) { gFlyingGrenade = handler; }

// The rows lie in a static array, so the pointer stays valid for the whole run and the caller must
// not free it.
const aiGLOBAL_ROW* aiDangerGlobalRows(int32_t& count)
{
    // Taken from the array itself, so adding a row needs no change here.
    count = static_cast<int32_t>(std::size(kDangerFunctions));
    return kDangerFunctions;
}
