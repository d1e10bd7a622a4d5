// VST3's view of a parameter: a normalised value in [0, 1]. The
// parameters themselves, their ids, ranges and the state, are every
// format's (se_parameters.h).
#pragma once

#include <algorithm>
#include <cmath>

#include "se_parameters.h"

namespace sevst3 {

// Normalised [0, 1] to the plain value; a value outside is held to the
// range, NaN counts as 0. Whole numbers as VST3's step parameters map them;
// a logarithmic parameter by ratios (the middle of 20..20000 is 632.5), so
// that a DAW's knob moves as its unit is heard. Either end maps exactly.
inline double vst3ToPlain(const seface::Parameter& p, double normalized) {
    const double n = std::isnan(normalized) ? 0.0 : std::clamp(normalized, 0.0, 1.0);
    if (p.steps > 0) return p.minimum + std::min<double>(p.steps, std::floor(n * (p.steps + 1.0)));
    if (n >= 1.0) return p.maximum;
    if (p.logarithmic) return std::clamp(p.minimum * std::pow(p.maximum / p.minimum, n), p.minimum, p.maximum);
    return p.minimum + n * (p.maximum - p.minimum);
}
inline double vst3ToNormalized(const seface::Parameter& p, double plain) {
    if (std::isnan(plain)) plain = p.minimum;
    const double v = std::clamp(plain, p.minimum, p.maximum);
    if (p.steps > 0) return std::round(v - p.minimum) / p.steps;
    if (p.logarithmic) return std::clamp(std::log(v / p.minimum) / std::log(p.maximum / p.minimum), 0.0, 1.0);
    return (v - p.minimum) / (p.maximum - p.minimum);
}

}  // namespace sevst3
