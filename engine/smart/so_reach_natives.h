// The scripts' reach test of smart objects: the global function
// "CanReachSmartObject(smartObj : object, entry : string, user : object) :
// bool", whether the user stands where it can use the smart object's entry
// (smtOBJ::CanReach with the distance and angle tests). False for an
// object that is no valid smart object, an unknown entry or a user without
// an instance.
//
// Main thread only.
#pragma once

// Binds the function on the script system's global object (once; without a
// script system, nothing). False when the binding fails.
bool smtBindReachFunctions();
