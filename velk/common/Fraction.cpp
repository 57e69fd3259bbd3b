#include "velk/common/Fraction.h"

namespace Velk {

Fraction& Fraction::Set(int a, int b) {
    if (a == 0 && b == 0)
        return *this;
    // Work in 64 bits so that INT_MIN % -1 and the like cannot overflow.
    long long x = a;
    long long y = b;
    while (y != 0) {
        const long long r = x % y;
        x = y;
        y = r;
    }
    numerator = static_cast<int>(a / x);
    denominator = static_cast<int>(b / x);
    return *this;
}

} // namespace Velk
