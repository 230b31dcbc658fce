// Winged-edge mesh: explicit adjacency of a polygon mesh that a subclass
// describes through four counting and indexing operations. One record per
// vertex, per undirected edge and per face; each edge knows its two ends and
// the faces on its sides, each vertex and face its edges. On top of it:
// border marks and traversals (breadth-first face growth, shortest
// distances over vertices or faces, connected components) steered by a
// cgmQUERY callback object.
//
// The tangent-space builder is the user: cgmWED_TS describes its welded
// triangles, and the builder walks the fans around each welded position.
//
// Marks are pass numbers: a record is marked in the current pass when its
// mark equals the pass number, so no pass clears the records first. A
// mesh belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct cgmWED_EDGE;
struct cgmWED_FACE;

// Flags of the records.
constexpr uint32_t cgmWED_SELECTED = 0x08;     // face: chosen by the caller, read by MarkBorders in selection mode
constexpr uint32_t cgmWED_BORDER = 0x10;       // edge: a marked border; vertex and face: lies on one
constexpr uint32_t cgmWED_WINDING = 0x20;      // edge: its second face runs along it in the first's direction
constexpr uint32_t cgmWED_MANY_FACES = 0x40;   // edge: more than two faces share it

// A distance of a distance pass that no path reached.
constexpr float cgmWED_UNREACHED = 2000000.0f;

struct cgmWED_VERTEX {
    int32_t index;
    int32_t edgeCount;
    cgmWED_EDGE** edges;   // a slice of the mesh's vertex edge pool
    int32_t edgeRoom;      // entries of the slice: 2 per face corner at the vertex
    uint32_t flags;
    int32_t passMark;    // in the working set of the current distance pass
    int32_t visitMark;   // visited or settled in the current pass
    float distance;
    cgmWED_VERTEX* predecessor;   // null at a seed
    int32_t component;
};

struct cgmWED_EDGE {
    uint32_t flags;
    int32_t visitMark;   // asked about in the current face-growth pass
    int32_t index;
    cgmWED_VERTEX* from;   // the ends, in the direction of the first face
    cgmWED_VERTEX* to;
    cgmWED_FACE* firstFace;                 // the face that made the edge; null for AddEdge's
    cgmWED_FACE* secondFace;                // null on an open border
    std::vector<cgmWED_FACE*> extraFaces;   // faces beyond the second
};

struct cgmWED_FACE {
    uint32_t flags;
    int32_t passMark;
    int32_t visitMark;
    int32_t index;
    int32_t edgeCount;
    cgmWED_EDGE** edges;   // a slice of the face edge pool: the closing edge first, then corner order
    float distance;        // growth depth or distance
    cgmWED_FACE* predecessor;
    int32_t component;
};

// The callbacks of the traversals; each answers non-zero to accept. The
// base accepts everything.
class cgmQUERY {
public:
    virtual ~cgmQUERY() = default;
    // May a face-growth or face-flood pass cross the edge (face null in a flood).
    virtual int32_t CrossFaceEdge(cgmWED_FACE* face, cgmWED_EDGE* edge);
    // May a vertex pass leave the vertex along the edge.
    virtual int32_t CrossVertexEdge(cgmWED_VERTEX* vertex, cgmWED_EDGE* edge);
    // May a face distance pass cross the edge.
    virtual int32_t RelaxFaceEdge(cgmWED_FACE* face, cgmWED_EDGE* edge);
    // A vertex is reached (edge null for seeds); zero stops the pass, or a
    // flood at that vertex.
    virtual int32_t VisitVertex(cgmWED_EDGE* edge, cgmWED_VERTEX* vertex);
    // A face is reached (edge null for seeds); zero stops the pass.
    virtual int32_t VisitFace(cgmWED_EDGE* edge, cgmWED_FACE* face);
};

class cgmWED_SYS {
public:
    cgmWED_SYS() = default;
    virtual ~cgmWED_SYS() = default;
    cgmWED_SYS(const cgmWED_SYS&) = delete;
    cgmWED_SYS& operator=(const cgmWED_SYS&) = delete;

    // Builds the records from the four operations below. 1 on success; 0,
    // the mesh cleared, when a face has no corner or a corner names a
    // vertex outside 0 .. VertexCount - 1.
    virtual int32_t Build();
    // Frees every record; the pass counter survives.
    virtual void Clear();
    virtual int32_t FaceCount() const = 0;
    virtual int32_t VertexCount() const = 0;
    virtual int32_t FaceVertexCount(int32_t face) const = 0;
    virtual int32_t FaceVertex(int32_t face, int32_t corner) const = 0;
    virtual const char* Name() const { return "unnamed"; }
    // Cost of moving along an edge in a distance pass; by default no edge
    // is passable.
    virtual float EdgeCost(const cgmWED_EDGE* edge) const;

    // Sets the capacities of the three arrays for the given needs (never
    // below the records they hold; with a slack of 1%, at least 100);
    // records that move keep their links. 1.
    int32_t Reserve(int32_t vertexNeed, int32_t edgeNeed, int32_t faceNeed);
    // Appends an edge without faces between two vertices. 0 for a vertex
    // out of range or one whose edge-list slice is full.
    int32_t AddEdge(int32_t a, int32_t b);
    // Starts a pass: the next pass number. After the largest int32 (and on
    // the first pass) every mark is cleared and the numbering starts at 1.
    void NewPass();
    int32_t GetPass() const { return m_pass; }
    // The counter NewPass advances (tests set it near its end).
    void SetPassCounter(int32_t counter) { m_passCounter = counter; }
    // Marks border edges with their vertices and faces: mode 0 the edges
    // with one face, else the edges whose sides differ in selection.
    void MarkBorders(int32_t mode);
    // 1 when every edge is listed by both its ends.
    int32_t Validate() const;

