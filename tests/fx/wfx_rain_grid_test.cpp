// The rain coverage grid on small levels made in the test: which cells the
// domains cover, the typed grids' shared heights, and the "rain" block's
// round trip and its refusal of damaged data.
#include "engine/fx/wfx_rain_grid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fx/wfx_rain.h"
#include "tests/fx/wfx_rain_test_support.h"

namespace {

class RainGrid : public rain_test::RAIN_LEVEL {
protected:
    void SetUp() override
    {
        RAIN_LEVEL::SetUp();
        Ground("floor", -20.0f, 20.0f, -20.0f, 20.0f, 0.0f);
    }

    std::vector<uint8_t> SavedBlock(const wfxRAIN_GRID& grid)
    {
        EXPECT_TRUE(grid.Save(wfxGetRainBlock()));
        fioFILE_DISK file(SidePath().c_str(), fioFLAG_READ);
        std::vector<uint8_t> bytes(size_t(file.GetSize()));
        file.Read(bytes.data(), int32_t(bytes.size()));
        return bytes;
    }
    // The bytes as the level's "rain" block, in memory.
    static void Store(std::vector<uint8_t>& bytes)
    {
        fioFILE_MEM stream;
        stream.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        ASSERT_TRUE(gsrGetNamedBlobTable().Store(stream, "rain"));
    }

