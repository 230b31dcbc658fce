// wsLEVEL_OBJECTS: the restorer of a level's placed objects, the records of
// a ".slo" file (engine/obj/obj_slo_file.h), mostly dead bodies.
//
// One system actor for the run (update priority 86), made at start-up by
// wsRegisterLevelObjects. When the level has loaded (message 1015) it takes
// the records the level's preload data handed over (AcceptStream), else the
// file beside the running level file with the extension "slo", and makes
// each record's entity: named "slo_0", "slo_1", ... (counted from 0 each
// level), of the record's class at its placement, created as received world
// state is (APP_APPLYING_HOST_STATE set for the call). A record with flag 1
// restores its state when its entity is a physics chain and lays 2 to 5
// "scr_blood_shoot_big" decals where rays from a point 1 above the entity,
// each within 45 degrees of straight down, meet a surface within 5. The
// level's end (message 1013) drops what is held and resets the counter.
//
// A record that cannot be made (an unknown class) makes nothing; a file
// that is cut short or lies makes the records before the fault, and the
// fault is named on the diagnostic output. Each made object is reported
// there as "level objects: restored NAME (CLASS)". Main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/actor/ia_object.h"

class fioFILE;
class fioFILE_MEM;
struct objSLO_RECORD;

class wsLEVEL_OBJECTS : public iaOBJECT {
public:
    static constexpr int32_t UPDATE_PRIORITY = 86;

    wsLEVEL_OBJECTS();
    ~wsLEVEL_OBJECTS() override;

    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;

    // The preload data's records (its item 28): ignored while records are
    // held; otherwise the stream's bytes from its start are copied and held.
    void AcceptStream(fioFILE& stream);
    // Holds the file beside `levelFile` (its folder and base name, the
    // extension "slo") unless records are held; nothing when there is none.
    void LoadFromDisk(const char* levelFile);
    // Makes the held records' objects, then drops them.
    void ReadRecords();
    // Drops what is held and counts names from 0 again.
    void Reset();

    bool HoldsRecords() const { return m_stream != nullptr; }
    int32_t GetSpawnCounter() const { return m_spawnCounter; }

private:
    void CreateObject(const objSLO_RECORD& record, fioFILE& stream);

    std::unique_ptr<fioFILE_MEM> m_stream;
    bool m_handedOver = false;
    int32_t m_spawnCounter = 0;
};

// Start-up: makes and starts the restorer (once), then binds the global
// script function "dbgLastCreatedEnt () : object", which answers no object
// (nothing records a last created entity). False when the actor manager
// refuses the start.
bool wsRegisterLevelObjects();
// Shut-down: removes the restorer from the actor manager.
void wsRemoveLevelObjects();
// The restorer; null before start-up and after shut-down.
wsLEVEL_OBJECTS* wsGetLevelObjects();
