/*
 * Turns an object's triangles into clipped screen-space polygons, one face at a time.
 * ProjectObject prepares the object once and then runs ProjectPart for its parts; each such call
 * transforms the object's vertices again into the driver's shared scratch array. A face must pass
 * the distance, facing and clipping steps before its points are divided by depth and given colours
 * and texture coordinates. Finished polygons go to ReceivePolygon, whose rendDRIVER body discards
 * them. The projector is shared state too: its flags are rewritten while faces are processed.
 */
#include "engine/draw/vid_sw_project.h"

#include "engine/draw/vid_rend_driver.h"
#include "engine/m3d/m3d_poly.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"

namespace {

// The plane clipper keeps points this far behind a plane; a plane cuts a
// polygon only when some point lies farther behind.
constexpr float kProjClipTolerance = 1e-4f;

// What one face carries into the emission: its corners in projector space
// and, unless only positions are asked for, their colours and texture
// coordinates.
struct PROJ_FACE {
    m3dV corners[3];
    uint32_t colours[3];
    m3dV2 uvs[3];
};

// Clips the polygon against every plane of the projector's clip volume that
// cuts it; false when nothing is left. clipped is set when a plane cut it.
bool ProjClipToVolume(const cgmPROJECTOR& projector, m3dVERTEX_LIST& polygon, bool& clipped)
{
    m3dVERTEX_LIST out;
    for (const m3dFRUSTUM& set : projector.clipVolume) {
        for (int i = 0; i < set.planeCount; ++i) {
            const m3dFRUSTUM_PLANE& plane = set.planes[i];
            // The tolerance keeps a polygon that merely touches a plane unclipped: a point at
            // distance -0.00005 cuts nothing, one at -0.001 does. Each later plane tests what the
            // earlier ones left.
            bool cuts = false;
            for (int k = 0; k < polygon.count && !cuts; ++k)
                cuts = plane.PointDistance(polygon.points[k]) < -kProjClipTolerance;
            if (!cuts)
                continue;
            if (!cgmClipVertexList(polygon, plane, out))
                return false;
            polygon = out;
            clipped = true;
        }
    }
    return polygon.count >= 3;
}

bool ProjReachesNear(const m3dVERTEX_LIST& polygon, float nearDistance)
{
    // Strictly nearer: a point exactly at the near distance does not call for clipping.
    for (int k = 0; k < polygon.count; ++k)
        if (polygon.points[k].z < nearDistance)
            return true;
    return false;
}

vidPROJ_VERTEX ProjMakeVertex(const cgmPROJECTOR& projector, const m3dV& point)
{
    // Zeroing leaves colour, u and v at 0 for positions-only output. The caller must have ruled
    // out depths of zero or less. With near distance 1, z = 4, scale -1 and bias 1, r is 0.25 and
    // the depth 0.75.
    vidPROJ_VERTEX out = {};
    cgmProjectPoint(projector, point, out.x, out.y);
    double r = double(projector.nearDistance) / double(point.z);
    out.rhw = float(r);
    out.depth = float(r * projector.depthScale + projector.depthBias);
    return out;
}

}   // namespace

uint32_t vidProjInterpolateColour(const uint32_t colours[3], double s, double t)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        double c0 = double((colours[0] >> shift) & 0xFF);
        double c1 = double((colours[1] >> shift) & 0xFF);
        double c2 = double((colours[2] >> shift) & 0xFF);
        double value = s * (c1 - c0) + t * (c2 - c0) + c0;
        // Written as a negated test so that NaN also becomes 0, which keeps the integer conversion
        // below defined. With c0 = 10, c1 = 110, c2 = 10 and t = 0, s = 0.505 gives 60.5, stored
        // as 60, and s = -0.5 gives -40, stored as 0.
        if (!(value > 0.0))
            value = 0.0;
        if (value > 255.0)
            value = 255.0;
        result |= uint32_t(value) << shift;
    }
    return result;
}

