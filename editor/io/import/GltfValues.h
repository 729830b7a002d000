#pragma once

#include <string>
#include <vector>

#include <tiny_gltf.h>
#include <glm/glm.hpp>

// Reading the loosely typed values of glTF extensions, and glTF numbers into the scene graph's
// floats, with a fallback wherever a value is absent or of the wrong kind.
namespace ridgemere::gltf {

// A double as a float: NaN becomes 0, values beyond float's range its largest.
float narrow(double v);

// The extension object of that name, or null.
const tinygltf::Value* extension(const tinygltf::ExtensionMap& map, const char* name);
// The member key of an object value, or null (also when object is null or not an object).
const tinygltf::Value* field(const tinygltf::Value* object, const char* key);
double number(const tinygltf::Value* object, const char* key, double fallback);
// A whole number within int range, or fallback when absent or not one.
int integer(const tinygltf::Value* object, const char* key, int fallback);
// An array of numbers; elements that are not numbers read as 0.
std::vector<double> numbers(const tinygltf::Value* object, const char* key);

// Three numbers as a vector, or fallback when there are not exactly three.
glm::vec3 vec3Of(const std::vector<double>& v, glm::vec3 fallback);

}  // namespace ridgemere::gltf
