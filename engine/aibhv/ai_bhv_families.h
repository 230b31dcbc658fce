// The behaviour families' registration: every class of engine/aibhv joins
// the AI's factory table by its kind (ai_behav_desc.h), each family with
// script functions of its own gives its descriptor type their registrar, and
// the families set the unit's hooks (ai_behav_hooks.h). The shared gameplay
// registration runs it after the AI's own classes; a program that makes
// units without it gets units whose stack makes no behaviour.
//
// Main thread only.
#pragma once

// Registers every family; false when one does not register. A second call
// registers the same classes again.
bool bhvRegisterFamilies();
