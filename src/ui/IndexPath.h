#pragma once

#include <QHashFunctions>
#include <compare>

// The position of an item in a sectioned collection: section number and item number.
struct IndexPath {
    int section = 0;
    int item = 0;

    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

inline size_t qHash(const IndexPath& indexPath, size_t seed = 0)
{
    return qHashMulti(seed, indexPath.section, indexPath.item);
}
