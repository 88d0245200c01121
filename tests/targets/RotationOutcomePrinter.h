#pragma once

// A failed expectation on a rotation's outcome names the outcome.
#include "logging/targets/RotationOutcome.h"

#include <ostream>

namespace yarv::targets {

inline void PrintTo(RotationOutcome outcome, std::ostream* out) { *out << rotationOutcomeName(outcome); }

}  // namespace yarv::targets
