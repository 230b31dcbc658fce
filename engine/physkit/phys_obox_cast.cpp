#include "engine/physkit/phys_obox_cast.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>

#include "engine/m3d/m3d_obox.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_kit_heap.h"

bool physSphereCastOBox(const m3dV& origin, float radius, const m3dV& direction, float length, const m3dOBOX& box,
                        m3dV& hitPoint)
{
    if (!(radius > 0.0f) || !(length >= 0.0f))
        return false;
    physUseEngineHeap();
    // The box in its own frame: centred, half its sizes along its axes.
    btVector3 half;
    const btTransform boxFrame = physToKit(box, half);

    // Starting in contact: the nearest point of the box to the centre.
    const btVector3 start(origin.x, origin.y, origin.z);
    const btVector3 local = boxFrame.invXform(start);
    const btVector3 clamped(std::clamp(local.x(), -half.x(), half.x()), std::clamp(local.y(), -half.y(), half.y()),
                            std::clamp(local.z(), -half.z(), half.z()));
    if ((local - clamped).length() <= radius) {
        const btVector3 p = boxFrame(clamped);
        hitPoint = m3dV{float(p.x()), float(p.y()), float(p.z())};
        return true;
    }

    // The kit's box keeps its margin inside the half sizes; a thin box gets
    // a margin no larger than its thinnest half size.
    btBoxShape boxShape(half);
    boxShape.setMargin(std::min<btScalar>({boxShape.getMargin(), half.x(), half.y(), half.z()}));
    btSphereShape sphere(radius);
    btVoronoiSimplexSolver simplex;
    btGjkConvexCast cast(&sphere, &boxShape, &simplex);
    btTransform from = btTransform::getIdentity(), to = btTransform::getIdentity();
    from.setOrigin(start);
    to.setOrigin(start + btVector3(direction.x, direction.y, direction.z) * length);
    btConvexCast::CastResult result;
    if (!cast.calcTimeOfImpact(from, to, boxFrame, boxFrame, result) || !(result.m_fraction <= 1))
        return false;
    // The point touched lies on the box: the nearest box point to the centre
    // at contact.
    const btVector3 contact = boxFrame.invXform(start.lerp(to.getOrigin(), result.m_fraction));
    const btVector3 onBox(std::clamp(contact.x(), -half.x(), half.x()), std::clamp(contact.y(), -half.y(), half.y()),
                          std::clamp(contact.z(), -half.z(), half.z()));
    const btVector3 p = boxFrame(onBox);
    hitPoint = m3dV{float(p.x()), float(p.y()), float(p.z())};
    return true;
}
