// The winged-edge view of a tangent-space builder's welded triangles.
#include "engine/colgeom/cgm_tang_space.h"
#include "engine/colgeom/cgm_wed.h"

int32_t cgmWED_TS::Attach(const cgmTANG_SPACE* source)
{
    m_source = source;
    return Build();
}

void cgmWED_TS::Detach()
{
    m_source = nullptr;
    Clear();
}

int32_t cgmWED_TS::FaceCount() const { return m_source ? m_source->TriangleCount() : 0; }

int32_t cgmWED_TS::VertexCount() const { return m_source ? m_source->GetWeldedCount() : 0; }

int32_t cgmWED_TS::FaceVertexCount(int32_t /*face*/) const { return 3; }

// -1 (which Build refuses) for a corner naming no welded vertex.
int32_t cgmWED_TS::FaceVertex(int32_t face, int32_t corner) const
{
    const int32_t v = m_source->CornerVertex(face, corner);
    const std::vector<int32_t>& map = m_source->GetWeldMap();
    return v >= 0 && size_t(v) < map.size() ? map[size_t(v)] : -1;
}
