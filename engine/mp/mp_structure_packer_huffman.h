// The structure Huffman packer: a whole record sent as one Huffman code
// when it is one of the records counted by its statistics (statistics of
// mpPACKED_STRUCTURE values under the record's key).
//
// A record whose fields equal, in type and value, a record of the table is
// written as true (the registry's bool packer) and the record's code, then
// the bits written straight into the stream while it was open (nested
// records); its fields' own bits are dropped. Any other record, and one
// with no field, as false and its fields as their packers wrote them,
// interleaved with the direct bits. The reader of a coded record takes its
// fields from the table without reading the stream. A code the table does
// not have fails the read.
//
// The table is built once per Activate from the statistics (Deactivate
// empties it); its estimate is 65535.0, so it wins the choice from
// statistics of records; at most 256 records (GetCapacity).
#pragma once

#include "engine/mp/mp_huffman_table.h"
#include "engine/mp/mp_structure_packer.h"

namespace mp {

class STRUCTURE_PACKER_HUFFMAN final : public STRUCTURE_PACKER_BUFFERED {
public:
    void GetFactoryId(dsSTRID& out) const override { out = Id(); }
    float GetRating() const override { return 65535.0f; }
    float EstimateRatio(dsSTRID) override { return 65535.0f; }
    void Activate() override;
    void Deactivate() override;

    // The leaf of the record being written, or -1 when it is not known.
    int IsStructureKnown() const;
    void EndWrite(ds::BIT_STREAM& target, uint32_t start) override;
    void WriteStructure(ds::BIT_STREAM& target, const dsVECTOR<dsDATA>& values) override;
    bool ReadStructure(ds::BIT_STREAM& stream, dsVECTOR<dsDATA>& values) override;

    const HUFFMAN_TABLE<mpPACKED_STRUCTURE>& GetTable() const { return m_table; }
    static dsSTRID Id();

private:
    HUFFMAN_TABLE<mpPACKED_STRUCTURE> m_table;
    // Scratch kept between records so that writing one allocates nothing:
    // the probe of the record being written, and its direct bits.
    mutable mpPACKED_STRUCTURE_RECORD m_probe;
    ds::BIT_STREAM m_direct;
};

}   // namespace mp
