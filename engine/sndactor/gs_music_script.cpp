// The script functions of "mus_sys": each converts its arguments (the
// script binding has already held them to the signature's types) and calls
// the music actor's operation as a virtual, so that a derived class may
// replace it.
#include <cstdint>

#include "engine/actor/ia_script_args.h"
#include "engine/sndactor/gs_music_sys.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// The owner arrives as an untyped pointer and must really be an iaIACTOR pointer, because the
// static_cast cannot check it. The dynamic_cast then gives null for an actor of another kind, and
// every function below does nothing in that case.
gsMUSIC_SYS* MusicOf(void* owner) { return dynamic_cast<gsMUSIC_SYS*>(static_cast<iaIACTOR*>(owner)); }

void NativeSetMusic(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    // The fallback true repeats the default in the signature table; the two have to be changed
    // together.
    if (gsMUSIC_SYS* music = MusicOf(owner))
        music->SetMusic(iaArgString(count, arguments, 0), iaArgBool(count, arguments, 1, true));
}

void NativeDefaults(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (gsMUSIC_SYS* music = MusicOf(owner))
        music->Defaults();
}

void NativeGetVolume(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    gsMUSIC_SYS* music = MusicOf(owner);
    // With no place for the result the volume is not looked up at all, and for an actor of another
    // kind the result is left as it was.
    if (music && result)
        result->AssignFloat(music->GetVolume(iaArgString(count, arguments, 0)));
}

void NativeSetVolume(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    // Both arguments are required: with fewer than two the call is dropped, so no volume is set
    // from a fallback value.
    if (gsMUSIC_SYS* music = MusicOf(owner); music && count >= 2)
        music->SetVolume(iaArgString(count, arguments, 0), iaArgFloat(count, arguments, 1));
}

void NativeModifyVolume(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    // Type and value are required, while the time may be missing; its fallback of 0.2 seconds
    // matches the signature table.
    if (gsMUSIC_SYS* music = MusicOf(owner); music && count >= 2)
        music->ModifyVolume(iaArgString(count, arguments, 0), iaArgFloat(count, arguments, 1),
                            iaArgFloat(count, arguments, 2, 0.2f));
}

void NativeStun(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    // Without an amount no stun starts.
    if (gsMUSIC_SYS* music = MusicOf(owner); music && count >= 1)
        music->Stun(iaArgFloat(count, arguments, 0));
}

void NativePause(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (gsMUSIC_SYS* music = MusicOf(owner))
        music->Pause(iaArgBool(count, arguments, 0, true));
}

void NativePreload(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (gsMUSIC_SYS* music = MusicOf(owner))
        music->Preload(iaArgString(count, arguments, 0), iaArgString(count, arguments, 1));
}

void NativeUnload(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (gsMUSIC_SYS* music = MusicOf(owner))
        music->Unload(iaArgString(count, arguments, 0));
}

void NativeOnStartCine(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (gsMUSIC_SYS* music = MusicOf(owner))
        music->OnStartCine(iaArgString(count, arguments, 0));
}

void NativeOnStopCine(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (gsMUSIC_SYS* music = MusicOf(owner))
        music->OnStopCine();
}

void NativeStartVOEffect(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (gsMUSIC_SYS* music = MusicOf(owner))
        music->StartVOEffect();
}

void NativeStopVOEffect(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (gsMUSIC_SYS* music = MusicOf(owner))
        music->StopVOEffect();
}

void NativeMPSendEvent(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    // The third argument is handed on as a dsDATA pointer instead of being converted, since the
    // event's parameters may have any shape the script gives them.
    if (gsMUSIC_SYS* music = MusicOf(owner))
        music->MPSendEvent(iaArgInt(count, arguments, 0), iaArgString(count, arguments, 1), iaArg(count, arguments, 2));
}

// Pairs the signature that the script side sees with the native function that serves it. The
// argument positions read in each function above must follow the order of the parameters in its
// signature.
struct BINDING {
    const char* signature;
    sslCB_FUNC_MEMBER callback;
};

// clang-format off
const BINDING kBindings[gsMUSIC_FUNC_COUNT] = {
    {"SetMusic(music : string, fade : bool = true)",                    &NativeSetMusic},
    {"Defaults()",                                                      &NativeDefaults},
    {"GetVolume(type : string):float",                                  &NativeGetVolume},
    {"SetVolume(type : string, value : float)",                         &NativeSetVolume},
    {"ModifyVolume(type : string, value : float, time : float = 0.2)",  &NativeModifyVolume},
    {"Stun(amount: float)",                                             &NativeStun},
    {"Pause(pause : bool = true)",                                      &NativePause},
    {"Preload(bank : string, blockingType : string = \"\")",            &NativePreload},
    {"Unload(bank : string)",                                           &NativeUnload},
    {"OnStartCine(name : string)",                                      &NativeOnStartCine},
    {"OnStopCine()",                                                    &NativeOnStopCine},
    {"StartVOEffect()",                                                 &NativeStartVOEffect},
    {"StopVOEffect()",                                                  &NativeStopVOEffect},
    {"MPSendEvent(clientId : int, name : string, args : params)",       &NativeMPSendEvent},
};
// clang-format on

}   // namespace

// Adds the whole table to the class and has the index of entry i stored in indices[i]. The
// description looks functions up by number, as EnableMusic does with gsMUSIC_SET_MUSIC, so the
// order of the table is part of the contract and a new function needs its place in both.
bool gsMusicRegisterScript(const sslCLASS_REF& cls, int (&indices)[gsMUSIC_FUNC_COUNT])
{
    if (cls.IsNull())
        return false;
    // Stops at the first function that is refused. Those added before it stay in the class, and
    // the later elements of indices keep the value the caller gave them, which is -1 for the music
    // description.
    for (int i = 0; i < gsMUSIC_FUNC_COUNT; ++i)
        if (!cls.AddCbFunc(kBindings[i].signature, kBindings[i].callback, gsMUSIC_CLASS, &indices[i]).IsOk())
            return false;
    return true;
}
