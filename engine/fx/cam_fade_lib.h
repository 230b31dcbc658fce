// The fade library: screen fades that cover the camera image with a colour
// whose opacity follows a curve, read once from the record "effect_fade_lib"
// and sent by name to the post-processing store (engine/postproc); and the
// fades built on the fly towards or away from a colour. Every fade call acts
// on camera slots 0 and 1 together.
//
// The record's section "effect_fade_lib" holds one section per fade, named
// by its key: "isPause" (the game pauses while it runs), "isKeep" (it stays
// after its duration until stopped), "color" [r g b a] 0-255 (stored divided
// by 255; default 0 0 0 0) and "opacity", a curve text of time;value pairs
// (missing or without keys: one key (0, 0)). A fade's duration is the time
// of its last opacity key.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_vector.h"
#include "engine/postproc/gsr_pp_params.h"

class psSECTION;

// Empties the library and appends one fade per key of the record's section
// "effect_fade_lib", in stored order; a record without it leaves it empty.
void FadeLibRead(const psSECTION& record);
// FadeLibRead of the record "effect_fade_lib" through the program's
// parameter loader (nothing read without one).
void FadeLibLoad();
// The fades, in file order.
const dsVECTOR<gsrPP_FADE_PARAMS>& FadeLibFades();

// Sends the first fade of that name to both camera slots; an unknown name
// does nothing.
void CameraFade(const char* name);
// A kept fade of colour (r, g, b) (components as given, 0-1) whose opacity
// runs from 1 at time 0 to 0 at `length`: the image clears from the colour.
void StartFadeIn(float length, float r = 0.0f, float g = 0.0f, float b = 0.0f);
// The same with the opacity from 0 to 1: the image goes to the colour and
// stays covered until a stop.
void StartFadeOut(float length, float r = 0.0f, float g = 0.0f, float b = 0.0f);
// Each stops whatever fade runs on both camera slots.
void StopCameraFade();
void StopFadeIn();
void StopFadeOut();
