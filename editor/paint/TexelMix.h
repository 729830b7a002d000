#pragma once

#include <array>
#include <cstddef>

#include "editor/paint/Texel.h"

// How a paint step changes one texel. A vertex is a mix of materials whose shares add up to
// one; a texel stores at most two of them. Each mode computes the vertex's new mix from its
// texel, and settle() stores it: the two largest shares are kept (on a tie the material the
// texel held first: its base, then its overlay, then the lower number), scaled to add up to
// one, and the overlay's share becomes the weight, rounded to the nearest 255th with halves
// up. A material the texel kept stays in its slot and a new one takes the free slot, so the
// slots do not swap back and forth while shares cross; a material alone is the base with
// weight 0, in the overlay slot too. A new mix equal to the old one leaves the texel as it was.
namespace ridgemere::paint {

// A few materials with their shares; adding a material it holds adds to its share.
class Mix {
  public:
    // Enough for a vertex and its eight neighbours at two materials each.
    static constexpr int kMaxEntries = 18;

    struct Entry {
        int material;
        double share;
    };

    // Drops shares of zero or less. Beyond kMaxEntries materials the smallest newcomers go.
    void add(int material, double share);
    // Adds the texel's materials with their shares times factor.
    void addTexel(Texel texel, double factor);
    double share(int material) const;
    int size() const { return count_; }
    const Entry& operator[](int i) const { return entries_[std::size_t(i)]; }

  private:
    std::array<Entry, kMaxEntries> entries_;  // the first count_ are set
    int count_ = 0;
};

// The texel holding the mix, with the old texel's flags and other bits.
Texel settle(Texel old, const Mix& mix);

// Paint: the material's share rises to target (0 to 1) where it is lower, the others shrinking
// in proportion; where it is already as high, nothing changes.
Texel raiseTo(Texel old, int material, double target);

// Spray: how much of a full share one step adds at full amount. A step adds amount × this to
// the material's share, so coverage builds up over a stroke's steps.
inline constexpr double kSprayRate = 1.0 / 8.0;
Texel spray(Texel old, int material, double amount);

// Replace: amount (0 to 1) of the share of `from` passes to `to`.
Texel replace(Texel old, int from, int to, double amount);

// Smooth: the mix moves by pull (0 to 1) towards the neighbours' average, whose shares add
// up to one.
Texel smoothTowards(Texel old, const Mix& neighbours, double pull);

}  // namespace ridgemere::paint
