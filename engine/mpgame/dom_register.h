// The start-up registration of the standard domain kinds and its shut-down.
//
// gsDomainRegisterAll registers, in this order: "domain" with its system
// "domain_sys" (the players are its candidates), "dom_act_local" with a
// system of its own whose candidates are the local players, "dom_camera"
// with a system whose candidates are the views, "dom_act" (kind "action")
// and "dom_spawn" (kind "spawn") in "domain_sys"; then it creates and
// starts the domain activation grid (dom_sleep_grid.h) at priority 80.
// gsDomainShutdown removes "domain_sys" and the grid. The systems of
// "dom_act_local" and "dom_camera" stay with the actor manager until it
// removes every object.
//
// Main thread only.
#pragma once

class gsDOMAIN_SYS;

// True when every kind registered; false without the actor registry or
// when a system cannot be made (what was made stays).
bool gsDomainRegisterAll();
void gsDomainShutdown();
// The remembered "domain_sys" system; null outside its life.
gsDOMAIN_SYS* gsGetDomainSystem();
