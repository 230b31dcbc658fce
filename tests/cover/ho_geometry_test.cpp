// The hideout geometry's entry points for the sound zones' cache file.
#include <gtest/gtest.h>

#include <string>

#include "engine/cover/ho_geometry.h"
#include "engine/fio/fio_file_mem.h"

namespace {

// Records the calls made of it as one letter each: B build, C collect,
// W write, R read.
class FakeGeometry : public hoHIDEOUT_GEOMETRY {
public:
    std::string calls;
    bool loaded = false;
    bool built = false;
    bool readSucceeds = true;

    void Build() override
    {
        calls += 'B';
        built = true;
    }
    void CollectObjects() override { calls += 'C'; }
    void Write(fioFILE&) override { calls += 'W'; }
    bool Read(fioFILE&) override
    {
        calls += 'R';
        loaded = readSucceeds;
        return loaded;
    }
    bool IsLoaded() const override { return loaded; }
    bool IsBuilt() const override { return built; }
};

// Installs a geometry as the singleton for one test.
class HoGeometry : public ::testing::Test {
protected:
    void SetUp() override { hoSetHideoutGeometry(&m_geometry); }
    void TearDown() override { hoSetHideoutGeometry(nullptr); }

    FakeGeometry m_geometry;
    fioFILE_MEM m_file;
};

TEST_F(HoGeometry, SaveBuildsOnlyWhatIsNeitherLoadedNorBuilt)
{
    struct Case {
        bool loaded, built;
        const char* calls;
    };
    const Case cases[] = {
        {false, false, "BCW"},
        {true, false, "W"},   // read from the file before: written again as it is
        {false, true, "W"},
    };
    for (const Case& c : cases) {
        m_geometry.calls.clear();
        m_geometry.loaded = c.loaded;
        m_geometry.built = c.built;
        hoSaveHideoutGeometry(&m_file);
        EXPECT_EQ(m_geometry.calls, c.calls) << c.loaded << c.built;
    }

    // No file: nothing happens.
    m_geometry.calls.clear();
    m_geometry.loaded = m_geometry.built = false;
    hoSaveHideoutGeometry(nullptr);
    EXPECT_EQ(m_geometry.calls, "");
}

TEST_F(HoGeometry, LoadReadsTheFileAndBuildsWhatItCouldNotRead)
{
    struct Case {
        bool withFile, readSucceeds, loadedBefore;
        const char* calls;
    };
    const Case cases[] = {
        {true, true, false, "R"},
        {true, false, false, "RB"},   // an unreadable cache: built instead
        {false, false, false, "B"},   // no file
        {false, false, true, ""},     // no file, already loaded
    };
    for (const Case& c : cases) {
        m_geometry.calls.clear();
        m_geometry.loaded = c.loadedBefore;
        m_geometry.readSucceeds = c.readSucceeds;
        EXPECT_TRUE(hoLoadHideoutGeometry(c.withFile ? &m_file : nullptr));
        EXPECT_EQ(m_geometry.calls, c.calls) << c.withFile << c.readSucceeds << c.loadedBefore;
    }
}

TEST(HoGeometryAbsent, WithoutTheSingletonNothingHappens)
{
    ASSERT_EQ(hoGetHideoutGeometry(), nullptr);
    fioFILE_MEM file;
    hoSaveHideoutGeometry(&file);
    EXPECT_TRUE(hoLoadHideoutGeometry(&file));
    EXPECT_TRUE(hoLoadHideoutGeometry(nullptr));
}

}   // namespace
