// Member natives of the game-side script classes: how a static native of
// the script-system actor, the script instances or the parameter-script
// loader reaches the member operation of its native owner.
//
// Each such class declares its natives in an sslNATIVE_LIST (ssl/
// ssl_native_list.h) whose entries are static callbacks; the entry's offset
// addresses an int of the class's index table, a plain struct of ints that
// receives the member indices when the list is registered. A callback hands
// its arguments to sslCallOwner with the owner's class, the result type, the
// parameter types and a callable that runs the member operation:
//
//     void StartScriptNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
//     {
//         sslCallOwner<sslSYS_ACTOR, int, dsSTRING>(self, count, arguments, result,
//             [](sslSYS_ACTOR& actor, dsSTRING name) { return actor.StartScript(name, {}); });
//     }
//
// The arguments are read as the data system's native handlers read them
// (ds/ds_native.h: conversion mode 2; too few arguments call nothing, leave
// the result as it was and form "Not enough arguments, N expected" as the
// thread's last call diagnostic).
//
// Main thread only.
#pragma once

#include <utility>

#include "engine/ds/ds_native.h"
#include "engine/ssl/ssl_obj_ref.h"

// Runs `member` on the native owner of `self`, stored as an OWNER*, with the
// arguments read as A... and its R result (none for void) stored in
// `result`. An object without a native owner calls nothing.
template <class OWNER, class R, class... A, class MEMBER>
void sslCallOwner(const sslOBJ_REF& self, int count, dsDATA* arguments, dsDATA* result, MEMBER&& member)
{
    OWNER* owner = static_cast<OWNER*>(self.GetNative());
    if (!owner)
        return;
    ds_data_call::CALL<R, A...>::Run(
        [owner, &member](auto&&... values) -> decltype(auto) {
            return member(*owner, static_cast<decltype(values)&&>(values)...);
        },
        arguments, count, result);
}
