/*
 * Reads loosely typed glTF extension values through a lookup that tolerates null: extension and
 * field return null for what is absent or of the wrong kind, and number, integer and numbers turn
 * that null into the fallback or an empty list. Calls can therefore be chained without checks
 * between them. The returned pointers refer into the caller's own map or value and last no longer
 * than it does.
 */
#include "editor/io/import/GltfValues.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ridgemere::gltf {

using tinygltf::Value;

// Clamping comes first because converting a double beyond float's range is undefined: 1e300 and
// infinity both end at about 3.4e38. NaN would pass through clamp, so it is replaced separately.
float narrow(double v) {
    constexpr double m = std::numeric_limits<float>::max();
    return static_cast<float>(std::isnan(v) ? 0.0 : std::clamp(v, -m, m));
}

const Value* extension(const tinygltf::ExtensionMap& map, const char* name) {
    const auto it = map.find(name);
    return it != map.end() && it->second.IsObject() ? &it->second : nullptr;
}

const Value* field(const Value* object, const char* key) {
    if (object == nullptr || !object->IsObject() || !object->Has(key)) {
        return nullptr;
    }
    return &object->Get(key);
}

double number(const Value* object, const char* key, double fallback) {
    const Value* v = field(object, key);
    return v != nullptr && v->IsNumber() ? v->GetNumberAsDouble() : fallback;
}

int integer(const Value* object, const char* key, int fallback) {
    const Value* v = field(object, key);
    if (v == nullptr || !v->IsNumber()) {
        return fallback;
    }
    const double d = v->GetNumberAsDouble();
    // NaN fails the first test because it differs from itself, and infinity fails the range tests,
    // so the cast below is always defined. 2.0 gives 2, while 2.5 gives the fallback.
    if (d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max()) {
        return fallback;
    }
    return static_cast<int>(d);
}

std::vector<double> numbers(const Value* object, const char* key) {
    std::vector<double> out;
    const Value* v = field(object, key);
    if (v != nullptr && v->IsArray()) {
        for (std::size_t i = 0; i < v->ArrayLen(); ++i) {
            const Value& e = v->Get(static_cast<int>(i));
            // The 0 keeps later elements at their index: [1, "x", 3] reads as 1, 0, 3, which
            // vec3Of still accepts.
            out.push_back(e.IsNumber() ? e.GetNumberAsDouble() : 0.0);
        }
    }
    return out;
}

glm::vec3 vec3Of(const std::vector<double>& v, glm::vec3 fallback) {
    return v.size() == 3 ? glm::vec3(narrow(v[0]), narrow(v[1]), narrow(v[2])) : fallback;
}

}  // namespace ridgemere::gltf
