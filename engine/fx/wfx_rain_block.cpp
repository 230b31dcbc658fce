// The rain coverage grid's cache: the level's named block "rain", written
// after a build and read, every count and index checked, on the next load.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/fio/fio_file.h"
#include "engine/fx/wfx_rain_grid.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"
#include "engine/render/gsr_named_blob.h"

namespace {

// Writes a built rain grid to a byte stream and reads it back, with curtain heights rounded to 16
// bits. Save puts a version number in front of WriteData's output, and Load tests it before
// ReadData gets the stream. The reader takes the parts in exactly the order WriteData puts them,
// so a change to one side needs the same change in the other and a new wfxRAIN_BLOCK_VERSION.
// Reading fills a temporary grid, so a stream refused halfway leaves the grid in use as it was.
constexpr int32_t kRainHeaderBytes = 4 * 12;
// The least a typed grid takes: name length, header, height count.
constexpr int32_t kRainTypeLeast = 4 + kRainHeaderBytes + 2;
constexpr int32_t kRainMaxName = 1024;
// Two bytes each for face and object, one each for the two offsets; the ready flag is not stored.
constexpr int32_t kRainPointBytes = 6;

void RainWriteI32(fioFILE& file, int32_t value) { file.WriteSwapped(&value, 4, 4); }
void RainWriteU16(fioFILE& file, uint16_t value) { file.WriteSwapped(&value, 2, 2); }
void RainWriteF32(fioFILE& file, float value) { file.WriteSwapped(&value, 4, 4); }
void RainWriteV(fioFILE& file, const m3dV& v) { file.WriteSwapped(&v, 12, 4); }

// Twelve values of 4 bytes, the 48 of kRainHeaderBytes; Header reads them back in this order, max
// before min.
void RainWriteHeader(fioFILE& file, const m3dGRID& h)
{
    RainWriteV(file, h.max);
    RainWriteV(file, h.min);
    RainWriteI32(file, h.nx);
    RainWriteI32(file, h.ny);
    RainWriteI32(file, h.nz);
    RainWriteV(file, h.size);
}

bool RainFinite(const m3dV& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}   // namespace

// Reads the stream into a fresh grid; every count is checked before it
// allocates, every index against what it names.
struct wfxRAIN_GRID_READER {
    fioFILE& file;

    bool I32(int32_t& v) { return file.Read(&v, 4, 4) == 4; }
    bool U16(uint16_t& v) { return file.Read(&v, 2, 2) == 2; }
    bool F32(float& v) { return file.Read(&v, 4, 4) == 4 && std::isfinite(v); }
    bool V(m3dV& v) { return file.Read(&v, 12, 4) == 12 && RainFinite(v); }
    int64_t Left() const { return file.GetBytesLeft(); }

    // A header whose counts are 0, or fit its box and cell size exactly
    // and whose cells (of `cellBytes` each) are all still in the stream.
    bool Header(m3dGRID& h, int32_t cellBytes)
    {
        if (!V(h.max) || !V(h.min) || !I32(h.nx) || !I32(h.ny) || !I32(h.nz) || !V(h.size))
            return false;
        // Only both counts at 0 mean an empty grid, whose box and cell size are then not checked;
        // one at 0 without the other fails the next test.
        if (h.nx == 0 && h.nz == 0)
            return h.ny >= 0;
        if (h.nx <= 0 || h.ny <= 0 || h.nz <= 0 || !(h.size.x > 0.0f) || !(h.size.y > 0.0f) || !(h.size.z > 0.0f))
            return false;
        // Taken in 64 bits, since the product of two large 32-bit counts could wrap to a small
        // number and pass the limit.
        const int64_t cells = int64_t(h.nx) * int64_t(h.nz);
        if (cells > wfxRAIN_MAX_CELLS || h.ny > wfxRAIN_MAX_CELLS || cells * cellBytes > Left())
            return false;
        m3dGRID fitted = h;
        fitted.UpdateCounts();
        return fitted.nx == h.nx && fitted.ny == h.ny && fitted.nz == h.nz;
    }

