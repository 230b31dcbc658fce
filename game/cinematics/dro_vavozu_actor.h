// The cinematic actor: the entity class "vavozu_actor" (parent "entity")
// whose parameters describe one cinematic and whose scene model carries its
// baked animation, camera and actors' nodes.
//
// Level scripts call "StartCine()", "AbortCine(isForce : bool = false)" and
// "ShakeCamera(tGrow : float, max : float, tReduce : float, scale : float =
// 1)"; "OnCineInterrupted()" is declared for them and raised by nothing. At
// the level start the actor runs its "sslOnInitLevel" code.
//
// StartCine inside a synchronised script context ("SyncContext" "sync" or
// "local") starts the cinematic on this machine, as every machine runs the
// same code; outside one only the host starts it, with one message to every
// machine; a client does nothing. The started flag holds further calls off
// until the cinematics system stops the cinematic.
//
// Main thread only, as every entity.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"

class vavozu_actor_desc : public entity {
public:
    vavozu_actor_desc() = default;
    vavozu_actor_desc(const vavozu_actor_desc&) = default;
    vavozu_actor_desc& operator=(const vavozu_actor_desc&) = default;
    ~vavozu_actor_desc() override;

protected:
    // The entity keys; the first description parsed binds the three
    // functions and the event on its script class.
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    uint8_t m_bound = 0;
    int m_startIndex = -1;
    int m_abortIndex = -1;
    int m_shakeIndex = -1;
    int m_interruptedIndex = -1;
};

class vavozu_actor : public entENTITY {
public:
    vavozu_actor() = default;
    ~vavozu_actor() override;

    // Compiles and runs "sslOnInitLevel" (hint "vavozu OnInitLevel") on the
    // actor's script object, then the entity's level start.
    void OnLevelStarted() override;

    virtual void StartCine();
    // An abort request to the cinematics system with this actor.
    virtual void AbortCine(bool isForce);
    // One shake of the cinematic camera.
    virtual void ShakeCamera(float tGrow, float max, float tReduce, float scale);

    bool IsStarted() const { return m_started != 0; }
    void SetStarted(bool on) { m_started = on ? 1 : 0; }

private:
    uint8_t m_started = 0;
};

// Registers "vavozu_actor" in the actor registry; true when it is there.
bool droRegisterVavozuActor();
