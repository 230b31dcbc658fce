// The winged-edge records live in three flat arrays linked by pointers;
// the edge lists are slices of two pools sized once in Build from the
// corner count, so a vertex never holds more than 2 edges per corner at it.
// When Reserve moves an array, every pointer into it is rewritten from its
// index, computed while the old array is still alive.
#include "engine/colgeom/cgm_wed.h"

#include <algorithm>

int32_t cgmQUERY::CrossFaceEdge(cgmWED_FACE*, cgmWED_EDGE*) { return 1; }
int32_t cgmQUERY::CrossVertexEdge(cgmWED_VERTEX*, cgmWED_EDGE*) { return 1; }
int32_t cgmQUERY::RelaxFaceEdge(cgmWED_FACE*, cgmWED_EDGE*) { return 1; }
int32_t cgmQUERY::VisitVertex(cgmWED_EDGE*, cgmWED_VERTEX*) { return 1; }
int32_t cgmQUERY::VisitFace(cgmWED_EDGE*, cgmWED_FACE*) { return 1; }

// This default equals the distance of an unreached record. From a seed at 0 the sum is 0 +
// 2000000, which is not below the 2000000 already stored, so the neighbour stays unreached.
float cgmWED_SYS::EdgeCost(const cgmWED_EDGE*) const { return cgmWED_UNREACHED; }

namespace {

// The new capacity of one array for a need: shrink when far above it, grow
// with slack when below.
size_t WedCapacity(int32_t need, size_t capacity)
{
    // The slack d is 1% of the need but at least 100: a need of 50 gives 100, a need of 20000
    // gives 200.
    const int64_t x = std::max(need, 0), d = std::max<int64_t>(x / 100, 100), c = int64_t(capacity);
    // Shrinks only when more than the full slack lies idle, and then keeps half of it: need 1500
    // in a capacity of 3100 becomes 1550. The same need again finds 1600 not below 1550 and
    // changes nothing, so repeated calls do not keep moving the array.
    if (x + d < c)
        return size_t(x + d / 2);
    // Need 3000 from capacity 0 becomes 3100, which leaves room for 100 single additions before
    // the next move.
    if (x > c)
        return size_t(x + d);
    return capacity;
}

// Moves a record array to a new capacity; fix(old base, new base) rewrites
// the pointers into it while the old array is still alive.
template <class RECORD, class FIX>
void WedMove(std::vector<RECORD>& records, size_t capacity, int32_t used, FIX fix)
{
    if (capacity == records.size())
        return;
    std::vector<RECORD> moved(capacity);
    for (int32_t i = 0; i < used; ++i)
        moved[size_t(i)] = std::move(records[size_t(i)]);
    // The moved records still hold pointers into the old array, and until the swap the member
    // vector still names that array. So fix has to reach the moved records through the new base.
    fix(records.data(), moved.data());
    records.swap(moved);
}

template <class RECORD>
RECORD* WedRebase(RECORD* p, const RECORD* oldBase, RECORD* newBase)
{
    // A pointer 5 records past oldBase becomes newBase + 5. Null stays null, as in unused pool
    // entries and at open borders.
    return p ? newBase + (p - oldBase) : nullptr;
}

}   // namespace

