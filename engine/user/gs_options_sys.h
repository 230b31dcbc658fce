// The options system: the scripts' door to configuration values and device
// options, as the script object "sslOptionsSys".
//
// userID -1 selects the application configuration, any other value that
// user's configuration (cfg_user_vars.h; the shared default one for an
// index that is no user). Keys are dotted paths; a key's section is its
// text before the first '.' (empty without one).
//
// Control keys: the game context's bindings are stored per action under
// "Controls.input.inp_device_keyboard.contexts.game.layout.ACTION" and the
// same path of "inp_device_mouse", as binding text (" { 0x1C }"; "{}" for
// none, gsiKEY_CHORD). Scripts see a control key as "keyboard.CODE" or
// "mouse.CODE" (decimal), empty for none; a menu takes the key to bind
// through the input system's capture ("uiInputKeyRequest").
//
// Changes reach what they drive through events: "gsCfgVarChanged" (from
// SetVariable) and "gsUserConfigChanged" (from InvalidateConfig) are heard
// by the sound manager (volumes), the subtitles and the video settings
// handler (gs_video_settings.h).
//
// Missing configurations, keys, drivers or devices give neutral answers
// (empty value, -1, empty text, empty vector). Script functions with too few
// arguments do nothing (ds_native.h).
//
// Main thread only.
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/ds/ds_string.h"

class sslOptionsSys {
public:
    // Stores the value under the key (path parts made as needed) and fires
    // "gsCfgVarChanged" {"userID", "section", "fullName", "value"}; nothing
    // when the configuration refuses.
    static void SetVariable(int userID, const char* key, const dsDATA& value);
    // The key's value (a parameter-script bool as a plain bool); empty when
    // absent.
    static dsDATA GetVariable(int userID, const char* key);
    // -1 saves the application configuration; a user: fires
    // "gsUserConfigChanged" {"userID"}.
    static void InvalidateConfig(int userID);
    // Saves the application configuration (-1) or the user's; true when
    // something was saved.
    static bool SaveConfig(int userID);
    // Proposed video settings for this adapter: the primary user's over the
    // defaults, the adapter's class and video memory choosing the quality
    // levels. Ten ints: "Video.VIDEO_RenderGrass", "Video.VIDEO_AF_Qual",
    // "Video.VIDEO_ShadowMapQual", "Video.VIDEO_ShadowMapRes",
    // "Video.VIDEO_SmoothShadow", "Video.VIDEO_ParallaxMappingQual",
    // "Video.VIDEO_UseParallaxShadows", "Video.VIDEO_UseSSAO",
    // "Video.VIDEO_TextureQuality", "Video.VIDEO_UseEdgeAA". Nothing is
    // written.
    static dsVECTOR_PARAM_LIST::REF AutoDetectVideoCfg();
    // Width then height of every display mode, in list order.
    static dsREF_VECTOR::REF GetScreenResList();
    // The first mode of the application configuration's
    // "Video.VIDEO_SizeX" by "Video.VIDEO_SizeY"; -1 none.
    static int GetScreenResID();
    // For a mode of the list: SetVariable(-1) of "Video.VIDEO_SizeX", then
    // of "Video.VIDEO_SizeY"; otherwise nothing.
    static void SetScreenResByID(int id);
    // The action's key ("mouse.ACTION" tries the mouse first): the first
    // code of the stored binding text, keyboard then mouse; when neither
    // device has one stored, the binding of the user's game input context.
    // Empty when a stored binding has no code or nothing is found.
    static dsSTRING GetControlKey(int userID, const char* action);
    // Clears the action on both devices ("{}"), then, for a value
    // "keyboard.CODE" or "mouse.CODE", binds that one code through
    // SetVariable.
    static void SetControlKey(int userID, const char* action, const char* value);
    // The device's name of the key of a control-key text; empty when the
    // text, the device or the key has none.
    static dsSTRING GetControlKeyName(const char* value);
    // {"DeviceName", "id"} of each capture (input) or playback (output)
    // device, at most 20 each; the id is a GUID-shaped text made from the
    // device's name (the audio library gives devices no GUID).
    static dsREF_VECTOR::REF VoiceGetInputDevices();
    static dsREF_VECTOR::REF VoiceGetOutputDevices();
};

// Creates the script object "sslOptionsSys" with its thirteen functions
// when it does not exist; true. Without the script system there is no
// object, and the functions above still work.
bool gsOptionsSysCreate();
// Removes the script object.
void gsOptionsSysDestroy();
