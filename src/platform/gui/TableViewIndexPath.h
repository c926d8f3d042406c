#pragma once

#include <QHashFunctions>
#include <compare>

// The position of a row in a sectioned table: section number and row number.
struct TableIndexPath {
    int section = 0;
    int row = 0;

    friend auto operator<=>(const TableIndexPath&, const TableIndexPath&) = default;
};

inline size_t qHash(const TableIndexPath& indexPath, size_t seed = 0)
{
    return qHashMulti(seed, indexPath.section, indexPath.row);
}
