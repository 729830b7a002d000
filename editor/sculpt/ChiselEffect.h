#pragma once

#include <array>

namespace ridgemere {

// What a sculpt step does to the heights under the chisel.
enum class ChiselEffect { Rise, Lower, Ramp, Smoothen, Flatten };

// In list order; "e" cycles through them in this order.
inline constexpr std::array<ChiselEffect, 5> chiselEffects{
    ChiselEffect::Rise, ChiselEffect::Lower, ChiselEffect::Ramp, ChiselEffect::Smoothen,
    ChiselEffect::Flatten};

}  // namespace ridgemere
