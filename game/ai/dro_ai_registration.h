// The game AI's registration: the AI brain classes and allies ("CreateAlly").
//
// The least the shell needs: each function below answers success and
// registers nothing yet; the owning subsystem builds it in place.
//
// Main thread only.
#pragma once

// False on failure.
bool droRegisterAiBrains();
