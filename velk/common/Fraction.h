// A ratio of two integers kept in lowest terms, so that two ratios compare
// field by field (the application keeps its window's aspect ratio in one).
#pragma once

namespace Velk {

class Fraction {
public:
    Fraction() = default;

    // Stores a/g and b/g with g the greatest common divisor (Euclid's
    // remainder loop). Set(0, 0) has no divisor and leaves the fraction as it
    // was (a minimised window reports a 0x0 client area).
    Fraction& Set(int a, int b);

    bool operator==(const Fraction& other) const = default;

    int numerator = 1;
    int denominator = 1;
};

} // namespace Velk