int32_t cgmWED_SYS::Reserve(int32_t vertexNeed, int32_t edgeNeed, int32_t faceNeed)
{
    // Never below what the arrays hold.
    vertexNeed = std::max(vertexNeed, m_vertexCount);
    edgeNeed = std::max(edgeNeed, m_edgeCount);
    faceNeed = std::max(faceNeed, m_faceCount);
    // The slices held by vertices and faces point into the pools, which Reserve does not resize,
    // so only the pool entries need rewriting here.
    WedMove(m_edges, WedCapacity(edgeNeed, m_edges.size()), m_edgeCount,
            [this](const cgmWED_EDGE* oldBase, cgmWED_EDGE* newBase) {
                for (cgmWED_EDGE*& e : m_faceEdgePool)
                    e = WedRebase(e, oldBase, newBase);
                for (cgmWED_EDGE*& e : m_vertexEdgePool)
                    e = WedRebase(e, oldBase, newBase);
            });
    WedMove(m_vertices, WedCapacity(vertexNeed, m_vertices.size()), m_vertexCount,
            [this](const cgmWED_VERTEX* oldBase, cgmWED_VERTEX* newBase) {
                // The edges were moved above, so m_edges is already the new array, while
                // m_vertices still is the old one.
                for (int32_t i = 0; i < m_edgeCount; ++i) {
                    m_edges[size_t(i)].from = WedRebase(m_edges[size_t(i)].from, oldBase, newBase);
                    m_edges[size_t(i)].to = WedRebase(m_edges[size_t(i)].to, oldBase, newBase);
                }
                for (int32_t i = 0; i < m_vertexCount; ++i)
                    newBase[i].predecessor = WedRebase(newBase[i].predecessor, oldBase, newBase);
            });
    WedMove(m_faces, WedCapacity(faceNeed, m_faces.size()), m_faceCount,
            [this](const cgmWED_FACE* oldBase, cgmWED_FACE* newBase) {
                for (int32_t i = 0; i < m_edgeCount; ++i) {
                    cgmWED_EDGE& e = m_edges[size_t(i)];
                    e.firstFace = WedRebase(e.firstFace, oldBase, newBase);
                    e.secondFace = WedRebase(e.secondFace, oldBase, newBase);
                    for (cgmWED_FACE*& f : e.extraFaces)
                        f = WedRebase(f, oldBase, newBase);
                }
                for (int32_t i = 0; i < m_faceCount; ++i)
                    newBase[i].predecessor = WedRebase(newBase[i].predecessor, oldBase, newBase);
            });
    // The work lists are not rewritten. Each pass fills them before reading them, so their
    // pointers mean nothing between passes.
    return 1;
}

int32_t cgmWED_SYS::Build()
{
    Clear();
    const int32_t faceCount = FaceCount(), vertexCount = VertexCount();
    if (faceCount < 0 || vertexCount < 0)
        return 0;
    int64_t corners = 0;
    // Checks every corner before any record exists, so the loops below can index without tests.
    // Counts and corners are asked for again there, so the subclass must give the same answers
    // throughout Build.
    for (int32_t f = 0; f < faceCount; ++f) {
        const int32_t n = FaceVertexCount(f);
        if (n < 1)
            return 0;
        corners += n;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t v = FaceVertex(f, k);
            if (v < 0 || v >= vertexCount)
                return 0;
        }
    }
    if (2 * corners > INT32_MAX)
        return 0;
    // A face adds at most one new edge per corner, so the corner count is the ceiling for edges.
    // With that reserved, no array moves while AddFaceEdge stores record addresses.
    Reserve(vertexCount, int32_t(corners), faceCount);
    // Set only after Reserve, which moves as many records as these counts say out of the old
    // arrays, here still empty.
    m_vertexCount = vertexCount;
    m_faceCount = faceCount;
    for (int32_t v = 0; v < vertexCount; ++v)
        m_vertices[size_t(v)] = cgmWED_VERTEX{};
    for (int32_t f = 0; f < faceCount; ++f)
        m_faces[size_t(f)] = cgmWED_FACE{};

    // Two edge-list entries per corner at each vertex.
    for (int32_t f = 0; f < faceCount; ++f)
        for (int32_t k = 0; k < FaceVertexCount(f); ++k)
            m_vertices[size_t(FaceVertex(f, k))].edgeRoom += 2;
    // The pool has its final size before slices are cut from it; a later resize could leave every
    // vertex.edges pointing at freed storage.
    m_vertexEdgePool.assign(size_t(2 * corners), nullptr);
    size_t next = 0;
    for (int32_t v = 0; v < vertexCount; ++v) {
        cgmWED_VERTEX& vertex = m_vertices[size_t(v)];
        vertex.index = v;
        // Slices follow one another: rooms of 2, 4 and 2 start at entries 0, 2 and 6.
        vertex.edges = m_vertexEdgePool.data() + next;
        vertex.distance = cgmWED_UNREACHED;
        next += size_t(vertex.edgeRoom);
    }
    m_faceEdgePool.assign(size_t(corners), nullptr);

    next = 0;
    for (int32_t f = 0; f < faceCount; ++f) {
        cgmWED_FACE& face = m_faces[size_t(f)];
        const int32_t c = FaceVertexCount(f);
        face.index = f;
        face.edges = m_faceEdgePool.data() + next;
        next += size_t(c);
        cgmWED_VERTEX* first = &m_vertices[size_t(FaceVertex(f, 0))];
        // Corners 0, 1, 2 give the edges 2-0, 0-1, 1-2. A face with one corner gets a loop edge.
        // With two corners the second call finds the edge of the first, so the face stands on both
        // its sides.
        bool ok = AddFaceEdge(&face, &m_vertices[size_t(FaceVertex(f, c - 1))], first);
        for (int32_t l = 1; ok && l < c; ++l)
            ok = AddFaceEdge(&face, &m_vertices[size_t(FaceVertex(f, l - 1))], &m_vertices[size_t(FaceVertex(f, l))]);
        if (!ok) {
            Clear();
            return 0;
        }
    }
    // Gives back the room kept for unshared edges: 1000 triangles forming a closed mesh have 3000
    // corners but 1500 edges, so a capacity of 3100 drops to 1550.
    Reserve(m_vertexCount, m_edgeCount, m_faceCount);
    // One entry per record is enough, because the marks keep a pass from listing a record twice.
    m_vertexWork.assign(size_t(m_vertexCount), nullptr);
    m_faceWork.assign(size_t(m_faceCount), nullptr);
    return 1;
}