    wfxRAIN_PARAMS m_params;
};

TEST_F(RainGrid, ADomainOneCellWideCoversNoCellAndAWiderOneCoversItsInside)
{
    Domain("narrow", 0.0f, 1.0f, 0.0f, 5.0f, 3.0f);
    wfxRAIN_GRID grid;
    grid.Build(m_params);
    ASSERT_TRUE(grid.HasRows());
    EXPECT_EQ(grid.CoveredCells(), 0);

    Domain("wide", 0.0f, 4.0f, 0.0f, 4.0f, 3.0f);
    grid.Build(m_params);
    // Cells 0 to 2 on each axis: the cell of the box maximum is excluded.
    EXPECT_EQ(grid.CoveredCells(), 9);
    float h = -1.0f;
    EXPECT_TRUE(grid.Height(0, 0, h));
    EXPECT_FLOAT_EQ(h, 0.0f);
    EXPECT_FALSE(grid.Height(3, 0, h));
    EXPECT_GT(grid.SplashPointCount(), 0);
    EXPECT_TRUE(m_root->firstChild->nextSibling->flags & wfxRAIN_DOMAIN_MARK);
}

// Indoor domains cast from their own height: the low one reaches the
// floor under the slab, the high one the slab; the cell both cover keeps
// the height of the domain met first in the tree.
TEST_F(RainGrid, OverlappingDomainsKeepTheFirstHit)
{
    Ground("slab", 0.0f, 6.0f, 0.0f, 6.0f, 2.0f);
    for (const bool lowFirst : {true, false}) {
        SCOPED_TRACE(lowFirst ? "low domain first" : "high domain first");
        m3dOBJECT* low = Domain("low", 0.0f, 3.0f, 0.0f, 3.0f, 1.0f, "rain { isIndoor = true }");
        m3dOBJECT* high = Domain("high", 1.0f, 4.0f, 1.0f, 4.0f, 5.0f, "rain { isIndoor = true }");
        if (!lowFirst)
            m3dOBJECT::LinkToParent(low, m_root);
        wfxRAIN_GRID grid;
        grid.Build(m_params);
        float shared = -1.0f, lowOnly = -1.0f, highOnly = -1.0f;
        const m3dGRID& h = grid.Header();
        auto cell = [&](float x, float z, float& out) {
            int32_t i = 0, k = 0;
            h.GetCoordsOf(m3dV{x, 0.0f, z}, &i, nullptr, &k, true);
            return grid.Height(i, k, out);
        };
        ASSERT_TRUE(cell(1.5f, 1.5f, shared));
        ASSERT_TRUE(cell(0.5f, 0.5f, lowOnly));
        ASSERT_TRUE(cell(2.5f, 2.5f, highOnly));
        EXPECT_FLOAT_EQ(lowOnly, 0.0f);
        EXPECT_FLOAT_EQ(highOnly, 2.0f);
        EXPECT_FLOAT_EQ(shared, lowFirst ? 0.0f : 2.0f);
        Remove(low);
        Remove(high);
    }
}

TEST_F(RainGrid, ALevelWithoutRainDomainsHasNoGridAndSavesNothing)
{
    wfxRAIN_GRID grid;
    grid.Build(m_params);
    EXPECT_FALSE(grid.HasRows());
    EXPECT_FALSE(grid.HasData());
    EXPECT_FALSE(grid.Save(wfxGetRainBlock()));
    EXPECT_FALSE(std::filesystem::exists(SidePath()));
    EXPECT_FALSE(grid.Load(wfxGetRainBlock()));
}

TEST_F(RainGrid, ReloadFromTheBlockGivesTheCurtainHeightsWithinTheQuantisation)
{
    Ground("step1", 2.0f, 4.0f, -6.0f, 6.0f, 0.75f);
    Ground("step2", 4.0f, 6.0f, -6.0f, 6.0f, 3.3f);
    Domain("storm", -6.0f, 6.0f, -6.0f, 6.0f, 8.0f);
    Domain("shower", 10.0f, 14.0f, 10.0f, 14.0f, 8.0f, "rain { type = \"puddles\" }");
    m_params.templates.PushDefault().name = "puddles";
    wfxRAIN_GRID built;
    built.Build(m_params);
    ASSERT_TRUE(built.Save(wfxGetRainBlock()));
    ASSERT_TRUE(std::filesystem::exists(SidePath()));

    wfxRAIN_GRID read;
    bool damaged = true;
    ASSERT_TRUE(read.Load(wfxGetRainBlock(), &damaged));
    EXPECT_FALSE(damaged);
    const float tolerance = (built.Highest() - built.Lowest()) / 65535.0f + 1e-6f;
    ASSERT_EQ(read.Header().nx, built.Header().nx);
    ASSERT_EQ(read.Header().nz, built.Header().nz);
    EXPECT_EQ(read.CoveredCells(), built.CoveredCells());
    for (int32_t i = 0; i < built.Header().nx; ++i)
        for (int32_t k = 0; k < built.Header().nz; ++k) {
            float a = 0.0f, b = 0.0f;
            ASSERT_EQ(built.Height(i, k, a), read.Height(i, k, b)) << i << ", " << k;
            EXPECT_NEAR(a, b, tolerance);
        }
    EXPECT_EQ(read.SplashPointCount(), built.SplashPointCount());
    const wfxTYPE_GRID* typed = read.FindTypeGrid("puddles");
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->cells, built.FindTypeGrid("puddles")->cells);

    // Another level's block is not read.
    objSCENE_ID other;
    other.words[0] = 1;
    m_scene.Prepare(other);
    EXPECT_FALSE(read.Load(wfxGetRainBlock(), &damaged));
    EXPECT_FALSE(damaged);
}

