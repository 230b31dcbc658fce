// The engine's physics system: the one object through which the engine
// reaches physics.
//
// The object publishes itself: its constructor makes it the global physics
// system (physGetSystem) and its destructor clears the global when it is
// still the current one. The application creates the game's subclass at
// start-up; the layers above replace some operations and keep the others.
//
// The least the shell needs: the object and its defaults for the gravity
// answers (no world exists yet, so the vertical gravity reads 0), the kit's
// stack-overflow hook, the hold that keeps the world from stepping while
// the entity farm creates and destroys entities, and the break
// notification, the flag byte, and the release of a removed instance's
// physics data, which the scene reaches through the hook the system
// installs while it exists (objSetReleasePhysicsHook), and the templates'
// exact collision test (objSetExactCollisionTest with
// objTemplateShapesTest), installed the same way, and the collision
// bodies of template shapes and collision primitives: the system is the
// object library's shape kit (objSetShapeKit) while it exists. The physics
// kit wrapper builds the kit world and the remaining operations in place.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"
#include "engine/obj/obj_shape_kit.h"
#include "engine/physkit/phys_query_world.h"

class objINSTANCE;

// The flag byte of the physics system.
enum : uint8_t {
    physSYSTEM_TEARING_DOWN = 0x1,   // shutting down: removed instances release nothing
    physSYSTEM_WORLD_READY = 0x2,    // the kit world exists
};

// The physics code's listener of one break of a breakable body; the physics
// system is told of it after the owner entity's "BREAK_HAPPENED" event.
class physBREAK_LISTENER;

class physSYSTEM : public physSHAPE_KIT {
public:
    physSYSTEM();
    physSYSTEM(const physSYSTEM&) = delete;
    physSYSTEM& operator=(const physSYSTEM&) = delete;
    ~physSYSTEM() override;

    // The gravity acting on an object: (0, GetGravityY(), 0) for any object.
    virtual m3dV GetGravity(const void* object);
    // The vertical component of the world's gravity; 0 without a world.
    virtual float GetGravityY();
    // Asked when the physics kit's stack overflows; 0.
    virtual int OnKitStackOverflow();

    // Whether the world steps on the job threads; false.
    virtual bool IsMultiThreaded() const;
    // Whether a step is running now; false.
    virtual bool IsStepping() const;

    // Holds are counted: the world does not step while one is held.
    void Hold() { ++m_holdCount; }
    // Drops one hold; nothing when none is held.
    void Release()
    {
        if (m_holdCount > 0)
            --m_holdCount;
    }
    bool IsHeld() const { return m_holdCount > 0; }

    // The break notification: told of every break after its owner raised
    // "BREAK_HAPPENED", also when the owner has no physics property. The
    // listener may be null. Nothing here.
    virtual void NotifyBreak(physBREAK_LISTENER* listener);

    uint8_t GetFlags() const { return m_flags; }
    void SetFlagsOn(uint8_t bits) { m_flags = uint8_t(m_flags | bits); }
    void SetFlagsOff(uint8_t bits) { m_flags = uint8_t(m_flags & ~bits); }

    // Releases the physics data of an instance the scene removes (asked
    // only while the system is not tearing down). Nothing here: no kit
    // bodies exist yet.
    virtual void ReleaseInstanceData(objINSTANCE* instance);

    // The world's coming and going as the template shapes see it: created
    // sets physSYSTEM_WORLD_READY and builds the shapes of every registered
    // template; destroyed releases them with physSYSTEM_TEARING_DOWN set
    // meanwhile (they stay registered) and clears both flags.
    void OnWorldCreated();
    void OnWorldDestroyed();

    // The shape kit: mesh bodies (phys_mesh_body.h), the sphere cast
    // against an oriented box (phys_obox_cast.h), the two flags.
    physCOLLISION_BODY* CreateBody(const m3dOBJECT& object, const uint8_t* payload, int32_t payloadSize,
                                   bool& usedCache) override;
    bool SphereCastOBox(const m3dV& origin, float radius, const m3dV& direction, float length, const m3dOBOX& box,
                        m3dV& hitPoint) override;
    bool IsWorldReady() const override { return (m_flags & physSYSTEM_WORLD_READY) != 0; }
    bool IsTearingDown() const override { return (m_flags & physSYSTEM_TEARING_DOWN) != 0; }

    // The physics-side world it installs for the scene's queries.
    physQUERY_WORLD& GetQueryWorld() { return m_queryWorld; }

private:
    physQUERY_WORLD m_queryWorld;
    int m_holdCount = 0;
    uint8_t m_flags = 0;
};

// Holds the physics system (when one exists) for its own lifetime: the
// entity farm's passes run inside one.
class physMEQ_LOCK {
public:
    physMEQ_LOCK();
    ~physMEQ_LOCK();
    physMEQ_LOCK(const physMEQ_LOCK&) = delete;
    physMEQ_LOCK& operator=(const physMEQ_LOCK&) = delete;

private:
    physSYSTEM* m_system;
};

// The physics system; null when none exists.
physSYSTEM* physGetSystem();