void cgmWED_SYS::Clear()
{
    m_vertices.clear();
    m_vertices.shrink_to_fit();
    m_edges.clear();
    m_edges.shrink_to_fit();
    m_faces.clear();
    m_faces.shrink_to_fit();
    m_faceEdgePool.clear();
    m_faceEdgePool.shrink_to_fit();
    m_vertexEdgePool.clear();
    m_vertexEdgePool.shrink_to_fit();
    m_vertexWork.clear();
    m_vertexWork.shrink_to_fit();
    m_faceWork.clear();
    m_faceWork.shrink_to_fit();
    // Reserve never sizes below these counts and moves that many records, so they must drop to
    // zero together with the arrays.
    m_vertexCount = m_edgeCount = m_faceCount = 0;
}

cgmWED_EDGE* cgmWED_SYS::NewEdge(cgmWED_VERTEX* from, cgmWED_VERTEX* to)
{
    // A loop edge takes two entries of its one vertex.
    const int32_t needFrom = from == to ? 2 : 1;
    // Room is tested at both ends before anything changes, so a refusal leaves the mesh as it was.
    // The edge array is not grown here; callers reserve first.
    if (from->edgeCount + needFrom > from->edgeRoom || (from != to && to->edgeCount + 1 > to->edgeRoom) ||
        size_t(m_edgeCount) >= m_edges.size())
        return nullptr;
    cgmWED_EDGE& edge = m_edges[size_t(m_edgeCount)];
    edge = cgmWED_EDGE{};
    edge.index = m_edgeCount++;
    edge.from = from;
    edge.to = to;
    from->edges[from->edgeCount++] = &edge;
    to->edges[to->edgeCount++] = &edge;
    return &edge;
}

bool cgmWED_SYS::AddFaceEdge(cgmWED_FACE* face, cgmWED_VERTEX* from, cgmWED_VERTEX* to)
{
    // The search ignores direction. After face 0,1,2, the step 2-1 of a face 2,1,3 finds the edge
    // stored as 1-2.
    const int32_t at = FindEdgeTo(from, to->index);
    cgmWED_EDGE* edge;
    if (at < 0) {
        edge = NewEdge(from, to);
        if (!edge)
            return false;
        edge->firstFace = face;
    } else {
        edge = from->edges[at];
        if (!edge->secondFace) {
            edge->secondFace = face;
            // In that example from is 2 and the edge starts at 1, so the faces wind consistently
            // and the flag stays clear. A second face 1,2,3 would start at 1 as well and set it.
            if (edge->from == from)
                edge->flags |= cgmWED_WINDING;
        } else {
            edge->flags |= cgmWED_MANY_FACES;
            edge->extraFaces.push_back(face);
        }
    }
    face->edges[face->edgeCount++] = edge;
    return true;
}

