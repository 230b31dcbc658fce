// cdtFLOOR_TARGET: where a character's floor and ground-ray hits go after
// each move; the floor-info property (prop_floor_info.h) is one.
//
// Main thread only.
#pragma once

struct cdtRESULT;

class cdtFLOOR_TARGET {
public:
    virtual ~cdtFLOOR_TARGET() = default;
    virtual void TakeFloorHit(const cdtRESULT& hit) = 0;
};