    bool Read(wfxRAIN_GRID& g)
    {
        m3dGRID& h = g.m_header;
        if (!Header(h, 1))
            return false;
        const size_t nx = size_t(h.nx), nz = size_t(h.nz);
        std::vector<uint8_t> marks(nx * nz);
        if (!marks.empty() && file.Read(marks.data(), int32_t(marks.size())) != int32_t(marks.size()))
            return false;
        if (!F32(g.m_lowest) || !F32(g.m_highest))
            return false;
        g.m_cells.assign(nx * nz, int16_t(-1));
        g.m_rows.assign(nx, {});
        const float span = g.m_highest - g.m_lowest;
        for (size_t i = 0; i < nx; ++i) {
            int32_t next = 0;
            for (size_t k = 0; k < nz; ++k) {
                const uint8_t mark = marks[i * nz + k];
                if (mark > 1)
                    return false;
                // The block stores only whether a cell has a height; its index is its rank among
                // the row's marked cells. Marks 0 1 1 0 1 give -1 0 1 -1 2 and leave next at 3.
                if (mark == 1)
                    g.m_cells[i * nz + k] = int16_t(next++);
            }
            uint16_t count = 0;
            // A row may hold more heights than marked cells but not fewer, or an index just given
            // would point past its end.
            if (!U16(count) || int64_t(count) * 2 > Left() || count < next)
                return false;
            if (next > 0 && !(span >= 0.0f))
                return false;
            std::vector<float>& row = g.m_rows[i];
            row.resize(count);
            for (float& height : row) {
                uint16_t q = 0;
                if (!U16(q))
                    return false;
                // 0 gives the lowest height and 65535 the highest; in a range of 2 to 12, 32767
                // gives about 6.9999.
                height = g.m_lowest + span * float(q) / 65535.0f;
            }
        }
        return ReadSplashes(g) && ReadTypes(g);
    }

    bool ReadSplashes(wfxRAIN_GRID& g)
    {
        m3dGRID& h = g.m_splashHeader;
        if (!Header(h, 2))
            return false;
        const size_t nx = size_t(h.nx), nz = size_t(h.nz);
        g.m_splashCells.assign(nx * nz, int16_t(-1));
        if (!g.m_splashCells.empty() &&
            file.Read(g.m_splashCells.data(), int32_t(2 * g.m_splashCells.size()), 2) != int32_t(2 * nx * nz))
            return false;
        // Without a scene the object count is 0, so the first point fails the test below before
        // scene is dereferenced.
        const objSCENE* scene = objGetScene();
        const int32_t objects = scene ? scene->staticObjects.Count() : 0;
        g.m_splashRows.assign(nx, {});
        for (size_t i = 0; i < nx; ++i) {
            uint16_t count = 0;
            if (!U16(count) || count > wfxSPLASH_ROW_POINTS || int64_t(count) * kRainPointBytes > Left())
                return false;
            std::vector<wfxSPLASH_POINT>& row = g.m_splashRows[i];
            row.resize(count);
            for (wfxSPLASH_POINT& point : row) {
                if (!U16(point.face) || !U16(point.object) || file.Read(&point.offsetX, 1) != 1 ||
                    file.Read(&point.offsetZ, 1) != 1)
                    return false;
                if (point.object >= objects)
                    return false;
                // Points name static objects by list position, so the scene's list must be filled
                // before the load, in the same order as at the save.
                const m3dOBJECT* object = scene->staticObjects[point.object];
                if (!object || point.face >= object->faceCount)
                    return false;
                point.ready = 0;
            }
            for (size_t k = 0; k < nz; ++k) {
                // The cells come before the rows in the stream, so their indices can be tested
                // only here, once this row's count is known.
                const int16_t entry = g.m_splashCells[i * nz + k];
                if (entry < -1 || entry >= int32_t(count))
                    return false;
            }
        }
        return true;
    }

