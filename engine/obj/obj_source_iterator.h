// Iterators over the (group, item) pairs of a geometry source (a cell
// index, obj_cell_index.h): groups are objects, items their faces.
//
// A walk calls Begin, then NextGroup until -1 and, after each group,
// NextItem until -1. The plain iterator gives one group (0) with one item
// (0). The default one gives group 0 with every item below the source's
// item count of group 0. The filtered one gives every group whose object
// exists, has faces and passes a collision filter, answering the object's
// node index and then the items of that group. The thread-candidates one
// gives as groups the ids a cell walk of the source finds (ChunkedWalk),
// gathered in the calling thread's candidate list.
#pragma once

#include <cstdint>

class cdtFILTER;
class objCELL_INDEX;
class m3dGRID_WALKER;

class objSOURCE_ITERATOR {
public:
    virtual ~objSOURCE_ITERATOR() = default;

    // Stores the source and the argument and starts before the first group.
    // True.
    virtual bool Begin(objCELL_INDEX* source, uint32_t argument);
    // The next group, or -1 at the end.
    virtual int32_t NextGroup();
    // The next item of the current group, or -1 at the end.
    virtual int32_t NextItem();

    objCELL_INDEX* source = nullptr;
    uint32_t argument = 0;
    int32_t word = -1;
    int32_t group = -1;
    int32_t item = -1;
};

// Group 0 with the items below the source's item count of group 0.
class objDEFAULT_SOURCE_ITERATOR : public objSOURCE_ITERATOR {
public:
    int32_t NextItem() override;
};

// The groups whose object exists, has faces and is accepted by the filter
// (AcceptObjectByMode for level objects, m3dOBJ_LEVEL_OBJECT, else
// AcceptObject); NextGroup answers the object's node index.
class objFILTERED_SOURCE_ITERATOR : public objSOURCE_ITERATOR {
public:
    explicit objFILTERED_SOURCE_ITERATOR(cdtFILTER& filter) : m_filter(filter) {}

    int32_t NextGroup() override;
    int32_t NextItem() override;

private:
    cdtFILTER& m_filter;
};

// Begin walks the source's cells that the cell source hands out and keeps
// the ids found in the calling thread's candidate list (made on first use;
// ids beyond its capacity are dropped); NextGroup answers them in order,
// NextItem as the default iterator. The cell source must be made over the
// source's grid (objCELL_INDEX::GetGrid) and outlive Begin.
class objCANDIDATE_SOURCE_ITERATOR : public objDEFAULT_SOURCE_ITERATOR {
public:
    explicit objCANDIDATE_SOURCE_ITERATOR(m3dGRID_WALKER& cells) : m_cells(cells) {}

    bool Begin(objCELL_INDEX* source, uint32_t argument) override;
    int32_t NextGroup() override;

private:
    m3dGRID_WALKER& m_cells;
};

// The calling thread's default iterator: each thread has its own, so that
// walks on several threads never share one.
objSOURCE_ITERATOR* objGetDefaultSourceIterator();
