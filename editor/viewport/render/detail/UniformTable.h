/*
 * Expands a single macro list into an enum, a table of names and texture units, and a count, so
 * that the three cannot drift apart. An enumerator's value is its row number in the table, and
 * UniformLocations relies on this by storing one location per row and reading it back by
 * enumerator.
 */
#pragma once

// Private to the renderer: the uniforms it sets itself, in one table. Each row gives the GLSL
// name (which is also the enumerator) and, for samplers, the texture unit it reads.

#include <array>
#include <cstddef>

#include "editor/viewport/render/detail/GlFunctions.h"
#include "editor/viewport/render/detail/TextureUnits.h"

namespace ridgemere {

// Negative because 0 is a real texture unit, the one used by map.
inline constexpr int kNotSampler = -1;

// A new uniform needs a row here and nothing else in this header. The name is turned into the
// string as it stands, so it must match the GLSL declaration exactly; renaming a row without the
// shader leaves the two unconnected. The order is free, since enum and table both follow it.
#define RIDGEMERE_RENDERER_UNIFORMS(X)         \
    X(modelMatrix, kNotSampler)                \
    X(viewMatrix, kNotSampler)                 \
    X(projectionMatrix, kNotSampler)           \
    X(modelViewMatrix, kNotSampler)            \
    X(normalMatrix, kNotSampler)               \
    X(cameraPosition, kNotSampler)             \
    X(toneMappingExposure, kNotSampler)        \
    X(baseColor, kNotSampler)                  \
    X(alphaTest, kNotSampler)                  \
    X(metalness, kNotSampler)                  \
    X(roughness, kNotSampler)                  \
    X(emissive, kNotSampler)                   \
    X(normalScale, kNotSampler)                \
    X(occlusionStrength, kNotSampler)          \
    X(map, kUnitMap)                           \
    X(mapTransform, kNotSampler)               \
    X(mapTexCoord, kNotSampler)                \
    X(metalRoughnessMap, kUnitMetalRoughness)  \
    X(metalRoughnessMapTransform, kNotSampler) \
    X(metalRoughnessMapTexCoord, kNotSampler)  \
    X(normalMap, kUnitNormal)                  \
    X(normalMapTransform, kNotSampler)         \
    X(normalMapTexCoord, kNotSampler)          \
    X(occlusionMap, kUnitOcclusion)            \
    X(occlusionMapTransform, kNotSampler)      \
    X(occlusionMapTexCoord, kNotSampler)       \
    X(emissiveMap, kUnitEmissive)              \
    X(emissiveMapTransform, kNotSampler)       \
    X(emissiveMapTexCoord, kNotSampler)        \
    X(ambientLightColor, kNotSampler)          \
    X(hemisphereSkyColor, kNotSampler)         \
    X(hemisphereGroundColor, kNotSampler)      \
    X(hemisphereDirection, kNotSampler)        \
    X(directionalLightDirection, kNotSampler)  \
    X(directionalLightColor, kNotSampler)      \
    X(directionalLightShadow, kNotSampler)     \
    X(pointLightPosition, kNotSampler)         \
    X(pointLightColor, kNotSampler)            \
    X(pointLightDistance, kNotSampler)         \
    X(pointLightDecay, kNotSampler)            \
    X(spotLightPosition, kNotSampler)          \
    X(spotLightDirection, kNotSampler)         \
    X(spotLightColor, kNotSampler)             \
    X(spotLightDistance, kNotSampler)          \
    X(spotLightDecay, kNotSampler)             \
    X(spotLightOuterCos, kNotSampler)          \
    X(spotLightInnerCos, kNotSampler)          \
    X(shadowMap0, kUnitShadow0)                \
    X(shadowMap1, kUnitShadow1)                \
    X(shadowMatrix, kNotSampler)               \
    X(shadowBias, kNotSampler)                 \
    X(shadowNormalBias, kNotSampler)           \
    X(shadowTexelSize, kNotSampler)            \
    X(lightViewProjection, kNotSampler)        \
    X(image, kUnitImage)

enum class Uniform : int {
#define RIDGEMERE_UNIFORM_ENUMERATOR(name, unit) name,
    // Each row becomes one enumerator, counted from 0: modelMatrix is 0, viewMatrix is 1 and map,
    // the fifteenth row, is 14.
    RIDGEMERE_RENDERER_UNIFORMS(RIDGEMERE_UNIFORM_ENUMERATOR)
#undef RIDGEMERE_UNIFORM_ENUMERATOR
};

// One row of the table. A samplerUnit of 0 or more is the unit that the sampler is to be pointed
// at.
struct UniformRow {
    const char* name;
    int samplerUnit;  // kNotSampler for values
};

// Indexed by the enumerator's value: row 14 holds the name "map" and kUnitMap.
inline constexpr UniformRow kUniformTable[] = {
#define RIDGEMERE_UNIFORM_ROW(name, unit) {#name, unit},
    RIDGEMERE_RENDERER_UNIFORMS(RIDGEMERE_UNIFORM_ROW)
#undef RIDGEMERE_UNIFORM_ROW
};

// Follows the list by itself and sizes the location array below.
inline constexpr std::size_t kUniformCount = std::size(kUniformTable);

// Where each of the table's uniforms sits in one program (-1: not used by it).
class UniformLocations {
  public:
    // GLint elements would otherwise start with indeterminate values, and 0 would not do as a
    // marker because it is a valid location. GL ignores glUniform calls on location -1, so callers
    // may set an absent uniform without checking.
    UniformLocations() { at_.fill(-1); }
    // For reading by name. Uniform is a scoped enum and does not convert to an integer, so an
    // enumerator always picks this overload, even on an object that is not const.
    GLint operator[](Uniform uniform) const { return at_[static_cast<std::size_t>(uniform)]; }
    // For filling in by row number, in step with kUniformTable. The row must be below
    // kUniformCount, as nothing checks it.
    GLint& operator[](std::size_t row) { return at_[row]; }

  private:
    std::array<GLint, kUniformCount> at_;
};

}  // namespace ridgemere
