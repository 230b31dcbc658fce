// The texture-streaming script functions: global functions any script may
// call. Textures come with the preload lists and packages here, never
// streamed, so the functions exist for the scripts' sake and have no effect:
//   StrmPreloadTexturesTpl(tplName : string)
//   StrmEnableHardCutMode()
//   StrmDisableHardCutMode()
//
// Main thread only.
#pragma once

// Registers the three on the class of the script run time's global object;
// true without a run time (nothing to register on), false when one does
// not register.
bool gsRegisterStreamingApi();
