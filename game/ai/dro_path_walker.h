// "dro_path_walker": a character that walks a fixed path under the character
// mover, the least owner of a character collision part (engine/physactor
// cdt_char.h) that runs in the game.
//
// The class description reads, besides the property keys:
//   "cdtParams"   the character collision parameters (cdt_char_params.h)
//                 and its four refine filter names "refineFloor",
//                 "refineSphere", "refineBodies", "refineColorize", by
//                 default the AI ones ("refine_floor_ai", ...);
//   "path"        the points walked to in order, an array of sections
//                 { pos = [x y z] } in world space;
//   "speed"       the walking speed, 1.5 units a second;
//   "isLoop"      after the last point the walk goes on with the first;
//   "isStartWalk" the walk starts with the level.
//
// Each frame (Update) the character rides what it stands on, is pushed out
// of the physics objects that moved into its body sphere (a thrown crate
// shoves it aside), then moves: toward its next point at its speed, and,
// while its floor probe finds no floor under it, falling with the gravity
// at its body centre (the gravity manager's, so a gravity domain pulls it
// its own way). Its instance follows the move. The mover probes the floor,
// snaps the feet onto it and slides the body sphere along what it meets.
//
// Script functions on the owner's class: "StartWalk()" (from the first
// point), "StopWalk()", "IsWalking() : bool", "IsOnFloor() : bool"; the
// event "OnPathEnd()" is raised whenever the last point is reached.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/physactor/cdt_char.h"
#include "engine/physactor/cdt_char_params.h"

class cdtFILTER;
class objINSTANCE;

class propPATH_WALKER_DESC : public propDESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    // The property keys, then the keys above; a missing key keeps the
    // inherited value. A path point without "pos" is left out.
    void ReadParams(const psSECTION& section, const char* context) override;
    // The property's build, then its script functions and event on the
    // class built.
    bool BuildClass(bool argument, bool force) override;
    bool HasScriptInterface() const override { return true; }

    cdtCHAR_PARAMS cdt;
    dsSTRID refine[cdtCHAR_FILTER_COUNT];
    std::vector<m3dV> path;
    float speed = 1.5f;
    bool isLoop = false;
    bool isStartWalk = false;

    // All zero until the class is registered.
    static dsCLASS_MASK s_classMask;
};

class propPATH_WALKER : public propBASE, public cdtCHAR_OWNER {
public:
    propPATH_WALKER();
    ~propPATH_WALKER() override;

    // Builds the four filters and the collision part, placed at the owner's
    // instance with its body centre "radCdt" + 0.2 above the feet. True;
    // without an instance the property does nothing.
    bool Init() override;
    // Starts the walk when the class says so.
    void OnLevelStart() override;
    // One frame's move (see above).
    void Update() override;

    void StartWalk();
    void StopWalk() { m_walking = false; }
    bool IsWalking() const { return m_walking; }
    bool IsOnFloor() const { return m_char && m_char->IsOnFloor(); }
    // The point walked to next; -1 while not walking.
    int32_t GetNextPoint() const { return m_walking ? m_next : -1; }
    cdtCHAR* GetCollisionPart() const { return m_char.get(); }

    // --- cdtCHAR_OWNER ---
    uint32_t GetCollisionMode() const override { return cdtCHAR_MODE_ALL; }
    const cdtCHAR_PARAMS& GetCdtParams() const override;
    bool KeepsBodiesOut() const override { return false; }
    // The filters of the refine names, each ignoring the own instance.
    cdtFILTER* GetCdtFilter(int32_t slot) const override;
    bool GetMatrices(m3dMATR& character, m3dMATR& collision) const override;

private:
    const propPATH_WALKER_DESC* Desc() const;
    objINSTANCE* Instance() const;
    // The wanted displacement toward the next point over dt; advances past
    // the points reached and raises "OnPathEnd" at the last.
    m3dV WalkStep(const m3dV& position, float dt);
    // The way out of a physics object inside the body sphere, along the
    // ground; zero without one.
    m3dV PushOutOfBodies() const;
    void RaiseEvent(const char* name) const;

    std::unique_ptr<cdtFILTER> m_filters[cdtCHAR_FILTER_COUNT];
    std::unique_ptr<cdtCHAR> m_char;
    cdtMATRIX_SOURCE m_matrices;
    m3dV m_fall{0.0f, 0.0f, 0.0f};   // the falling velocity while no floor holds it
    int32_t m_next = 0;
    bool m_walking = false;
};

// Registers "dro_path_walker" under "prop_base" in the property registry.
// True; nothing when the registry does not exist.
bool droRegisterPathWalker();
