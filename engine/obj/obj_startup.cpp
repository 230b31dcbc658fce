#include "engine/obj/obj_startup.h"

bool objInitResourceRegistry() { return true; }

bool pctInitPixelFormats() { return true; }

bool objInitRenderSubmission() { return true; }