    static cgmWED_VERTEX* OtherEnd(const cgmWED_VERTEX* vertex, const cgmWED_EDGE* edge);
    // Position in the vertex's edge list of the edge to vertex number
    // other, or -1.
    static int32_t FindEdgeTo(const cgmWED_VERTEX* vertex, int32_t other);
    static cgmWED_EDGE* EdgeTo(const cgmWED_VERTEX* a, const cgmWED_VERTEX* b);
    // The distinct faces of the vertex's edges (first, second, extra faces;
    // edges in list order), at most capacity of them; answers how many.
    static int32_t CollectFaces(const cgmWED_VERTEX* vertex, cgmWED_FACE** out, int32_t capacity);
    // The face across the edge: the first face seen from the second, the
    // face itself seen from an extra face, else the second (null across an
    // open border).
    static cgmWED_FACE* Neighbour(const cgmWED_FACE* face, const cgmWED_EDGE* edge);
    // The face's edge joining vertex numbers a and b either way, or null.
    static cgmWED_EDGE* FindEdge(const cgmWED_FACE* face, int32_t a, int32_t b);
    // Corners of the face holding the edge's ends, -1 when absent.
    void FindCorners(const cgmWED_FACE* face, const cgmWED_EDGE* edge, int32_t& cornerFrom, int32_t& cornerTo) const;

    // Breadth-first growth from the seed faces; the number of faces
    // reached, 0 when a callback stopped it. A seed out of range or given
    // twice is passed over.
    int32_t GrowFaces(int32_t count, const int32_t* seeds, cgmQUERY& query);
    // Shortest distances by EdgeCost over the subset (every vertex when
    // empty or null) from the seeds (distances 0 when null); the size of
    // the working set, 0 when a callback stopped it or a number is out of
    // range.
    int32_t VertexDistances(int32_t subsetCount, const int32_t* subset, int32_t seedCount, const int32_t* seeds,
                            const float* seedDistances, cgmQUERY& query);
    int32_t FaceDistances(int32_t subsetCount, const int32_t* subset, int32_t seedCount, const int32_t* seeds,
                          const float* seedDistances, cgmQUERY& query);
    // Numbers the connected components; answers their number.
    int32_t VertexComponents(cgmQUERY& query);
    int32_t FaceComponents(cgmQUERY& query);
    // Fills a component from one record, marked visited in the current
    // pass (an explicit stack, no recursion); answers how many records
    // joined it.
    int32_t FloodVertices(cgmWED_VERTEX* vertex, int32_t component, cgmQUERY& query);
    int32_t FloodFaces(cgmWED_FACE* face, int32_t component, cgmQUERY& query);
    // A CrossVertexEdge rule: refuses an unmarked edge when either of its
    // ends lies on a marked border.
    static int32_t BorderStep(const cgmWED_VERTEX* vertex, const cgmWED_EDGE* edge);

    int32_t GetEdgeCount() const { return m_edgeCount; }
    int32_t GetVertexRecordCount() const { return m_vertexCount; }
    int32_t GetFaceRecordCount() const { return m_faceCount; }
    cgmWED_EDGE* GetEdge(int32_t i) { return &m_edges[size_t(i)]; }
    cgmWED_VERTEX* GetVertex(int32_t i) { return &m_vertices[size_t(i)]; }
    cgmWED_FACE* GetFace(int32_t i) { return &m_faces[size_t(i)]; }
    const cgmWED_EDGE* GetEdge(int32_t i) const { return &m_edges[size_t(i)]; }
    const cgmWED_VERTEX* GetVertex(int32_t i) const { return &m_vertices[size_t(i)]; }
    const cgmWED_FACE* GetFace(int32_t i) const { return &m_faces[size_t(i)]; }

private:
    bool AddFaceEdge(cgmWED_FACE* face, cgmWED_VERTEX* from, cgmWED_VERTEX* to);
    cgmWED_EDGE* NewEdge(cgmWED_VERTEX* from, cgmWED_VERTEX* to);

    int32_t m_vertexCount = 0, m_edgeCount = 0, m_faceCount = 0;
    std::vector<cgmWED_VERTEX> m_vertices;   // sized to the capacity
    std::vector<cgmWED_EDGE> m_edges;
    std::vector<cgmWED_FACE> m_faces;
    std::vector<cgmWED_EDGE*> m_faceEdgePool, m_vertexEdgePool;
    std::vector<cgmWED_VERTEX*> m_vertexWork;
    std::vector<cgmWED_FACE*> m_faceWork;
    int32_t m_passCounter = INT32_MIN;
    int32_t m_pass = 0;
};

class cgmTANG_SPACE;

// The welded triangles of a tangent-space builder as a winged-edge mesh:
// faces are its triangles, vertices its welded positions.
class cgmWED_TS : public cgmWED_SYS {
public:
    void SetSource(const cgmTANG_SPACE* source) { m_source = source; }
    // Stores the source and builds; Build's answer.
    int32_t Attach(const cgmTANG_SPACE* source);
    // Clears the mesh and forgets the source.
    void Detach();

    int32_t FaceCount() const override;
    int32_t VertexCount() const override;
    int32_t FaceVertexCount(int32_t face) const override;
    int32_t FaceVertex(int32_t face, int32_t corner) const override;

private:
    const cgmTANG_SPACE* m_source = nullptr;
};