int32_t cgmWED_SYS::AddEdge(int32_t a, int32_t b)
{
    if (a < 0 || b < 0 || a >= m_vertexCount || b >= m_vertexCount)
        return 0;
    // Any of the three arrays may move here, so record pointers obtained before the call must be
    // fetched again.
    Reserve(m_vertexCount, m_edgeCount + 1, m_faceCount);
    // A vertex without corners has no room, and a lone triangle's vertices have both entries
    // taken. Inside a closed fan of 6 triangles, 6 edges use 12 entries' room, so 6 more fit.
    // Existing edges are not looked up, so a repeated pair adds a parallel edge.
    return NewEdge(&m_vertices[size_t(a)], &m_vertices[size_t(b)]) ? 1 : 0;
}

void cgmWED_SYS::NewPass()
{
    // The counter starts at INT32_MIN, so the first call comes here. New records carry mark 0 and
    // passes count from 1, so a record added between passes starts out unmarked.
    if (m_passCounter < 0 || m_passCounter == INT32_MAX) {
        for (int32_t i = 0; i < m_vertexCount; ++i)
            m_vertices[size_t(i)].passMark = m_vertices[size_t(i)].visitMark = 0;
        for (int32_t i = 0; i < m_faceCount; ++i)
            m_faces[size_t(i)].passMark = m_faces[size_t(i)].visitMark = 0;
        for (int32_t i = 0; i < m_edgeCount; ++i)
            m_edges[size_t(i)].visitMark = 0;
        m_passCounter = 1;
    } else {
        ++m_passCounter;
    }
    m_pass = m_passCounter;
}

void cgmWED_SYS::MarkBorders(int32_t mode)
{
    for (int32_t i = 0; i < m_edgeCount; ++i)
        m_edges[size_t(i)].flags &= ~cgmWED_BORDER;
    for (int32_t i = 0; i < m_faceCount; ++i)
        m_faces[size_t(i)].flags &= ~cgmWED_BORDER;
    for (int32_t i = 0; i < m_vertexCount; ++i)
        m_vertices[size_t(i)].flags &= ~cgmWED_BORDER;
    auto selected = [](const cgmWED_FACE* f) { return f && (f->flags & cgmWED_SELECTED); };
    for (int32_t i = 0; i < m_edgeCount; ++i) {
        cgmWED_EDGE& e = m_edges[size_t(i)];
        // Mode 0 leaves out AddEdge's edges, which have no first face. In the other modes a
        // missing face counts as not selected, so the open side of a selected face is a border
        // too. Extra faces take no part.
        const bool border = mode == 0 ? e.firstFace && !e.secondFace : selected(e.firstFace) != selected(e.secondFace);
        if (!border)
            continue;
        e.flags |= cgmWED_BORDER;
        e.from->flags |= cgmWED_BORDER;
        e.to->flags |= cgmWED_BORDER;
    }
    // Needs the finished edge marks, so it cannot be merged into the loop above.
    for (int32_t i = 0; i < m_faceCount; ++i) {
        cgmWED_FACE& f = m_faces[size_t(i)];
        for (int32_t k = 0; k < f.edgeCount; ++k)
            if (f.edges[k]->flags & cgmWED_BORDER)
                f.flags |= cgmWED_BORDER;
    }
}

int32_t cgmWED_SYS::Validate() const
{
    for (int32_t i = 0; i < m_edgeCount; ++i) {
        const cgmWED_EDGE* e = &m_edges[size_t(i)];
        for (const cgmWED_VERTEX* v : {e->from, e->to})
            if (std::find(v->edges, v->edges + v->edgeCount, e) == v->edges + v->edgeCount)
                return 0;
    }
    return 1;
}

cgmWED_VERTEX* cgmWED_SYS::OtherEnd(const cgmWED_VERTEX* vertex, const cgmWED_EDGE* edge)
{
    return edge->from == vertex ? edge->to : edge->from;
}

int32_t cgmWED_SYS::FindEdgeTo(const cgmWED_VERTEX* vertex, int32_t other)
{
    // A loop edge leads back to its own vertex, so searching for the vertex's own number finds
    // only loops. Among parallel edges the first listed wins.
    for (int32_t k = 0; k < vertex->edgeCount; ++k)
        if (OtherEnd(vertex, vertex->edges[k])->index == other)
            return k;
    return -1;
}

cgmWED_EDGE* cgmWED_SYS::EdgeTo(const cgmWED_VERTEX* a, const cgmWED_VERTEX* b)
{
    const int32_t k = FindEdgeTo(a, b->index);
    return k < 0 ? nullptr : a->edges[k];
}

