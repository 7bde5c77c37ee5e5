#pragma once
#include "quorvex/base/Error.h"

#include <functional>

namespace qvkm::testing {

// The number of the qvkm::Error that f raises; 0 when it raises none.
inline int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

} // namespace qvkm::testing