    bool ReadTypes(wfxRAIN_GRID& g)
    {
        int32_t count = 0;
        // A typed grid takes at least 54 bytes, so a count of 100 needs 5400 left; this bounds the
        // reserve below by the stream's size.
        if (!I32(count) || count < 0 || int64_t(count) * kRainTypeLeast > Left())
            return false;
        g.m_types.clear();
        g.m_types.reserve(size_t(count));
        for (int32_t t = 0; t < count; ++t) {
            int32_t length = 0;
            if (!I32(length) || length < 0 || length > kRainMaxName || length > Left())
                return false;
            std::string name(size_t(length), '\0');
            if (length > 0 && file.Read(name.data(), length) != length)
                return false;
            wfxTYPE_GRID type;
            type.name = dsSTRING(name.c_str());
            type.box.Reset();
            uint16_t heights = 0;
            if (!Header(type.header, 1) || !U16(heights) || heights > wfxTYPE_MAX_HEIGHTS ||
                int64_t(heights) * 4 > Left())
                return false;
            type.heights.resize(heights);
            for (float& height : type.heights)
                if (!F32(height))
                    return false;
            const size_t cells = size_t(type.header.nx) * size_t(type.header.nz);
            type.cells.resize(cells);
            if (cells > 0 && file.Read(type.cells.data(), int32_t(cells)) != int32_t(cells))
                return false;
            for (uint8_t cell : type.cells)
                if (cell != wfxTYPE_NO_CELL && cell >= heights)
                    return false;
            type.box.min = type.header.min;
            type.box.max = type.header.max;
            g.m_types.push_back(std::move(type));
        }
        return !file.HasError();
    }
};

bool wfxRAIN_GRID::ReadData(fioFILE& file)
{
    wfxRAIN_GRID read;
    wfxRAIN_GRID_READER reader{file};
    if (!reader.Read(read))
        return false;
    // The typed grids live as long as this grid: those read take the place
    // of the ones of their name.
    std::vector<wfxTYPE_GRID> types = std::move(read.m_types);
    // The present typed grids move into the read grid first, so one whose name the stream lacks
    // survives the assignment below with its old content.
    read.m_types = std::move(m_types);
    for (wfxTYPE_GRID& type : types) {
        wfxTYPE_GRID& into = read.FindOrAddTypeGrid(type.name.CStr());
        into.box = type.box;
        into.header = type.header;
        into.heights = std::move(type.heights);
        into.cells = std::move(type.cells);
    }
    *this = std::move(read);
    // The stream carries no random pairs, so they are filled here, after the move has put the read
    // counts in place.
    FillRandomPairs();
    return true;
}

void wfxRAIN_GRID::WriteData(fioFILE& file) const
{
    RainWriteHeader(file, m_header);
    const size_t nx = size_t(std::max(m_header.nx, 0)), nz = size_t(std::max(m_header.nz, 0));
    std::vector<uint8_t> marks(nx * nz);
    // Only the mark is written, not the index, so a row's cells must be numbered from 0 in rising
    // k for the reader's renumbering to match.
    for (size_t c = 0; c < marks.size() && c < m_cells.size(); ++c)
        marks[c] = m_cells[c] >= 0 ? 1 : 0;
    if (!marks.empty())
        file.Write(marks.data(), int32_t(marks.size()));
    RainWriteF32(file, m_lowest);
    RainWriteF32(file, m_highest);
    const float span = m_highest - m_lowest;
    for (size_t i = 0; i < nx; ++i) {
        const std::vector<float>& row = m_rows[i];
        RainWriteU16(file, uint16_t(row.size()));
        for (float height : row) {
            // Height 7 in a range of 2 to 12 becomes 32767.5, cut to 32767. With a span of 0 the
            // value written is 0, which reads back as the lowest height.
            const float q = span > 0.0f ? (height - m_lowest) / span * 65535.0f : 0.0f;
            RainWriteU16(file, uint16_t(std::clamp(int32_t(q), 0, 65535)));
        }
    }
    RainWriteHeader(file, m_splashHeader);
    if (!m_splashCells.empty())
        file.WriteSwapped(m_splashCells.data(), int32_t(2 * m_splashCells.size()), 2);
    // The reader expects one row count for each of the splash header's nx, so m_splashRows must
    // have exactly that many rows.
    for (size_t i = 0; i < m_splashRows.size(); ++i) {
        RainWriteU16(file, uint16_t(m_splashRows[i].size()));
        for (const wfxSPLASH_POINT& point : m_splashRows[i]) {
            RainWriteU16(file, point.face);
            RainWriteU16(file, point.object);
            file.Write(&point.offsetX, 1);
            file.Write(&point.offsetZ, 1);
        }
    }
    RainWriteI32(file, int32_t(m_types.size()));
    for (const wfxTYPE_GRID& type : m_types) {
        RainWriteI32(file, type.name.Length());
        if (type.name.Length() > 0)
            file.Write(type.name.CStr(), type.name.Length());
        // A grid without cells is written with none.
        m3dGRID header = type.header;
        // The zeroed counts, set on a copy, make the reader expect no cell bytes, which matches
        // the skipped write below; the heights are still written.
        if (!type.HasCells())
            header.nx = header.ny = header.nz = 0;
        RainWriteHeader(file, header);
        RainWriteU16(file, uint16_t(type.heights.size()));
        for (float height : type.heights)
            RainWriteF32(file, height);
        if (type.HasCells())
            file.Write(type.cells.data(), int32_t(type.cells.size()));
    }
}

bool wfxRAIN_GRID::Save(gsrNAMED_BLOB& block) const
{
    if (!HasData())
        return false;
    std::unique_ptr<fioFILE> file = block.OpenWrite();
    if (!file)
        return false;
    RainWriteI32(*file, wfxRAIN_BLOCK_VERSION);
    WriteData(*file);
    // The error state is asked after closing, so a failure that shows up only while closing counts
    // too.
    return file->Close() && !file->HasError();
}

// A false result has two meanings, told apart by damaged: it stays false for a block that cannot
// be opened or has another signature or version, and becomes true only when the version fits but
// the content is refused.
bool wfxRAIN_GRID::Load(gsrNAMED_BLOB& block, bool* damaged)
{
    if (damaged)
        *damaged = false;
    std::unique_ptr<fioFILE> file = block.OpenRead();
    int32_t version = 0;
    if (!file || !gsrIsLevelSignature(block.header) || file->Read(&version, 4, 4) != 4 ||
        version != wfxRAIN_BLOCK_VERSION) {
        // The file is released before the block it was opened from is freed.
        file.reset();
        block.Free();
        return false;
    }
    const bool read = ReadData(*file);
    file.reset();
    block.Free();
    if (!read && damaged)
        *damaged = true;
    return read;
}