int32_t cgmWED_SYS::CollectFaces(const cgmWED_VERTEX* vertex, cgmWED_FACE** out, int32_t capacity)
{
    int32_t n = 0;
    auto add = [&](cgmWED_FACE* f) {
        // A face normally turns up through both of its edges at the vertex, hence the search
        // before adding. An answer equal to capacity may mean that faces were left out.
        if (f && n < capacity && std::find(out, out + n, f) == out + n)
            out[n++] = f;
    };
    for (int32_t k = 0; k < vertex->edgeCount && n < capacity; ++k) {
        const cgmWED_EDGE* e = vertex->edges[k];
        add(e->firstFace);
        add(e->secondFace);
        for (cgmWED_FACE* f : e->extraFaces)
            add(f);
    }
    return n;
}

cgmWED_FACE* cgmWED_SYS::Neighbour(const cgmWED_FACE* face, const cgmWED_EDGE* edge)
{
    if (face == edge->secondFace)
        return edge->firstFace;
    // A face beyond the second has no single opposite side. It gets itself back, which the passes
    // find already visited, so they do not cross from there. A face not on the edge at all falls
    // through to secondFace.
    for (cgmWED_FACE* f : edge->extraFaces)
        if (f == face)
            return f;
    return edge->secondFace;
}

cgmWED_EDGE* cgmWED_SYS::FindEdge(const cgmWED_FACE* face, int32_t a, int32_t b)
{
    for (int32_t k = 0; k < face->edgeCount; ++k) {
        cgmWED_EDGE* e = face->edges[k];
        if ((e->from->index == a && e->to->index == b) || (e->from->index == b && e->to->index == a))
            return e;
    }
    return nullptr;
}

void cgmWED_SYS::FindCorners(const cgmWED_FACE* face, const cgmWED_EDGE* edge, int32_t& cornerFrom,
                             int32_t& cornerTo) const
{
    cornerFrom = cornerTo = -1;
    const int32_t n = FaceVertexCount(face->index);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t v = FaceVertex(face->index, k);
        // The tests for < 0 keep the first corner when the face names a vertex more than once.
        if (v == edge->from->index && cornerFrom < 0)
            cornerFrom = k;
        if (v == edge->to->index && cornerTo < 0)
            cornerTo = k;
    }
}

int32_t cgmWED_SYS::GrowFaces(int32_t count, const int32_t* seeds, cgmQUERY& query)
{
    NewPass();
    size_t listed = 0;
    for (int32_t s = 0; s < count && seeds; ++s) {
        if (seeds[s] < 0 || seeds[s] >= m_faceCount)
            continue;
        cgmWED_FACE* f = &m_faces[size_t(seeds[s])];
        if (f->visitMark == m_pass)
            continue;
        // Marked when listed, not when processed, so a face reachable from several sides takes one
        // entry of m_faceWork.
        f->visitMark = m_pass;
        f->predecessor = nullptr;
        f->distance = 0.0f;
        m_faceWork[listed++] = f;
        if (!query.VisitFace(nullptr, f))
            return 0;
    }
    // The list serves as a queue that grows while it is read. Faces leave it in order of depth, so
    // the first face to reach n gives it the smallest one: seeds 0, their neighbours 1, the next
    // ring 2.
    for (size_t at = 0; at < listed; ++at) {
        cgmWED_FACE* face = m_faceWork[at];
        for (int32_t k = 0; k < face->edgeCount; ++k) {
            cgmWED_EDGE* edge = face->edges[k];
            cgmWED_FACE* n = Neighbour(face, edge);
            if (!n)
                continue;
            if (edge->visitMark != m_pass) {
                edge->visitMark = m_pass;
                if (!query.CrossFaceEdge(face, edge))
                    continue;
            }
            if (n->visitMark == m_pass)
                continue;
            n->visitMark = m_pass;
            n->predecessor = face;
            n->distance = face->distance + 1.0f;
            m_faceWork[listed++] = n;
            // Stopping here returns 0, but the marks, depths and predecessors written so far stay
            // in the records.
            if (!query.VisitFace(edge, n))
                return 0;
        }
    }
    return int32_t(listed);
}

