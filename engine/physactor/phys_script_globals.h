// The physics game systems' global script functions, over the game camera
// list (engine/m3d/gs_camera_list.h) and object paths (gsOBJ_PATH, names
// as "instance" or "instance/node"):
//
//   IsNearCamera(locator : string, distance : float) : bool
//     whether the place is within the distance of a camera (a point
//     exactly at it counts) and inside that camera's view frustum as last
//     built; false when the name does not resolve or no camera qualifies.
//   GetDistance(firstObject : string, secondObject : string) : float
//     the distance between two places; -1 when the first name does not
//     resolve, -2 when only the second does not.
//
// Main thread only.
#pragma once

// The two functions on the script run time's global class (nothing to
// bind on before the run time has one), then camera 0 when the list is
// empty. True unless a binding fails.
bool physRegisterScriptGlobals();

bool physIsNearCamera(const char* locator, float distance);
float physGetDistance(const char* firstObject, const char* secondObject);