TEST_F(RainGrid, ATypedGridSharesHeightsWithinReachAndStopsAtTwoHundredFiftyFive)
{
    wfxSPLASH_TPL& tpl = m_params.templates.PushDefault();
    tpl.name = "puddles";
    // Domains of the type at their own heights, domain d over cell 2d.
    const float heights[3] = {10.0f, 9.6f, 10.35f};
    for (int32_t d = 0; d < 3; ++d)
        Domain("typed", 2.0f * float(d) + 0.25f, 2.0f * float(d) + 1.75f, 0.25f, 1.75f, heights[d],
               "rain { type = \"puddles\" }");
    wfxRAIN_GRID grid;
    grid.Build(m_params);
    EXPECT_FALSE(grid.HasRows());   // a named type draws no curtains
    const wfxTYPE_GRID* typed = grid.FindTypeGrid("puddles");
    ASSERT_NE(typed, nullptr);
    ASSERT_EQ(typed->heights.size(), 2u);
    float h = 0.0f;
    ASSERT_TRUE(typed->Height(0, 0, h));
    EXPECT_FLOAT_EQ(h, 10.0f);
    ASSERT_TRUE(typed->Height(2, 0, h));
    EXPECT_FLOAT_EQ(h, 10.0f);
    ASSERT_TRUE(typed->Height(4, 0, h));
    EXPECT_FLOAT_EQ(h, 10.35f);
    EXPECT_TRUE(grid.HasData());

    for (int32_t d = 3; d < 257; ++d)
        Domain("typed", 2.0f * float(d) + 0.25f, 2.0f * float(d) + 1.75f, 0.25f, 1.75f, 20.0f + float(d),
               "rain { type = \"puddles\" }");
    grid.Build(m_params);
    typed = grid.FindTypeGrid("puddles");
    EXPECT_EQ(typed->heights.size(), size_t(wfxTYPE_MAX_HEIGHTS));
    EXPECT_TRUE(typed->Height(2 * 255, 0, h));
    EXPECT_FLOAT_EQ(h, 20.0f + 255.0f);
    EXPECT_FALSE(typed->Height(2 * 256, 0, h));
}

// Damaged blocks: counts beyond the data, indices past their lists, a
// header that does not fit its box, and every truncation; none reads, each
// says it is damaged, and the grid keeps what it held.
TEST_F(RainGrid, ADamagedBlockReadsAsNoneAndIsReportedDamaged)
{
    Domain("storm", -4.0f, 4.0f, -4.0f, 4.0f, 8.0f);
    wfxRAIN_GRID built;
    built.Build(m_params);
    const std::vector<uint8_t> good = SavedBlock(built);
    const size_t nxAt = gsrSIGNATURE_SIZE + 4 + 24;
    struct CASE {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    const size_t marksAt = nxAt + 24;
    const size_t rowAt = marksAt + size_t(built.Header().nx * built.Header().nz) + 8;
    const CASE cases[] = {
        {"nx beyond the data", nxAt, {0xFF, 0xFF, 0x00, 0x00}},
        {"negative nz", nxAt + 8, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"nx that does not fit the box", nxAt, {0x05, 0x00, 0x00, 0x00}},
        {"a cell byte other than 0 or 1", marksAt, {0x07}},
        {"a row of fewer heights than cells", rowAt, {0x00, 0x00}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        ASSERT_LE(c.at + c.bytes.size(), bad.size());
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + std::ptrdiff_t(c.at));
        Store(bad);
        wfxRAIN_GRID grid;
        bool damaged = false;
        EXPECT_FALSE(grid.Load(wfxGetRainBlock(), &damaged));
        EXPECT_TRUE(damaged);
        EXPECT_FALSE(grid.HasRows());
    }
    for (size_t size = gsrSIGNATURE_SIZE + 4; size < good.size(); ++size) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(size));
        Store(cut);
        wfxRAIN_GRID grid;
        bool damaged = false;
        ASSERT_FALSE(grid.Load(wfxGetRainBlock(), &damaged)) << size;
        EXPECT_TRUE(damaged);
    }
    // The good block still reads; with the level's object table emptied,
    // its splash points name objects past it.
    wfxRAIN_GRID grid;
    bool damaged = false;
    std::vector<uint8_t> copy = good;
    Store(copy);
    EXPECT_TRUE(grid.Load(wfxGetRainBlock(), &damaged));
    ASSERT_GT(built.SplashPointCount(), 0);
    m_scene.staticObjects.Clear();
    copy = good;
    Store(copy);
    wfxRAIN_GRID stale;
    EXPECT_FALSE(stale.Load(wfxGetRainBlock(), &damaged));
    EXPECT_TRUE(damaged);
}

}   // namespace