int32_t m3dOBJECT::ToProjectorSpace(const m3dMATR& view, dsVECTOR<m3dV>& out) const
{
    // Without a positions stream the count is 0, so out is emptied and ProjectPart gives up on the
    // object.
    const int32_t n = vertexCount > 0 && GetStream(m3dSTREAM_POSITIONS) ? vertexCount : 0;
    out.Resize(n);
    m3dMATR toProjector;
    if (flags & m3dOBJ_NO_MATRIX)
        toProjector = view;
    else
        m3dMATR::Mul(GetWorld(), view, toProjector);
    for (int32_t i = 0; i < n; ++i) {
        m3dV p = {0.0f, 0.0f, 0.0f};
        GetVertex(i, p);
        toProjector.TransformPoint(p);
        out[i] = p;
    }
    return n;
}

void rendDRIVER::ReceivePolygon(int32_t count, const vidPROJ_VERTEX* vertices, const m3dV* points)
{
    (void)count;
    (void)vertices;
    (void)points;
}

void vidREND_DRIVER::ProjectObject(m3dOBJECT* object, int32_t inside)
{
    if (!object)
        return;
    // ProjectPart does not do this itself, so code calling it directly has to have prepared the
    // object.
    PrepareSceneObject(object);
    const m3dGEOM_PARTS* parts = object->GetParts();
    const int32_t count = parts ? parts->count : 0;
    for (int32_t i = 0; i < count; ++i)
        ProjectPart(object, inside, i);
}