namespace {

// The shortest-distance pass over one kind of record (vertices or faces).
// next(record, edge) gives the record across the edge or null; relax and
// visit are the query's callbacks for the kind.
template <class RECORD, class NEXT, class RELAX, class VISIT>
int32_t WedDistances(std::vector<RECORD>& records, int32_t recordCount, std::vector<RECORD*>& work, int32_t pass,
                     int32_t subsetCount, const int32_t* subset, int32_t seedCount, const int32_t* seeds,
                     const float* seedDistances, NEXT next, RELAX relax, VISIT visit, const cgmWED_SYS& mesh)
{
    size_t members = 0;
    if (subsetCount > 0 && subset) {
        for (int32_t i = 0; i < subsetCount; ++i) {
            // A bad number ends the whole pass, unlike in GrowFaces, which skips it.
            if (subset[i] < 0 || subset[i] >= recordCount)
                return 0;
            RECORD* r = &records[size_t(subset[i])];
            if (r->passMark == pass)
                continue;   // listed twice
            r->passMark = pass;
            work[members++] = r;
        }
    } else {
        for (int32_t i = 0; i < recordCount; ++i) {
            records[size_t(i)].passMark = pass;
            work[members++] = &records[size_t(i)];
        }
    }
    // Only members are reset, and their predecessors are not, so a predecessor has meaning only
    // where this pass brought the distance below cgmWED_UNREACHED.
    for (size_t i = 0; i < members; ++i)
        work[i]->distance = cgmWED_UNREACHED;
    for (int32_t s = 0; s < seedCount && seeds; ++s) {
        if (seeds[s] < 0 || seeds[s] >= recordCount)
            return 0;
        RECORD* r = &records[size_t(seeds[s])];
        r->predecessor = nullptr;
        // A seed listed twice keeps its last distance. A seed outside the subset is visited, but
        // it is not in work, so nothing spreads from it.
        r->distance = seedDistances ? seedDistances[s] : 0.0f;
        if (!visit(nullptr, r))
            return 0;
    }
    for (;;) {
        RECORD* best = nullptr;
        // Dijkstra's method with a linear scan in place of a heap: each round looks at all
        // members, so time grows with the square of their number. Ties go to the earlier entry.
        for (size_t i = 0; i < members; ++i)
            if (work[i]->visitMark != pass && (!best || work[i]->distance < best->distance))
                best = work[i];
        // Unreached members hold 2000000, so the pass ends once only they remain. A member farther
        // than 1800000 is left unsettled too.
        if (!best || best->distance > 1800000.0f)
            break;
        // From here on the distance is final, which holds only if no edge cost is negative.
        best->visitMark = pass;
        // Seeds are visited a second time here. The edge is null for every settled record; the way
        // it was reached is in predecessor.
        if (!visit(nullptr, best))
            return 0;
        for (int32_t k = 0; k < best->edgeCount; ++k) {
            cgmWED_EDGE* edge = best->edges[k];
            RECORD* n = next(best, edge);
            if (!n || n->passMark != pass || n->visitMark == pass || !relax(best, edge))
                continue;
            // With costs a-b 5, a-c 2 and c-b 1 from seed a, b first gets 5. Then c settles at 2
            // and lowers b to 3, with c as its predecessor.
            const float d = best->distance + mesh.EdgeCost(edge);
            if (d < n->distance) {
                n->distance = d;
                n->predecessor = best;
            }
        }
    }
    return int32_t(members);
}

}   // namespace

int32_t cgmWED_SYS::VertexDistances(int32_t subsetCount, const int32_t* subset, int32_t seedCount, const int32_t* seeds,
                                    const float* seedDistances, cgmQUERY& query)
{
    NewPass();
    return WedDistances(
        m_vertices, m_vertexCount, m_vertexWork, m_pass, subsetCount, subset, seedCount, seeds, seedDistances,
        [](cgmWED_VERTEX* v, cgmWED_EDGE* e) { return OtherEnd(v, e); },
        [&query](cgmWED_VERTEX* v, cgmWED_EDGE* e) { return query.CrossVertexEdge(v, e) != 0; },
        [&query](cgmWED_EDGE* e, cgmWED_VERTEX* v) { return query.VisitVertex(e, v) != 0; }, *this);
}

