// The shadow cluster file: clusters written and read back with their
// bounds, names cut to 63 characters, and damaged files loading nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/render/gsr_shadow_clusters.h"

namespace {

// Cluster files are put together byte by byte, apart from the writer, and handed to
// gsSmReadClusters through Read. A file is a cluster count followed by the clusters; neither box
// nor radius is stored, so the expected bounds come from the points. One test writes the clusters
// back and compares the bytes, and the damaged files must leave an empty list.
void Put32(std::vector<uint8_t>& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// Copies the bits of the float, as a conversion to int32_t would drop the fraction.
void PutF(std::vector<uint8_t>& out, float f)
{
    int32_t v;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

// Lays out name length, name without a terminator, point count, 12 bytes a point, vector count and
// 12 bytes a vector. The vector floats count up from 0.
void PutCluster(std::vector<uint8_t>& out, const std::string& name, const std::vector<m3dV>& points, int32_t vectors)
{
    Put32(out, int32_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    Put32(out, int32_t(points.size()));
    for (const m3dV& p : points) {
        PutF(out, p.x);
        PutF(out, p.y);
        PutF(out, p.z);
    }
    Put32(out, vectors);
    for (int32_t i = 0; i < vectors * 3; ++i)
        PutF(out, float(i));
}

bool Read(std::vector<uint8_t> bytes, dsVECTOR<gsSM_CLUSTER>& out)
{
    fioFILE_MEM file;
    file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    return gsSmReadClusters(file, out);
}

std::vector<uint8_t> Sample()
{
    std::vector<uint8_t> bytes;
    Put32(bytes, 2);
    PutCluster(bytes, "hall", {{0, 0, 0}, {2, 4, 4}, {1, -2, 0}}, 2);
    PutCluster(bytes, "empty", {}, 0);
    return bytes;
}

}   // namespace

TEST(ShadowClusters, ReadsBoundsAndWritesBackTheSameBytes)
{
    dsVECTOR<gsSM_CLUSTER> clusters;
    ASSERT_TRUE(Read(Sample(), clusters));
    ASSERT_EQ(clusters.Count(), 2);
    const gsSM_CLUSTER& hall = clusters[0];
    EXPECT_STREQ(hall.name, "hall");
    EXPECT_EQ(hall.points.Count(), 3);
    EXPECT_EQ(hall.vectors.Count(), 2);
    EXPECT_FLOAT_EQ(hall.box.min.y, -2.0f);
    EXPECT_FLOAT_EQ(hall.box.max.z, 4.0f);
    // Half the box diagonal: sides of 2, 6 and 4 give 0.5 * sqrt(56), about 3.742.
    EXPECT_NEAR(hall.radius, 0.5f * std::sqrt(4.0f + 36.0f + 16.0f), 1e-5f);
    EXPECT_FLOAT_EQ(clusters[1].radius, 0.0f);

    // The result points into the list itself, and the search minds upper and lower case.
    EXPECT_EQ(gsSmFindCluster(clusters, "hall"), &clusters[0]);
    EXPECT_EQ(gsSmFindCluster(clusters, "Hall"), nullptr);

    fioFILE_MEM out;
    ASSERT_TRUE(out.OpenWrite(0, fioFLAG_WRITE));
    ASSERT_TRUE(gsSmWriteClusters(out, clusters));
    const std::vector<uint8_t> written(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    EXPECT_EQ(written, Sample());
}

TEST(ShadowClusters, LongNameIsCutTo63AndTheRestSkipped)
{
    std::vector<uint8_t> bytes;
    Put32(bytes, 2);
    // Of the 100 letters 63 are kept and 37 skipped; the cluster "next" reads correctly only if
    // the skip ends in the right place.
    PutCluster(bytes, std::string(100, 'n'), {{1, 1, 1}}, 0);
    PutCluster(bytes, "next", {}, 1);
    dsVECTOR<gsSM_CLUSTER> clusters;
    ASSERT_TRUE(Read(bytes, clusters));
    ASSERT_EQ(clusters.Count(), 2);
    EXPECT_EQ(std::strlen(clusters[0].name), 63u);
    EXPECT_STREQ(clusters[1].name, "next");
    EXPECT_EQ(clusters[1].vectors.Count(), 1);
}

TEST(ShadowClusters, DamagedFilesLoadNothing)
{
    struct CASE {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<CASE> cases;
    cases.push_back({"empty file", {}});
    {
        std::vector<uint8_t> b;
        Put32(b, 1000000);
        PutCluster(b, "a", {}, 0);
        cases.push_back({"cluster count beyond the file", b});
    }
    {
        std::vector<uint8_t> b;
        Put32(b, 1);
        Put32(b, 0x7fffffff);
        cases.push_back({"name longer than the file", b});
    }
    {
        std::vector<uint8_t> b;
        Put32(b, 1);
        PutCluster(b, "a", {}, 0);
        // Bytes 0-3 hold the cluster count, 4-7 the name length and 8 the letter, so the point
        // count is at 9-12. It becomes 0x7f0000ff, and 12 bytes for each point no longer fit in 32
        // bits.
        b[8 + 1] = 0xff;   // the point count
        b[8 + 4] = 0x7f;
        cases.push_back({"point count beyond the file", b});
    }
    {
        std::vector<uint8_t> b;
        Put32(b, 1);
        Put32(b, -1);
        cases.push_back({"negative name length", b});
    }
    {
        std::vector<uint8_t> b = Sample();
        // One byte of the last vector count remains. The first cluster is whole, yet it must not
        // be kept.
        b.resize(b.size() - 3);
        cases.push_back({"short last cluster", b});
    }
    for (const CASE& c : cases) {
        dsVECTOR<gsSM_CLUSTER> clusters;
        // Starts with one entry to show that a failed read empties the list.
        clusters.Resize(1);
        EXPECT_FALSE(Read(c.bytes, clusters)) << c.what;
        EXPECT_EQ(clusters.Count(), 0) << c.what;
    }
}
