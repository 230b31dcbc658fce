// The pipe manager: one object, created by the start-up (dsInitPipeManager)
// and reached through dsGetPipeManager; it is never released (it goes with
// the process).
//
// The least the shell's start-up needs: the object, its global and the
// script-object registration, which answers success and registers nothing
// yet ("sslPipesMgr" comes with the pipes). The data system builds the pipes
// in place.
//
// Main thread only.
#pragma once

class dsPIPE_MGR {
public:
    dsPIPE_MGR() = default;
    dsPIPE_MGR(const dsPIPE_MGR&) = delete;
    dsPIPE_MGR& operator=(const dsPIPE_MGR&) = delete;
    virtual ~dsPIPE_MGR() = default;

    // Registers the pipe manager's script object "sslPipesMgr"; true.
    static bool RegisterScriptObject();
};

// Creates the pipe manager once; false only when it cannot be allocated.
bool dsInitPipeManager();
// The pipe manager; null before dsInitPipeManager.
dsPIPE_MGR* dsGetPipeManager();