int32_t cgmWED_SYS::FaceDistances(int32_t subsetCount, const int32_t* subset, int32_t seedCount, const int32_t* seeds,
                                  const float* seedDistances, cgmQUERY& query)
{
    NewPass();
    return WedDistances(
        m_faces, m_faceCount, m_faceWork, m_pass, subsetCount, subset, seedCount, seeds, seedDistances,
        [](cgmWED_FACE* f, cgmWED_EDGE* e) { return Neighbour(f, e); },
        [&query](cgmWED_FACE* f, cgmWED_EDGE* e) { return query.RelaxFaceEdge(f, e) != 0; },
        [&query](cgmWED_EDGE* e, cgmWED_FACE* f) { return query.VisitFace(e, f) != 0; }, *this);
}

int32_t cgmWED_SYS::FloodVertices(cgmWED_VERTEX* vertex, int32_t component, cgmQUERY& query)
{
    // The working list is the stack: a vertex is pushed once, when first
    // visited in this pass.
    size_t top = 0;
    int32_t joined = 1;
    // The pass number must be current, so NewPass has to come before a direct call. The starting
    // vertex is not offered to VisitVertex here; VertexComponents does that itself.
    vertex->visitMark = m_pass;
    vertex->component = component;
    m_vertexWork[top++] = vertex;
    while (top > 0) {
        cgmWED_VERTEX* v = m_vertexWork[--top];
        for (int32_t k = 0; k < v->edgeCount; ++k) {
            cgmWED_EDGE* edge = v->edges[k];
            cgmWED_VERTEX* n = OtherEnd(v, edge);
            if (n->visitMark == m_pass || !query.CrossVertexEdge(v, edge))
                continue;
            // Marked before the query answers, so a refused vertex is not offered again in this
            // pass. It keeps its former component number. A refused edge, in contrast, leaves n
            // open to other edges.
            n->visitMark = m_pass;
            if (!query.VisitVertex(edge, n))
                continue;
            n->component = component;
            ++joined;
            m_vertexWork[top++] = n;
        }
    }
    return joined;
}

int32_t cgmWED_SYS::FloodFaces(cgmWED_FACE* face, int32_t component, cgmQUERY& query)
{
    size_t top = 0;
    int32_t joined = 1;
    face->visitMark = m_pass;
    face->component = component;
    m_faceWork[top++] = face;
    while (top > 0) {
        cgmWED_FACE* f = m_faceWork[--top];
        for (int32_t k = 0; k < f->edgeCount; ++k) {
            cgmWED_EDGE* edge = f->edges[k];
            cgmWED_FACE* n = Neighbour(f, edge);
            // VisitFace is not asked in a flood, so only the edge rule can hold it back.
            if (!n || n->visitMark == m_pass || !query.CrossFaceEdge(nullptr, edge))
                continue;
            n->visitMark = m_pass;
            n->component = component;
            ++joined;
            m_faceWork[top++] = n;
        }
    }
    return joined;
}

int32_t cgmWED_SYS::VertexComponents(cgmQUERY& query)
{
    NewPass();
    int32_t components = 0;
    for (int32_t i = 0; i < m_vertexCount; ++i) {
        cgmWED_VERTEX* v = &m_vertices[size_t(i)];
        if (v->visitMark == m_pass)
            continue;
        v->visitMark = m_pass;
        // A refused vertex uses up no number, so the components count 0, 1, 2 without gaps.
        if (query.VisitVertex(nullptr, v))
            FloodVertices(v, components++, query);
    }
    return components;
}

int32_t cgmWED_SYS::FaceComponents(cgmQUERY& query)
{
    NewPass();
    int32_t components = 0;
    for (int32_t i = 0; i < m_faceCount; ++i) {
        cgmWED_FACE* f = &m_faces[size_t(i)];
        if (f->visitMark == m_pass)
            continue;
        f->visitMark = m_pass;
        FloodFaces(f, components++, query);
    }
    return components;
}

int32_t cgmWED_SYS::BorderStep(const cgmWED_VERTEX*, const cgmWED_EDGE* edge)
{
    // Tested first, because the ends of a border edge lie on the border and would be refused
    // below. Also refused there is an unmarked edge that cuts across between two border vertices.
    // The marks come from MarkBorders, which must have run.
    if (edge->flags & cgmWED_BORDER)
        return 1;
    return (edge->from->flags & cgmWED_BORDER) || (edge->to->flags & cgmWED_BORDER) ? 0 : 1;
}
