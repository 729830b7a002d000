#pragma once

// Private to the renderer: the scene's lights turned into the uniforms of one pass, in that
// pass's view space.

#include <array>

#include <glm/glm.hpp>

#include "editor/viewport/render/detail/GlFunctions.h"
#include "editor/viewport/render/detail/ProgramCache.h"
#include "editor/viewport/render/detail/SceneCollect.h"
#include "editor/viewport/render/detail/Shaders.h"
#include "editor/viewport/render/detail/WarnOnce.h"

namespace ridgemere {

struct PassLights {
    glm::vec3 ambient{0.0f};
    glm::vec3 hemisphereSky{0.0f};
    glm::vec3 hemisphereGround{0.0f};
    glm::vec3 hemisphereDirection{0.0f, 1.0f, 0.0f};
    int directionalCount = 0;
    std::array<glm::vec3, shaders::kMaxDirectionalLights> directionalDirection{};
    std::array<glm::vec3, shaders::kMaxDirectionalLights> directionalColor{};
    std::array<GLint, shaders::kMaxDirectionalLights> directionalShadow{};
    int pointCount = 0;
    std::array<glm::vec3, shaders::kMaxPointLights> pointPosition{};
    std::array<glm::vec3, shaders::kMaxPointLights> pointColor{};
    std::array<float, shaders::kMaxPointLights> pointDistance{};
    std::array<float, shaders::kMaxPointLights> pointDecay{};
    int spotCount = 0;
    std::array<glm::vec3, shaders::kMaxSpotLights> spotPosition{};
    std::array<glm::vec3, shaders::kMaxSpotLights> spotDirection{};
    std::array<glm::vec3, shaders::kMaxSpotLights> spotColor{};
    std::array<float, shaders::kMaxSpotLights> spotDistance{};
    std::array<float, shaders::kMaxSpotLights> spotDecay{};
    std::array<float, shaders::kMaxSpotLights> spotOuterCos{};
    std::array<float, shaders::kMaxSpotLights> spotInnerCos{};

    LightCounts counts(int shadowMaps) const {
        return {directionalCount, pointCount, spotCount, shadowMaps};
    }
};

// Ambient and hemisphere lights are summed; directional, point and spot lights beyond what
// the programs hold are left out with a warning. The first shadowMaps shadow-casting
// directional lights sample the shadow maps in order.
PassLights gatherLights(const Collected& scene, const glm::mat4& view, int shadowMaps,
                        WarnOnce& warn);

// Sets the light uniforms of a lit program (the one in use); unlit programs are left alone.
void setLightUniforms(const GlFunctions& gl, const Program& program, const PassLights& lights);

}  // namespace ridgemere
