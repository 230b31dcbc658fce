// The body state type registries "human" and "body": the state kinds a body
// state-machine description names in its states' "type" keys.
//
// Both are state factories (fsm/fsm_factory.h) entered in the description
// library under their names, so a description selects one with
// "nameStateFactory". "body" holds the 43 common body state types; "human"
// the same 43 followed by `floor` and `floor_idle`, the on-foot locomotion
// states. The framework's own kinds (`container`, `esender`, `timer`,
// `fsm_holder`, `prop_list`) are the framework's; every other type is the
// body's own.
//
// The table of rows (bfsmStateTypeRows) is the registration order.
//
// Both registries mark the kinds whose states were entered
// (fsmSTATE_FACTORY::MarkRun): bfsmStateTypesRun lists them, and
// bfsmReportStateTypesRun writes them as a diagnostic line.
//
// Main thread only.
#pragma once

#include <span>
#include <vector>

class fsmSTATE_FACTORY;

// One row of the registration table.
struct bfsmSTATE_TYPE_ROW {
    const char* name;
    // Enters the row's kind in a registry.
    void (*add)(fsmSTATE_FACTORY& registry);
};

// The 45 rows in registration order: the 43 common types, then the two of
// "human" only.
std::span<const bfsmSTATE_TYPE_ROW> bfsmStateTypeRows();
// How many of the rows every body registry has.
inline constexpr int bfsmCOMMON_STATE_TYPE_COUNT = 43;

// Registers the 43 common types in table order.
void bfsmRegisterBodyStateTypes(fsmSTATE_FACTORY& registry);
// The 43 common types, then `floor` and `floor_idle`.
void bfsmRegisterHumanStateTypes(fsmSTATE_FACTORY& registry);

// The registries, created empty on first use and kept for the run.
fsmSTATE_FACTORY& bfsmHumanStateRegistry();
fsmSTATE_FACTORY& bfsmBodyStateRegistry();
// Enters both registries in the description library, once each: again
// after a shut-down emptied it (fsmLIBRARY::Clear).
void bfsmEnterStateRegistries();

// The rows' names whose kind ran in either registry, in row order.
std::vector<const char*> bfsmStateTypesRun();
// Writes them as a diagnostic line: "body: N of 45 state types ran: a, b".
void bfsmReportStateTypesRun();
