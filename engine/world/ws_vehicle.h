// The vehicle "ws_vehicle" (an entity class under "entity"): drives along a
// route authored as an animation and turns its wheels, steering and arms
// with value controllers (ws_value_ctrl.h) from the way it actually moves.
//
// The class reads, after the entity keys, its section "ws_vehicle":
// "shootRayObj" (the node whose frame turns the probe direction; none: the
// direction is a world one), "shootRayX/Y/Z" (the ground-probe direction,
// (0, -1, 0)), "dynCdtBoxObj" (the node character collision pushes
// characters out of while the vehicle moves) and "controls" (one value
// controller record per element, in order).
//
// Scripts call "StartRoute(actor, animation, isCycled)": the route object is
// the instance (or "instance/node") the path text names, and its animation
// of that name starts, looped when isCycled (playback 2) else once (1); a
// path naming nothing leaves the vehicle where it is, an unknown animation
// starts nothing. "StopRoute()" and "ResumeRoute()" pause and resume the
// first animated part of the route object; "EnableWheelsCtrl(isEnable)"
// turns the controllers on or off.
//
// Each update the vehicle takes the route object's position and faces along
// its z row (up from the world up). It is moving when its position changed
// since the last update. At the second update of a new state it raises the
// script event "VEHICLE_START()" or "VEHICLE_STOP()" on its script object
// (a vehicle that never moves raises "VEHICLE_STOP" once). While moving, and
// for a settle time of 1 s after it stopped, every controller is ticked each
// update; then one controller per update in turn, and a controller whose
// value changed restarts the full stepping for another second. With the
// wheels disabled nothing is ticked but the turn still advances. A moving
// vehicle announces itself to character collision with its box node
// (engine/physactor/cdt_dyn_constraints.h).
//
// In multiplayer the host replicates the three route calls through the sync
// interface "wsVEHICLE" (ws_vehicle_mp.cpp): "MP_VEHICLE_START_ROUTE" with
// MP_VEHICLE_START_ROUTE_DATA, "MP_VEHICLE_STOP_ROUTE" and
// "MP_VEHICLE_RESUME_ROUTE" with no record, each after the vehicle's network
// entity id, to every client but the local one; the receiver makes the same
// call on its copy. A vehicle sends only with a "prop_syncable_entity", on
// the host ("IsHost") and while "SyncContext" is neither "sync" nor
// "local"; the local effect follows in every case. A record that does not
// read back whole is dropped.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/world/ws_value_ctrl.h"

class mpSYNC_INTERFACE;
namespace ds {
class BIT_STREAM;
}

// The record of "MP_VEHICLE_START_ROUTE".
struct MP_VEHICLE_START_ROUTE_DATA {
    dsSTRING nameActor;
    dsSTRING nameAnimation;
    bool isCycled = false;

    void Write(ds::BIT_STREAM& stream) const;
    // False, the record unchanged, when the stream does not hold it whole.
    bool Read(ds::BIT_STREAM& stream);
};

// A vehicle named by its entity (registered; no message carries it).
struct MP_VEHICLE_SYNC_DATA {
    dsSTRING entityName;

    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// The local indices of the interface's messages.
enum : int32_t { wsVEHICLE_MSG_START_ROUTE = 0, wsVEHICLE_MSG_STOP_ROUTE = 1, wsVEHICLE_MSG_RESUME_ROUTE = 2 };

// The sync interface "wsVEHICLE" (built on first use, known from start-up).
mpSYNC_INTERFACE& wsVehicleInterface();

class wsVEHICLE_DESC : public entity {
public:
    dsSTRING shootRayObj;
    m3dV shootRay{0.0f, -1.0f, 0.0f};
    dsSTRING dynCdtBoxObj;
    // The controller records; the vehicle's controllers point into them.
    std::vector<wsVALUE_CTRL_PARAMS> controls;

    int GetStartEventIndex() const { return m_startEvent; }
    int GetStopEventIndex() const { return m_stopEvent; }

protected:
    // The entity keys, then the section "ws_vehicle"; the first description
    // parsed binds the two events and four functions on its script class
    // (the descriptions made from it keep the indices).
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    uint8_t m_bound = 0;
    int m_startEvent = -1;
    int m_stopEvent = -1;
    int m_functions[4] = {-1, -1, -1, -1};
};

class wsVEHICLE : public entENTITY {
public:
    // Seconds all controllers keep stepping after a stop or a change.
    static constexpr float SETTLE_TIME = 1.0f;

    wsVEHICLE();
    ~wsVEHICLE() override;

    // The entity's initialisation, then the probe and box nodes and one
    // bound controller per record (a record a controller refuses is named
    // in the log and left out).
    bool Init(intptr_t data) override;
    // The entity's update, then one step with the frame time.
    void Update() override;
    // The vehicle's step after the entity's own update (see the top).
    void Step(float frameTime);

    virtual void StartRoute(const char* actor, const char* animation, bool isCycled);
    virtual void StopRoute();
    virtual void ResumeRoute();
    virtual void EnableWheelsCtrl(bool isEnable) { m_wheelsEnabled = isEnable; }

    // Whether this machine replicates the route calls (see the top).
    bool IsRouteSender() const;
    // Sends the message with the record's bytes (none: an empty record) to
    // every client but the local one when IsRouteSender.
    void SendRoute(int32_t index, const MP_VEHICLE_START_ROUTE_DATA* record);

    bool IsStopped() const { return m_stopped; }
    bool AreWheelsEnabled() const { return m_wheelsEnabled; }
    int32_t GetNextCtrl() const { return m_nextCtrl; }
    float GetSettleTimer() const { return m_settleTimer; }
    int32_t GetCtrlCount() const { return int32_t(m_controllers.size()); }
    wsVALUE_CTRL* GetCtrl(int32_t index) const { return m_controllers[index].get(); }
    const gsOBJ_PATH& GetRoute() const { return m_route; }

private:
    const wsVEHICLE_DESC* VehicleDesc() const;
    // The route object's instance; null without a live one.
    objINSTANCE* RouteInstance();
    void RaiseEvent(int index) const;

    gsOBJ_PATH m_route;
    m3dMATR m_previous{};
    m3dMATR m_current{};
    bool m_stopped = true;
    int32_t m_stableCount = 0;
    float m_settleTimer = SETTLE_TIME;
    int32_t m_nextCtrl = 0;
    bool m_wheelsEnabled = true;
    m3dOBJECT* m_probeNode = nullptr;
    m3dOBJECT* m_boxNode = nullptr;
    std::vector<std::unique_ptr<wsVALUE_CTRL>> m_controllers;
};

// Registers "ws_vehicle" under "entity" (once); nothing without the actor
// registry or "entity". Whether the class exists after it, or could not be
// made (true without "entity").
bool wsRegisterVehicle();
