/*
 * Computes the new texel for each kind of paint step. The operations spread the old texel's shares
 * and the change over a Mix, which can hold more materials than a texel, and settle() brings that
 * back to two slots and an 8-bit weight. spray() is a raiseTo() with a target just above the
 * present share. The functions share no state, and they hand back the old texel, bit for bit, when
 * the visible mix would not change.
 */
#include "editor/paint/TexelMix.h"

#include <algorithm>
#include <cmath>

namespace ridgemere::paint {

namespace {

constexpr double kFull = Texel::kMaxWeight;

// The materials the texel shows, in its slots: a material alone is the base, and nothing shows
// in the overlay slot (−1).
struct Slots {
    int base;
    int overlay;
};

Slots slotsOf(Texel t) {
    if (t.base() == t.overlay() || t.weight() == 0) {
        return {t.base(), -1};
    }
    if (t.weight() == Texel::kMaxWeight) {
        return {t.overlay(), -1};
    }
    return {t.base(), t.overlay()};
}

// Compares what shows, not the bits: base 3, overlay 7, weight 100 equals base 7, overlay 3,
// weight 155.
bool sameMix(Texel a, Texel b) {
    // Shares add up to 255 in both: equal shares of every material either holds is equality.
    return a.share(a.base()) == b.share(a.base()) && a.share(a.overlay()) == b.share(a.overlay()) &&
           a.share(b.base()) == b.share(b.base()) && a.share(b.overlay()) == b.share(b.overlay());
}

Texel withFields(Texel old, int base, int overlay, int weight) {
    // Starting from the old texel carries its flag, hole and reserved bits along.
    Texel t = old;
    t.setBase(base);
    t.setOverlay(overlay);
    t.setWeight(weight);
    return t;
}

}  // namespace

void Mix::add(int material, double share) {
    // Drops zero, negative and NaN shares, so every entry holds a share above zero.
    if (!(share > 0.0)) {
        return;
    }
    for (int i = 0; i < count_; ++i) {
        if (entries_[std::size_t(i)].material == material) {
            entries_[std::size_t(i)].share += share;
            return;
        }
    }
    // A full mix takes no further material, but those it holds can still grow.
    if (count_ < kMaxEntries) {
        entries_[std::size_t(count_++)] = {material, share};
    }
}

void Mix::addTexel(Texel texel, double factor) {
    add(texel.base(), (kFull - texel.weight()) / kFull * factor);
    add(texel.overlay(), texel.weight() / kFull * factor);
}

double Mix::share(int material) const {
    for (int i = 0; i < count_; ++i) {
        if (entries_[std::size_t(i)].material == material) {
            return entries_[std::size_t(i)].share;
        }
    }
    return 0.0;
}

// Keeps the two largest shares and scales them to fill the texel: 0.5, 0.3 and 0.2 with the 0.5 in
// the base slot give weight 96, from 255 × 0.3 / 0.8.
Texel settle(Texel old, const Mix& mix) {
    const Slots held = slotsOf(old);
    // Lower ranks win ties: what the texel held, then the lower material number.
    auto rank = [&](int material) {
        return material == held.base ? 0 : material == held.overlay ? 1 : 2 + material;
    };
    auto before = [&](const Mix::Entry& a, const Mix::Entry& b) {
        return a.share > b.share || (a.share == b.share && rank(a.material) < rank(b.material));
    };
    if (mix.size() == 0) {
        return old;
    }
    const Mix::Entry* first = &mix[0];
    const Mix::Entry* second = nullptr;
    for (int i = 1; i < mix.size(); ++i) {
        const Mix::Entry* e = &mix[i];
        if (before(*e, *first)) {
            second = first;
            first = e;
        } else if (second == nullptr || before(*e, *second)) {
            second = e;
        }
    }
    Texel result;
    if (second == nullptr) {
        result = withFields(old, first->material, first->material, 0);
    } else {
        // Which of the two sits in the base slot.
        const bool firstIsBase =
            first->material == held.base ||
            (second->material != held.base &&
             (second->material == held.overlay || first->material != held.overlay));
        const Mix::Entry& base = firstIsBase ? *first : *second;
        const Mix::Entry& overlay = firstIsBase ? *second : *first;
        const int weight =
            int(std::floor(kFull * overlay.share / (base.share + overlay.share) + 0.5));
        // A share that rounds to nothing leaves one material in both slots, so no unseen material
        // lingers.
        if (weight <= 0) {
            result = withFields(old, base.material, base.material, 0);
        } else if (weight >= Texel::kMaxWeight) {
            result = withFields(old, overlay.material, overlay.material, 0);
        } else {
            result = withFields(old, base.material, overlay.material, weight);
        }
    }
    return sameMix(old, result) ? old : result;
}

// Never lowers a share. With material 7 at 0.2 and a target of 0.6, rest is 0.4 / 0.8 = 0.5, so
// the other material goes from 0.8 to 0.4 and the sum stays 1.
Texel raiseTo(Texel old, int material, double target) {
    const double held = old.share(material) / kFull;
    target = std::min(target, 1.0);
    if (!(target > held)) {
        return old;
    }
    // The others keep their proportions in what is left; held < target ≤ 1.
    const double rest = (1.0 - target) / (1.0 - held);
    Mix mix;
    if (old.base() != material) {
        mix.add(old.base(), (kFull - old.weight()) / kFull * rest);
    }
    if (old.overlay() != material) {
        mix.add(old.overlay(), old.weight() / kFull * rest);
    }
    mix.add(material, target);
    return settle(old, mix);
}

Texel spray(Texel old, int material, double amount) {
    return raiseTo(old, material, old.share(material) / kFull + kSprayRate * amount);
}

Texel replace(Texel old, int from, int to, double amount) {
    const double held = old.share(from) / kFull;
    if (from == to || !(held > 0.0) || !(amount > 0.0)) {
        return old;
    }
    // The amount is a fraction of what is there: a share of 0.6 at amount 0.5 gives up 0.3.
    const double moved = held * std::min(amount, 1.0);
    Mix mix;
    mix.addTexel(old, 1.0);
    Mix result;
    for (int i = 0; i < mix.size(); ++i) {
        const Mix::Entry& e = mix[i];
        result.add(e.material, e.material == from ? e.share - moved : e.share);
    }
    // Adds to the share the new material may already have in the texel.
    result.add(to, moved);
    return settle(old, result);
}

// Expects the neighbours' shares to sum to 1. All of material 3, pulled 0.5 towards an even mix of
// 3 and 7, gives 0.75 and 0.25, stored as weight 64.
Texel smoothTowards(Texel old, const Mix& neighbours, double pull) {
    if (!(pull > 0.0) || neighbours.size() == 0) {
        return old;
    }
    pull = std::min(pull, 1.0);
    Mix mix;
    mix.addTexel(old, 1.0 - pull);
    for (int i = 0; i < neighbours.size(); ++i) {
        mix.add(neighbours[i].material, neighbours[i].share * pull);
    }
    return settle(old, mix);
}

}  // namespace ridgemere::paint