void vidREND_DRIVER::ProjectPart(m3dOBJECT* object, int32_t inside, int32_t partIndex)
{
    if (!object || object->HasAnyFlag64(m3dFMT_SECOND_PARTS))
        return;
    const m3dGEOM_PARTS* parts = object->GetParts();
    if (!parts || partIndex < 0 || partIndex >= parts->count || !parts->items[partIndex])
        return;
    cgmPROJECTOR& projector = GetProjector();
    // The loop below reads this array until its last face, so a sink must not refill it from
    // within ReceivePolygon.
    dsVECTOR<m3dV>& points = GetProjectScratch();
    const int32_t vertexCount = object->ToProjectorSpace(projector.view, points);
    if (vertexCount <= 0)
        return;

    const m3dGEOM_PART& part = *parts->items[partIndex];
    int32_t firstFace = part.firstFace;
    int32_t endFace = firstFace + part.faceCount;
    // A part starting at face 90 with 20 faces in an object of 100 stops at 100 and yields ten
    // faces.
    if (endFace > object->faceCount)
        endFace = object->faceCount;
    const bool positionsOnly = (projector.flags & cgmPROJ_POSITIONS_ONLY) != 0;
    // The colour set may be a stream of its own or lie at an offset in the vertex layout; either
    // one counts.
    const bool hasColours = object->GetStream(m3dSTREAM_INT_SET0) || object->GetLayoutOffset(m3dLAYOUT_INT_SET0) >= 0;
    const uint32_t constantColour = object->geom ? object->geom->constantColor : 0xFFFFFFFFu;
    const float nearDistance = projector.nearDistance;

    for (int32_t face = firstFace; face < endFace; ++face) {
        int32_t index[3];
        bool valid = true;
        for (int c = 0; c < 3; ++c) {
            index[c] = object->GetFaceVertexIndex(face, c);
            valid = valid && index[c] >= 0 && index[c] < vertexCount;
        }
        if (!valid)
            continue;
        PROJ_FACE f = {};
        for (int c = 0; c < 3; ++c)
            f.corners[c] = points[index[c]];

        // 1. Beyond the far distance.
        if (projector.HasFar() && f.corners[0].z > projector.farDistance && f.corners[1].z > projector.farDistance &&
            f.corners[2].z > projector.farDistance)
            continue;

        // 2. Facing away from the eye.
        m3dV normal;
        m3dTriNormal(f.corners[0], f.corners[1], f.corners[2], normal);
        // A normal of (0, 0, -1) at corner (0, 0, 5) gives 5, facing away; (0, 0, 1) gives -5,
        // facing the eye. An edge-on face gives 0 and so counts as facing away.
        if (-m3dV::Dot(normal, f.corners[0]) > vidPROJ_BACK_FACE_EPSILON) {
            if ((projector.flags & cgmPROJ_CULL_BACK) && !(object->flags & vidOBJ_PROJECT_BACK_FACES))
                continue;
            projector.flags |= cgmPROJ_BACK_FACING;
        } else {
            projector.flags &= ~cgmPROJ_BACK_FACING;
        }

        // 3. Clipping and rejection.
        m3dVERTEX_LIST polygon;
        polygon.count = 3;
        for (int c = 0; c < 3; ++c)
            polygon.points[c] = f.corners[c];
        bool clipped = false;
        const bool clipVolume = (projector.flags & cgmPROJ_CLIP_VOLUME) != 0;
        if (inside == -1) {
            if (clipVolume && !ProjClipToVolume(projector, polygon, clipped))
                continue;
        } else {
            m3dVERTEX_LIST tested;
            const int test = cgmTriangleTest(polygon, projector, tested);
            if (test == 1)
                continue;
            // Only -1 means the triangle came through uncut. The polygon is taken from tested even
            // then, so tested must hold the three corners in their original order, because
            // unclipped emission pairs point k with corner k.
            clipped = test != -1;
            polygon = tested;
            if (clipVolume && !ProjClipToVolume(projector, polygon, clipped))
                continue;
            if (cgmProjectBounds(polygon, projector))
                continue;
        }
        if (clipped || ProjReachesNear(polygon, nearDistance)) {
            m3dVERTEX_LIST nearClipped;
            if (!cgmClipNear(polygon, nearDistance, nearClipped))
                continue;
            polygon = nearClipped;
            // Near clipping can change the number and order of points. Without this mark a fourth
            // point would read past the three corner colours.
            clipped = true;
        }
        bool behindEye = false;
        // The negated comparison also catches a NaN depth.
        for (int k = 0; k < polygon.count; ++k)
            behindEye = behindEye || !(polygon.points[k].z > 0.0f);
        if (behindEye)
            continue;   // a near distance within the clip tolerance of 0 leaves nothing to divide by

        // Emission.
        if (!positionsOnly) {
            // Attributes are fetched only now, so rejected faces never pay for them. The texture
            // coordinates start at 0 in case the stream read leaves them unwritten.
            for (int c = 0; c < 3; ++c) {
                f.colours[c] = hasColours ? object->GetIntSetValue(0, index[c]) : constantColour;
                f.uvs[c] = {0.0f, 0.0f};
                object->GetStreamElem(0, index[c], f.uvs[c]);
            }
        }
        const m3dTRI triangle = {{f.corners[0], f.corners[1], f.corners[2]}};
        vidPROJ_VERTEX vertices[m3dVERTEX_LIST::kCapacity];
        for (int k = 0; k < polygon.count; ++k) {
            vidPROJ_VERTEX& v = vertices[k];
            v = ProjMakeVertex(projector, polygon.points[k]);
            if (positionsOnly)
                continue;
            if (!clipped) {
                v.colour = f.colours[k];
                v.u = f.uvs[k].u;
                v.v = f.uvs[k].v;
                continue;
            }
            float s = 0.0f, t = 0.0f;
            // The weights come from the point in projector space, before the divide, so the
            // interpolation follows the surface itself rather than its screen image. Halfway along
            // the edge from corner 0 to corner 1, s = 0.5 and t = 0, so u values of 0 and 1 give
            // 0.5.
            triangle.Barycentric(polygon.points[k], s, t);
            v.colour = vidProjInterpolateColour(f.colours, s, t);
            v.u = float(double(s) * (f.uvs[1].u - f.uvs[0].u) + double(t) * (f.uvs[2].u - f.uvs[0].u) + f.uvs[0].u);
            v.v = float(double(s) * (f.uvs[1].v - f.uvs[0].v) + double(t) * (f.uvs[2].v - f.uvs[0].v) + f.uvs[0].v);
        }
        // Both arrays are locals of this iteration; a sink that needs them later has to copy them.
        ReceivePolygon(polygon.count, vertices, polygon.points);
        // Reached only after an emission, so an object whose faces were all rejected keeps its old
        // stamp.
        object->frameStamp = GetFrameCounter();
    }
}
