#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "editor/base/JsonText.h"
#include "editor/state/KeyValueStorage.h"
#include "editor/state/NumberRange.h"

// How a persisted store's record is read, checked and written: one record per store under its
// persist name, {"state":{...fields...,...extras...},"version":0}.
namespace ridgemere::stored {

using Json = nlohmann::ordered_json;

// An enumeration stored by name. The names are its stored form only: in memory the field holds
// the enumeration, so nothing past the record reads or compares the text.
template <class State>
struct NamedMember {
    std::string_view (*name)(const State&);
    bool (*take)(State&, std::string_view);  // false: no value has that name
};

template <class E, std::size_t N>
using NameTable = std::array<std::pair<E, std::string_view>, N>;

template <class Member>
struct MemberTraits;
template <class S, class V>
struct MemberTraits<V S::*> {
    using State = S;
    using Value = V;
};

// The stored form of an enumeration field: named<&SculptingState::chiselEffect, effectNames>().
// Every value of the enumeration must have a name in the table.
template <auto Member, const auto& Names>
constexpr auto named() {
    using State = typename MemberTraits<decltype(Member)>::State;
    return NamedMember<State>{
        [](const State& state) {
            for (const auto& [value, name] : Names) {
                if (value == state.*Member) {
                    return name;
                }
            }
            return std::string_view{};
        },
        [](State& state, std::string_view text) {
            for (const auto& [value, name] : Names) {
                if (name == text) {
                    state.*Member = value;
                    return true;
                }
            }
            return false;
        },
    };
}

template <class State>
struct Field {
    std::string_view name;
    std::variant<std::string State::*, double State::*, bool State::*, NamedMember<State>> member;
    std::optional<NumberRange> range = std::nullopt;  // numbers are clamped into it
    bool (*usable)(std::string_view) = nullptr;       // strings outside it fall back
};

// A stored value as it appears in a log line; long values are cut short.
std::string shown(const Json& value);
void warnUnusable(std::string_view persistName, std::string_view field, const Json& value,
                  const std::string& why, const Json& used);

template <class State>
Json stateJson(const State& state, std::span<const Field<State>> fields) {
    Json json = Json::object();
    for (const auto& field : fields) {
        std::visit(
            [&](const auto& member) {
                if constexpr (std::is_same_v<std::decay_t<decltype(member)>, NamedMember<State>>) {
                    json[std::string(field.name)] = std::string(member.name(state));
                } else {
                    json[std::string(field.name)] = state.*member;
                }
            },
            field.member);
    }
    for (const auto& [name, value] : state.extras.items()) {
        json[name] = value;
    }
    return json;
}

template <class State>
std::string recordTextOf(const State& state, std::span<const Field<State>> fields) {
    Json record = Json::object();
    record["state"] = stateJson(state, fields);
    record["version"] = 0;
    return toJsonText(record, JsonLayout::Compact);
}

// Takes one stored value into the field, or leaves the field's default with a warning when the
// editor cannot use the value.
template <class State>
void takeStoredValue(State& state, const Field<State>& field, const Json& value,
                     std::string_view persistName) {
    std::visit(
        [&](const auto& member) {
            if constexpr (std::is_same_v<std::decay_t<decltype(member)>, NamedMember<State>>) {
                const auto used = [&] { return Json(std::string(member.name(state))); };
                if (!value.is_string()) {
                    warnUnusable(persistName, field.name, value, "which is not a string", used());
                } else if (!member.take(state, value.get_ref<const std::string&>())) {
                    warnUnusable(persistName, field.name, value, "which the editor does not offer",
                                 used());
                }
            } else {
                using Value = std::remove_reference_t<decltype(state.*member)>;
                Value& target = state.*member;
                if constexpr (std::is_same_v<Value, bool>) {
                    if (!value.is_boolean()) {
                        warnUnusable(persistName, field.name, value, "which is not a boolean",
                                     target);
                        return;
                    }
                    target = value.get<bool>();
                } else if constexpr (std::is_same_v<Value, double>) {
                    const double number = value.is_number() ? value.get<double>() : NAN;
                    if (!std::isfinite(number)) {
                        warnUnusable(persistName, field.name, value, "which is not a finite number",
                                     target);
                        return;
                    }
                    if (field.range && (number < field.range->min || number > field.range->max)) {
                        target = std::clamp(number, field.range->min, field.range->max);
                        warnUnusable(persistName, field.name, value,
                                     "outside " + formatNumber(field.range->min) + " to " +
                                         formatNumber(field.range->max),
                                     target);
                        return;
                    }
                    target = number;
                } else {
                    if (!value.is_string()) {
                        warnUnusable(persistName, field.name, value, "which is not a string",
                                     target);
                        return;
                    }
                    const auto& text = value.get_ref<const std::string&>();
                    if (field.usable && !field.usable(text)) {
                        warnUnusable(persistName, field.name, value,
                                     "which the editor does not offer", target);
                        return;
                    }
                    target = text;
                }
            }
        },
        field.member);
}

// Merge step: defaults, then every stored member over the field of its name; members without
// a field are kept, after the fields, in their stored order.
template <class State>
State mergeStored(const Json& stored, std::span<const Field<State>> fields,
                  std::string_view persistName) {
    State state;
    if (!stored.is_object()) {
        return state;
    }
    for (const auto& [name, value] : stored.items()) {
        // Clang before 16 cannot capture a structured binding, hence the named capture.
        const auto field = std::find_if(fields.begin(), fields.end(),
                                        [&key = name](const auto& f) { return f.name == key; });
        if (field != fields.end()) {
            takeStoredValue(state, *field, value, persistName);
        } else {
            state.extras[name] = value;
        }
    }
    return state;
}

enum class LoadOutcome {
    Unavailable,  // work in memory only
    Invalid,      // keep the defaults, write nothing
    Merge,        // merge `state` (null: nothing stored) and write the record back
};

struct Loaded {
    LoadOutcome outcome;
    Json state;
};

// Reads and parses the stored record; logs what goes wrong.
Loaded loadRecord(KeyValueStorage* storage, std::string_view persistName);

// Writes the whole record under the persist name; failures are logged, never retried, and
// leave the state in memory in force (the next set writes the whole record again).
void writeRecordText(KeyValueStorage* storage, std::string_view persistName,
                     const std::function<std::string()>& text);

template <class State>
void writeRecord(KeyValueStorage* storage, std::string_view persistName, const State& state,
                 std::span<const Field<State>> fields) {
    writeRecordText(storage, persistName, [&] { return recordTextOf(state, fields); });
}

// Rehydration of one persisted store; returns the merged state, or nothing when the defaults
// stay without a write. Clears `storage` when the store has to work in memory.
template <class State>
std::optional<State> hydrate(KeyValueStorage*& storage, std::string_view persistName,
                             std::span<const Field<State>> fields) {
    Loaded loaded = loadRecord(storage, persistName);
    switch (loaded.outcome) {
        case LoadOutcome::Unavailable:
            storage = nullptr;
            return std::nullopt;
        case LoadOutcome::Invalid:
            return std::nullopt;
        case LoadOutcome::Merge:
            break;
    }
    return mergeStored(loaded.state, fields, persistName);
}

}  // namespace ridgemere::stored
