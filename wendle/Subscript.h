// Checked element access that fails with the text the game's callers know.
#pragma once
#include <cstddef>
#include <vector>

#include "t/Raise.h"

namespace tavik::quorvanel {

// Element i of v; an index outside raises tavik::Exception
// "invalid vector<T> subscript".
template <class T> T& checked_at(std::vector<T>& v, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= v.size())
        tavik::throw_exception("invalid vector<T> subscript");
    return v[static_cast<std::size_t>(i)];
}
template <class T> const T& checked_at(const std::vector<T>& v, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= v.size())
        tavik::throw_exception("invalid vector<T> subscript");
    return v[static_cast<std::size_t>(i)];
}

} // namespace tavik::quorvanel
