// The texel's bit layout, when a material shows, and how each paint mode changes one texel.
#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "editor/paint/PaintSettings.h"
#include "editor/paint/Texel.h"
#include "editor/paint/TexelMix.h"

namespace ridgemere {
namespace {

enum class Field { Base, Overlay, Weight, Painted };

struct FieldCase {
    std::string name;
    Field field;
    int written;
    int read;                 // what the field gives back
    std::uint32_t fieldBits;  // where it lies: the bits it sets in an empty texel
};

void PrintTo(const FieldCase& c, std::ostream* out) {
    *out << c.name;
}

class TexelFields : public ::testing::TestWithParam<FieldCase> {};

void write(Texel& t, Field field, int value) {
    switch (field) {
        case Field::Base:
            return t.setBase(value);
        case Field::Overlay:
            return t.setOverlay(value);
        case Field::Weight:
            return t.setWeight(value);
        case Field::Painted:
            return t.setPaintedByHand(value != 0);
    }
}

int read(Texel t, Field field) {
    switch (field) {
        case Field::Base:
            return t.base();
        case Field::Overlay:
            return t.overlay();
        case Field::Weight:
            return t.weight();
        case Field::Painted:
            return t.paintedByHand() ? 1 : 0;
    }
    return -1;
}

// Each field alone, at its edges and beyond them, over every bit clear and every bit set, and
// over a pattern: the field reads back what was written (clamped), sits at its bits, and no
// other bit changes, the hole and reserved bits included.
TEST_P(TexelFields, WriteOneFieldAndNoOther) {
    const FieldCase& c = GetParam();
    const std::uint32_t mask = c.field == Field::Base      ? 0x3Fu
                               : c.field == Field::Overlay ? 0xFC0u
                               : c.field == Field::Weight  ? 0xFF000u
                                                           : 0x100000u;
    for (const std::uint32_t background : {0u, 0xFFFFFFFFu, 0xA5C3F00Fu, 0x5A3C0FF0u}) {
        Texel t(background);
        write(t, c.field, c.written);
        EXPECT_EQ(read(t, c.field), c.read) << std::hex << background;
        EXPECT_EQ(t.bits() & ~mask, background & ~mask) << std::hex << background;
        EXPECT_EQ(t.bits() & mask, c.fieldBits) << std::hex << background;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paint, TexelFields,
    ::testing::Values(FieldCase{"BaseZero", Field::Base, 0, 0, 0x0u},
                      FieldCase{"BaseOne", Field::Base, 1, 1, 0x1u},
                      FieldCase{"BaseTop", Field::Base, 63, 63, 0x3Fu},
                      FieldCase{"BaseAboveTop", Field::Base, 64, 63, 0x3Fu},
                      FieldCase{"BaseBelowZero", Field::Base, -1, 0, 0x0u},
                      FieldCase{"OverlayZero", Field::Overlay, 0, 0, 0x0u},
                      FieldCase{"OverlayOne", Field::Overlay, 1, 1, 0x40u},
                      FieldCase{"OverlayTop", Field::Overlay, 63, 63, 0xFC0u},
                      FieldCase{"OverlayAboveTop", Field::Overlay, 200, 63, 0xFC0u},
                      FieldCase{"WeightZero", Field::Weight, 0, 0, 0x0u},
                      FieldCase{"WeightOne", Field::Weight, 1, 1, 0x1000u},
                      FieldCase{"WeightTop", Field::Weight, 255, 255, 0xFF000u},
                      FieldCase{"WeightAboveTop", Field::Weight, 256, 255, 0xFF000u},
                      FieldCase{"WeightBelowZero", Field::Weight, -5, 0, 0x0u},
                      FieldCase{"PaintedSet", Field::Painted, 1, 1, 0x100000u},
                      FieldCase{"PaintedCleared", Field::Painted, 0, 0, 0x0u}),
    [](const auto& info) { return info.param.name; });

TEST(TexelLayout, FourBytesWithHolesAndReservedBitsApart) {
    static_assert(sizeof(Texel) == 4);
    EXPECT_EQ(Texel().bits(), 0u);
    EXPECT_EQ(Texel::kHoleBits, 0x01E00000u);
    EXPECT_EQ(Texel::kReservedBits, 0xFE000000u);
    // Every bit belongs to exactly one part.
    const std::uint32_t parts[] = {
        0x3Fu, 0xFC0u, 0xFF000u, Texel::kPaintedBit, Texel::kHoleBits, Texel::kReservedBits};
    std::uint32_t all = 0;
    for (const std::uint32_t part : parts) {
        EXPECT_EQ(all & part, 0u) << std::hex << part;
        all |= part;
    }
    EXPECT_EQ(all, 0xFFFFFFFFu);
    const Texel t = Texel::of(5, 9, 77);
    EXPECT_EQ(t.bits(), 5u | (9u << 6) | (77u << 12));
}

struct ShowsCase {
    std::string name;
    Texel texel;
    int material;
    bool shows;
};

void PrintTo(const ShowsCase& c, std::ostream* out) {
    *out << c.name;
}

class TexelShows : public ::testing::TestWithParam<ShowsCase> {};

// A material shows where it holds a share above zero: the base below full weight, the overlay
// above zero weight.
TEST_P(TexelShows, WhereItHoldsAShare) {
    const ShowsCase& c = GetParam();
    EXPECT_EQ(c.texel.shows(c.material), c.shows);
    VertexFilter filter(PaintFilters{.whereShows = c.material});
    EXPECT_EQ(filter.passes(c.texel, 0.0, glm::dvec3(0, 1, 0)), c.shows);
}

INSTANTIATE_TEST_SUITE_P(
    Paint, TexelShows,
    ::testing::Values(ShowsCase{"UnpaintedShowsGround", Texel(), 0, true},
                      ShowsCase{"UnpaintedShowsNothingElse", Texel(), 1, false},
                      ShowsCase{"BaseAtWeightZero", Texel::of(3, 7, 0), 3, true},
                      ShowsCase{"OverlayAtWeightZero", Texel::of(3, 7, 0), 7, false},
                      ShowsCase{"OverlayAtWeightOne", Texel::of(3, 7, 1), 7, true},
                      ShowsCase{"BaseAtWeight254", Texel::of(3, 7, 254), 3, true},
                      ShowsCase{"BaseAtFullWeight", Texel::of(3, 7, 255), 3, false},
                      ShowsCase{"OverlayAtFullWeight", Texel::of(3, 7, 255), 7, true},
                      ShowsCase{"BothSlotsAtFullWeight", Texel::of(4, 4, 255), 4, true},
                      ShowsCase{"FlagsShowNothing", Texel(0xFFF00000u | 2u), 2, true},
                      ShowsCase{"NeitherSlot", Texel::of(3, 7, 100), 5, false}),
    [](const auto& info) { return info.param.name; });

enum class Op { Paint, Spray, Replace, Smooth };

struct MixCase {
    std::string name;
    Texel old;
    Op op;
    int material;  // painted, sprayed, put in; for smooth the neighbours' lone material
    int from;      // replace only
    double amount;
    Texel expected;
};

void PrintTo(const MixCase& c, std::ostream* out) {
    *out << c.name;
}

class TexelModes : public ::testing::TestWithParam<MixCase> {};

TEST_P(TexelModes, MixAndStore) {
    const MixCase& c = GetParam();
    Texel got;
    switch (c.op) {
        case Op::Paint:
            got = paint::raiseTo(c.old, c.material, c.amount);
            break;
        case Op::Spray:
            got = paint::spray(c.old, c.material, c.amount);
            break;
        case Op::Replace:
            got = paint::replace(c.old, c.from, c.material, c.amount);
            break;
        case Op::Smooth: {
            paint::Mix neighbours;
            neighbours.add(c.material, 1.0);
            got = paint::smoothTowards(c.old, neighbours, c.amount);
            break;
        }
    }
    EXPECT_EQ(got.bits(), c.expected.bits())
        << "got base " << got.base() << " overlay " << got.overlay() << " weight " << got.weight();
}

// Shares in 255ths; a weight is the overlay's share of the two kept, rounded half up.
INSTANTIATE_TEST_SUITE_P(
    Paint, TexelModes,
    ::testing::Values(
        // Full amount: the material alone, in both slots.
        MixCase{"PaintFull", Texel(), Op::Paint, 5, 0, 1.0, Texel::of(5, 5, 0)},
        // Half: 127.5 rounds up; the ground keeps the base slot on the tie.
        MixCase{"PaintHalf", Texel(), Op::Paint, 5, 0, 0.5, Texel::of(0, 5, 128)},
        // Already 0.4 of the material: a weaker paint changes nothing, bit for bit.
        MixCase{"PaintWeakerThanHeld", Texel(0x80000000u | Texel::of(2, 5, 102).bits()), Op::Paint,
                5, 0, 0.3, Texel(0x80000000u | Texel::of(2, 5, 102).bits())},
        // Three materials: 2 (.299), 3 (.301), 5 (.4); 2 goes, 3 keeps its slot, 5 takes the
        // base: 3's weight .301 / .701 × 255 = 109.5 → 110.
        MixCase{"PaintDropsTheSmallest", Texel::of(2, 3, 128), Op::Paint, 5, 0, 0.4,
                Texel::of(5, 3, 110)},
        // Hole and reserved bits pass through.
        MixCase{"PaintKeepsOtherBits", Texel(0xFFE00000u), Op::Paint, 9, 0, 1.0,
                Texel(0xFFE00000u | Texel::of(9, 9, 0).bits())},
        // One eighth of a full share per step, as an overlay.
        MixCase{"SprayOnce", Texel(), Op::Spray, 6, 0, 1.0, Texel::of(0, 6, 32)},
        MixCase{"SprayHalfAmount", Texel(), Op::Spray, 6, 0, 0.5, Texel::of(0, 6, 16)},
        MixCase{"SprayToFull", Texel::of(0, 6, 240), Op::Spray, 6, 0, 1.0, Texel::of(6, 6, 0)},
        // The replacing material takes the slot of the one it replaces.
        MixCase{"ReplaceOverlayWhole", Texel::of(2, 3, 100), Op::Replace, 7, 3, 1.0,
                Texel::of(2, 7, 100)},
        MixCase{"ReplaceBaseWhole", Texel::of(2, 3, 100), Op::Replace, 7, 2, 1.0,
                Texel::of(7, 3, 100)},
        // Half of 3's share moves to 7: equal shares, and 3 stays on the tie it held first.
        MixCase{"ReplaceHalfTie", Texel::of(2, 3, 100), Op::Replace, 7, 3, 0.5,
                Texel::of(2, 3, 62)},
        MixCase{"ReplaceIntoTheOtherSlot", Texel::of(2, 3, 100), Op::Replace, 2, 3, 1.0,
                Texel::of(2, 2, 0)},
        MixCase{"ReplaceAbsentMaterial", Texel::of(2, 3, 100), Op::Replace, 7, 4, 1.0,
                Texel::of(2, 3, 100)},
        // A quarter of the way to the neighbours' material.
        MixCase{"SmoothTowardsNeighbours", Texel::of(1, 1, 0), Op::Smooth, 4, 0, 0.25,
                Texel::of(1, 4, 64)},
        MixCase{"SmoothAmongEquals", Texel::of(4, 4, 0), Op::Smooth, 4, 0, 0.5,
                Texel::of(4, 4, 0)}),
    [](const auto& info) { return info.param.name; });

// Two new materials of equal share: the lower number takes the base.
TEST(TexelSettle, NewMaterialsOnATieGoByNumber) {
    paint::Mix mix;
    mix.add(9, 0.5);
    mix.add(4, 0.5);
    EXPECT_EQ(paint::settle(Texel::of(1, 2, 10), mix).bits(), Texel::of(4, 9, 128).bits());
}

// Painting the same amount again, or spraying until nothing is left to add, reaches a texel
// that stays: quantising never leaves a step undoing or redoing its own rounding.
TEST(TexelSettle, RepeatedStepsSettle) {
    for (const double amount : {0.1, 0.2996, 0.5, 0.77, 0.999}) {
        const Texel once = paint::raiseTo(Texel::of(2, 3, 90), 5, amount);
        EXPECT_EQ(paint::raiseTo(once, 5, amount).bits(), once.bits()) << amount;
    }
    Texel sprayed;
    for (int i = 0; i < 8; ++i) {
        sprayed = paint::spray(sprayed, 6, 1.0);
    }
    EXPECT_EQ(sprayed.bits(), Texel::of(6, 6, 0).bits());
    EXPECT_EQ(paint::spray(sprayed, 6, 1.0).bits(), sprayed.bits());
}

}  // namespace
}  // namespace ridgemere
