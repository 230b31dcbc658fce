// "prop_dist_sensor": tells its entity's script when one chosen player
// comes near ("OnEnter": inside the inner radius) and goes away
// ("OnLeave": outside the outer radius; between the two nothing changes),
// and "OnUndef" while the entity is locked. The entity shows only in that
// player's view.
//
// The description reads "radiusIn", "radiusOut" (0) and "plrId" (1, a
// 1-based index into the player list) after the entity property keys and
// binds on the script class "GetRadiusIn() : float", "GetRadiusOut() :
// float", "GetPlayerId() : int", "SetRadiusIn(radius : float)",
// "SetRadiusOut(radius : float)", "SetPlayerId(playerId : int)" and the
// three events. A setter resets the state to undefined without an event; a
// setter without its argument does nothing.
//
// Update: both spheres follow the owner's instance; with the player index
// outside the player list (gs_player_list.h) nothing happens; else the new
// state is undefined (-1) while locked, entered (1) with the player's
// instance in the inner sphere, left (0) outside the outer one, else as it
// was; a change raises its event by name on the owner's script object.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/prop_base.h"
#include "engine/actor/prop_natives_desc.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/ds_class_mask.h"

class propDIST_SENSOR_DESC : public propNATIVES_DESC<propENT_DESC> {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    void ReadParams(const psSECTION& section, const char* context) override;

    float radiusIn = 0.0f;
    float radiusOut = 0.0f;
    int32_t plrId = 1;

    static dsCLASS_MASK s_classMask;

protected:
    sslNATIVE_LIST& Natives() const override;
};

class propDIST_SENSOR : public propENT {
public:
    enum : int32_t { STATE_UNDEFINED = -1, STATE_LEFT = 0, STATE_ENTERED = 1 };

    // The radii from the description, then SetPlayerId of its "plrId".
    bool Init() override;
    void Update() override;
    // Index playerId - 1, state undefined; the owner hidden from views 0
    // and 1 and shown to the player's (none for another index).
    void SetPlayerId(int32_t playerId);
    void SetRadiusIn(float radius);
    void SetRadiusOut(float radius);

    float GetRadiusIn() const { return m_radiusIn; }
    float GetRadiusOut() const { return m_radiusOut; }
    int32_t GetPlayerId() const { return m_player + 1; }
    int32_t GetState() const { return m_state; }

private:
    int32_t m_state = STATE_UNDEFINED;
    m3dV m_centre{0.0f, 0.0f, 0.0f};
    float m_radiusIn = 0.0f;
    float m_radiusOut = 0.0f;
    int32_t m_player = 0;
};

// Registers "prop_dist_sensor" under "prop_ent" (once); true, nothing done,
// without the property registry.
bool distSensorRegister();
