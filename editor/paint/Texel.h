#pragma once

#include <algorithm>
#include <cstdint>

namespace ridgemere {

// What one terrain vertex is painted with, in 32 bits:
//
//   bits  0–5   base material (0–63)
//   bits  6–11  overlay material (0–63)
//   bits 12–19  blend weight: the overlay's share in 255ths, the base has the rest
//   bit  20     painted by hand (texturing rules leave such vertices alone)
//   bits 21–24  kept free for holes
//   bits 25–31  reserved
//
// The bits that have no accessor are kept as read, so that data written by a later version
// survives an edit in this one. The all-zero texel, material 0 alone, is the unpainted ground.
class Texel {
  public:
    static constexpr int kMaterialCount = 64;
    static constexpr int kMaxMaterial = kMaterialCount - 1;
    static constexpr int kMaxWeight = 255;

    static constexpr int kBaseShift = 0;
    static constexpr int kOverlayShift = 6;
    static constexpr int kWeightShift = 12;
    static constexpr std::uint32_t kMaterialMask = 0x3Fu;
    static constexpr std::uint32_t kWeightMask = 0xFFu;
    static constexpr std::uint32_t kPaintedBit = 1u << 20;
    static constexpr std::uint32_t kHoleBits = 0xFu << 21;
    static constexpr std::uint32_t kReservedBits = 0x7Fu << 25;

    constexpr Texel() = default;
    constexpr explicit Texel(std::uint32_t bits) : bits_(bits) {}
    // A texel of these fields and no flags; values beyond a field are clamped to it.
    static constexpr Texel of(int base, int overlay, int weight) {
        Texel t;
        t.setBase(base);
        t.setOverlay(overlay);
        t.setWeight(weight);
        return t;
    }

    constexpr std::uint32_t bits() const { return bits_; }

    constexpr int base() const { return int((bits_ >> kBaseShift) & kMaterialMask); }
    constexpr int overlay() const { return int((bits_ >> kOverlayShift) & kMaterialMask); }
    constexpr int weight() const { return int((bits_ >> kWeightShift) & kWeightMask); }
    constexpr bool paintedByHand() const { return (bits_ & kPaintedBit) != 0; }
    constexpr std::uint32_t holeBits() const { return bits_ & kHoleBits; }
    constexpr std::uint32_t reservedBits() const { return bits_ & kReservedBits; }

    // Each setter writes its own field only; a value beyond the field is clamped to it.
    constexpr void setBase(int material) { put(kBaseShift, kMaterialMask, material); }
    constexpr void setOverlay(int material) { put(kOverlayShift, kMaterialMask, material); }
    constexpr void setWeight(int weight) { put(kWeightShift, kWeightMask, weight); }
    constexpr void setPaintedByHand(bool painted) {
        bits_ = painted ? bits_ | kPaintedBit : bits_ & ~kPaintedBit;
    }

    // The material's share of the vertex in 255ths: the base holds 255 − weight, the overlay
    // weight, a material in both slots the sum.
    constexpr int share(int material) const {
        return (base() == material ? kMaxWeight - weight() : 0) +
               (overlay() == material ? weight() : 0);
    }
    // Whether the material can be seen at the vertex: it holds a share above zero. The base
    // shows below full weight, the overlay above zero weight.
    constexpr bool shows(int material) const { return share(material) > 0; }

    constexpr bool operator==(const Texel&) const = default;

  private:
    constexpr void put(int shift, std::uint32_t mask, int value) {
        const auto v = std::uint32_t(std::clamp(value, 0, int(mask)));
        bits_ = (bits_ & ~(mask << shift)) | (v << shift);
    }

    std::uint32_t bits_ = 0;
};

static_assert(sizeof(Texel) == 4, "the paint data is 4 bytes per vertex");

}  // namespace ridgemere
