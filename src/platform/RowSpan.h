#pragma once

// Rows [first, end) of a picture: what a drawn frame changed, for whoever converts or
// encodes it to touch only those.
struct RowSpan {
    int first = 0;
    int end = 0;

    bool operator==(const RowSpan&) const = default;
};
