// The pointer trajectory "sfx_pointer_trajectory" (under "sfx_pointer"): the
// pointer's line bent along a path of points, stopped where the path first
// meets the world. The effects that derive from it (an aiming line, the
// game's pointer effects) fill the path and read the hit.
//
// Keys (after the pointer's, sfx_pointer.h, with these defaults here):
// "pathMaxPoints" (0: the path points keep their fourth value; otherwise
// point i gets i / pathMaxPoints), "pathDeltaTime" (0) and "isShowNoCD"
// (false), read by the deriving effects.
//
// The path query is a deferred item of the collision world: each
// UpdateTrajectory reads the answer of the query the previous call queued
// (so the hit is always that of the previous path) and queues the next; a
// call while a query is still queued reads nothing and queues nothing.
// The query traces the path's segments in order and keeps the first hit
// farther than 1e-6 along its segment (a hit at a segment's very start is
// the previous segment's end and is passed over). Without a collision
// world the query runs at once when queued.
//
// Main thread (the collision world runs and collects its items there).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/col/cdt_deferred.h"
#include "engine/col/cdt_result.h"
#include "engine/ds/ds_ref.h"
#include "engine/fx/sfx_pointer.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class objINSTANCE;

struct sfxPATH_POINT {
    m3dV position{0.0f, 0.0f, 0.0f};
    float w = 0.0f;
};

class sfxPOINTER_TRAJECTORY_DESC : public sfxPOINTER_DESC {
public:
    sfxPOINTER_TRAJECTORY_DESC();
    sfxEFFECT* CreateEffect(dsSTRID name) override;
    void AssignKeys(const sfxDESC& from) override;
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    static dsCLASS_MASK& ClassMask();

private:
    // The path keys' defaults of this kind.
    void SetTrajectoryDefaults();
};

// The segment test the query uses: the segment's first hit, ignoring the
// instance; false when it meets nothing.
using sfxPATH_SEGMENT_TEST = bool (*)(const m3dV& from, const m3dV& to, objINSTANCE* ignored, cdtRESULT& hit);
// The collision world's segment cast (the default).
bool sfxCastPathSegment(const m3dV& from, const m3dV& to, objINSTANCE* ignored, cdtRESULT& hit);

// The path query of one trajectory.
class sfxPATH_QUERY : public cdtDEFERRED_ITEM {
public:
    enum : int32_t { IDLE = -1, QUEUED = 0, FINISHED = 1 };

    explicit sfxPATH_QUERY(sfxPATH_SEGMENT_TEST test = &sfxCastPathSegment) : m_test(test) {}

    // Copies the path with the instance to ignore and hands the query to
    // the collision world (its first list), raising the world's
    // queued-queries bit; nothing while queued or for an empty path list.
    void Submit(const std::vector<sfxPATH_POINT>& path, objINSTANCE* ignored);
    // Traces the copied path into the working hit; a hit on an entity's
    // own instance keeps that entity by a weak reference.
    void Run();
    // The working hit becomes the published one; the state FINISHED.
    void Publish();
    void Execute() override { Run(); }
    // A query collected without running runs now.
    void Finish() override;

    int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
    // Whether the published answer is a hit that still stands: a hit that
    // named an entity only while that entity exists and is not dead (an
    // entity removed since the query ran hit nothing any more).
    bool IsHitValid() const;
    // The published hit as it was taken (IsHitValid says whether it stands).
    const cdtRESULT& GetHit() const { return m_published; }
    // The hit segment (from point i to point i + 1); -1 without a hit.
    int32_t GetSegment() const { return m_publishedSegment; }

private:
    sfxPATH_SEGMENT_TEST m_test;
    std::atomic<int32_t> m_state{IDLE};
    bool m_ran = false;
    std::vector<m3dV> m_path;
    objINSTANCE* m_ignored = nullptr;
    cdtRESULT m_published{};
    int32_t m_publishedSegment = -1;
    bool m_publishedHasEntity = false;
    dsWEAK_REF<entENTITY> m_publishedEntity;
    cdtRESULT m_working{};
    int32_t m_workingSegment = -1;
    bool m_workingHasEntity = false;
    dsWEAK_REF<entENTITY> m_workingEntity;
};

class sfxPOINTER_TRAJECTORY : public sfxPOINTER {
public:
    sfxPOINTER_TRAJECTORY(sfxDESC* desc, dsSTRID name, sfxPATH_SEGMENT_TEST test = &sfxCastPathSegment);

    // u and v advance by the description's speeds times dt, each kept in
    // [0, 1]; then, with "pathMaxPoints", point i's w = i / pathMaxPoints.
    virtual void ScrollTexture(float dt);
    // The vertex list from the path, under the effects lock: the path's
    // points up to where the last finished query met the world (the points
    // to the hit segment's start, then the hit point; the whole path
    // without a hit that stands), each drawn opaque.
    void UpdateGeometry() override;
    // The pointer's coordinates (u 0 to 1 along the vertices, v 0) moved by
    // the scroll.
    void UpdateTexCoords() override;
    // The first or last path point; (0, 0, 0) for an empty path.
    virtual m3dV GetFirstPoint() const;
    virtual m3dV GetLastPoint() const;
    // Reads the previous query's answer into `out` (cleared first) and
    // `segment`, and queues the path (null: the effect's own) with the
    // instance to ignore. False while a query is queued (nothing read or
    // queued), before any query finished, or when it met nothing or an
    // entity that has ended or died since (`out` cleared, segment -1).
    bool UpdateTrajectory(cdtRESULT& out, int32_t& segment, objINSTANCE* ignored,
                          const std::vector<sfxPATH_POINT>* path = nullptr);

    std::vector<sfxPATH_POINT>& Path() { return m_path; }
    const std::vector<sfxPATH_POINT>& Path() const { return m_path; }
    float GetScrollU() const { return m_scrollU; }
    float GetScrollV() const { return m_scrollV; }
    void SetScroll(float u, float v) { m_scrollU = u, m_scrollV = v; }
    const sfxPATH_QUERY& Query() const { return m_query; }

private:
    std::vector<sfxPATH_POINT> m_path;
    float m_scrollU = 0.0f;
    float m_scrollV = 0.0f;
    sfxPATH_QUERY m_query;
};

// Registers "sfx_pointer_trajectory" under "sfx_pointer"; false without
// the effect registry.
bool sfxRegisterPointerTrajectory();
