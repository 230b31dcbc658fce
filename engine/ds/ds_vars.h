// Named variables of the event manager.
//
// A variable is a global value with a name, registered once (a dense index
// from 0) and then set and read by index from any thread attached to the
// variable table (dsEVENT_MGR::AttachVarThread; Create attaches the main
// thread). The interface is part of dsEVENT_MGR (ds_event.h); this file
// holds the table behind it.
//
// Values are stored as thread-safe copies (a string becomes a string id) in
// value slots of their own. Setting a variable stores a new slot and makes
// it current after it is complete, so readers take the current value
// without a lock; the slot it replaces is retired and freed once every
// thread attached at that time has passed VarPass (Update) or detached. A
// reference from GetVar therefore stays valid until the reader's own next
// VarPass. When the thread that set the current value detaches, the
// variable becomes unset.
//
// A variable registered with the change flag fires "On<name>Changed" with
// one parameter "value" on every SetVar.
#pragma once

class dsDEFERRED_FREE;

namespace ds_vars {

// Builds the variable table; its name index retires bucket arrays through
// `nameFree`. Run by dsEVENT_MGR::Create.
void CreateTable(dsDEFERRED_FREE* nameFree);
// Destroys it and every value. Run by dsEVENT_MGR::Destroy.
void DestroyTable();

}   // namespace ds_vars
