// The entity script interface: the forty-nine script methods every entity
// class has on top of the actor's, and the event "OnFollowTerm()".
//
// Each method has three layers:
//   1. the native callback bound to the method's signature text, which
//      converts the script arguments and calls
//   2. the entity operation, a virtual operation of entENTITY
//      (ent_entity.h) that entity classes may replace;
//   3. the script-call operation (entCallScript), which calls the method
//      through the entity's script object by its member index, so that a
//      script class that overrides the method is honoured. Game code that
//      must respect script overrides calls it.
//
// entity::RegisterScriptMethods (ent_desc.h) binds them once per
// description tree, on a class of its own derived from the actor class, in
// the order of entMEMBER, and keeps their member indices; kEntitySignatures
// lists the signature texts.
//
// Methods that need the instance do nothing (or answer 0, false or empty)
// without one. "GetPosDirEnt" answers a new parameter list {"pos", "dir"}
// on each call.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/ssl/ssl_obj_ref.h"

class dsVECTOR_PARAM_LIST;
class entENTITY;

// The signature text of each member, in entMEMBER order.
extern const char* const kEntitySignatures[entMEMBER_COUNT];

// Packs a colour as the script method SetColor does: alpha in the top
// byte, then red, green, blue; each component (0..255, not scaled) clamped
// to the byte's range and truncated, NaN as 0, so any value a script hands
// gives a defined colour.
uint32_t entPackColor(float r, float g, float b, float a);

// Script-call arguments: the values a method's parameters take.
dsDATA entScriptArg(bool value);
dsDATA entScriptArg(int32_t value);
dsDATA entScriptArg(float value);
dsDATA entScriptArg(const char* value);
dsDATA entScriptArg(const dsSTRING& value);
dsDATA entScriptArg(const m3dV& value);
dsDATA entScriptArg(const entENTITY* value);
dsDATA entScriptArg(const dsVECTOR_PARAM_LIST& value);

// Calls the member through the entity's script object with the arguments
// packed as script values; the result (when given) receives the method's
// answer. Code sslST_REFUSED when the entity has no script object or its
// class bound no such member.
sslRESULT entCallScriptMember(const entENTITY& entity, entMEMBER member, dsDATA* arguments, int count, dsDATA* result);

// The script-call operation of a method: entCallScript(entity,
// entMEMBER_HIDE) hides the entity the way its script class says.
template <class... ARGS>
sslRESULT entCallScript(const entENTITY& entity, entMEMBER member, dsDATA* result, const ARGS&... args)
{
    dsDATA arguments[sizeof...(ARGS) + 1] = {entScriptArg(args)...};
    return entCallScriptMember(entity, member, arguments, static_cast<int>(sizeof...(ARGS)), result);
}
inline sslRESULT entCallScript(const entENTITY& entity, entMEMBER member)
{
    return entCallScriptMember(entity, member, nullptr, 0, nullptr);
}
