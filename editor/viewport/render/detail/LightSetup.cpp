/*
 * Walks the collected lights once, adding each to sums or fixed-size arrays in view space, then
 * copies the result to a program with plain uniform calls. gatherLights needs only the scene and
 * the view matrix and makes no GL calls; setLightUniforms only reads the PassLights it is given,
 * so one gathered set can serve several programs drawn with the same view. Another view needs a
 * new gathering, because positions and directions are already transformed.
 */
#include "editor/viewport/render/detail/LightSetup.h"

#include <cmath>
#include <string>

#include <glm/gtc/type_ptr.hpp>

namespace ridgemere {

namespace {

namespace sh = shaders;

// Whether another light of a kind fits; warns (once) when it does not.
bool roomFor(int count, int max, const char* kind, WarnOnce& warn) {
    // The count is also the next free index, so a count equal to max means the arrays are full.
    if (count < max) {
        return true;
    }
    warn("more than " + std::to_string(max) + " " + kind + " lights; the others light nothing");
    return false;
}

}  // namespace

PassLights gatherLights(const Collected& scene, const glm::mat4& view, int shadowMaps,
                        WarnOnce& warn) {
    PassLights lights;
    // Directions use only the upper 3x3 part, since the view's translation must not move them;
    // each is normalised afterwards in case the matrix holds a scale.
    const glm::mat3 viewRotation(view);
    lights.hemisphereDirection = glm::normalize(viewRotation * glm::vec3(0, 1, 0));
    int shadowIndex = 0;
    for (const auto& entry : scene.lights) {
        Light* light = entry.light;
        const glm::vec3 radiance = light->color * light->intensity;
        const glm::vec3 position(entry.world[3]);
        // The first type that matches decides; a light of a type not tested here adds nothing.
        if (dynamic_cast<AmbientLight*>(light) != nullptr) {
            lights.ambient += radiance;
        } else if (auto* hemisphere = dynamic_cast<HemisphereLight*>(light)) {
            lights.hemisphereSky += radiance;
            lights.hemisphereGround += hemisphere->groundColor * light->intensity;
        } else if (auto* directional = dynamic_cast<DirectionalLight*>(light)) {
            GLint shadow = -1;
            // The index is taken before the room check, so a light dropped for want of room still
            // uses up its shadow map and later lights keep their numbers. With two maps and three
            // casters the indices are 0, 1 and -1.
            if (directional->castShadow && shadowIndex < shadowMaps) {
                shadow = shadowIndex++;
            }
            if (!roomFor(lights.directionalCount, sh::kMaxDirectionalLights, "directional", warn)) {
                continue;
            }
            const int i = lights.directionalCount++;
            glm::vec3 toLight = position - directional->target;
            // A light sitting exactly on its target has no direction, and normalising a zero
            // vector would give NaN; it then shines from straight above.
            toLight =
                glm::dot(toLight, toLight) > 0.0f ? glm::normalize(toLight) : glm::vec3(0, 1, 0);
            lights.directionalDirection[i] = glm::normalize(viewRotation * toLight);
            lights.directionalColor[i] = radiance;
            lights.directionalShadow[i] = shadow;
        } else if (auto* point = dynamic_cast<PointLight*>(light)) {
            if (!roomFor(lights.pointCount, sh::kMaxPointLights, "point", warn)) {
                continue;
            }
            const int i = lights.pointCount++;
            lights.pointPosition[i] = glm::vec3(view * glm::vec4(position, 1.0f));
            lights.pointColor[i] = radiance;
            lights.pointDistance[i] = point->distance;
            lights.pointDecay[i] = point->decay;
        } else if (auto* spot = dynamic_cast<SpotLight*>(light)) {
            if (!roomFor(lights.spotCount, sh::kMaxSpotLights, "spot", warn)) {
                continue;
            }
            const int i = lights.spotCount++;
            lights.spotPosition[i] = glm::vec3(view * glm::vec4(position, 1.0f));
            // A spot light points down its own negative Z axis, the third column of its world
            // matrix.
            const glm::vec3 forward = -glm::vec3(entry.world[2]);
            lights.spotDirection[i] = glm::normalize(viewRotation * forward);
            lights.spotColor[i] = radiance;
            lights.spotDistance[i] = spot->distance;
            lights.spotDecay[i] = spot->decay;
            // Cosines fall as angles grow, so the wider outer cone has the smaller value: pi/3
            // gives 0.5, pi/6 about 0.87.
            lights.spotOuterCos[i] = std::cos(spot->outerConeAngle);
            lights.spotInnerCos[i] = std::cos(spot->innerConeAngle);
        }
    }
    return lights;
}

void setLightUniforms(const GlFunctions& gl, const Program& program, const PassLights& l) {
    const auto& loc = program.location;
    if (loc[Uniform::ambientLightColor] < 0) {
        return;  // no lights in this program
    }
    gl.glUniform3fv(loc[Uniform::ambientLightColor], 1, glm::value_ptr(l.ambient));
    gl.glUniform3fv(loc[Uniform::hemisphereSkyColor], 1, glm::value_ptr(l.hemisphereSky));
    gl.glUniform3fv(loc[Uniform::hemisphereGroundColor], 1, glm::value_ptr(l.hemisphereGround));
    gl.glUniform3fv(loc[Uniform::hemisphereDirection], 1, glm::value_ptr(l.hemisphereDirection));
    // Only the first n entries are sent and n itself is not, so array elements past n keep
    // whatever the program held before.
    if (const GLsizei n = l.directionalCount; n > 0) {
        gl.glUniform3fv(loc[Uniform::directionalLightDirection], n,
                        glm::value_ptr(l.directionalDirection[0]));
        gl.glUniform3fv(loc[Uniform::directionalLightColor], n,
                        glm::value_ptr(l.directionalColor[0]));
        gl.glUniform1iv(loc[Uniform::directionalLightShadow], n, l.directionalShadow.data());
    }
    if (const GLsizei n = l.pointCount; n > 0) {
        gl.glUniform3fv(loc[Uniform::pointLightPosition], n, glm::value_ptr(l.pointPosition[0]));
        gl.glUniform3fv(loc[Uniform::pointLightColor], n, glm::value_ptr(l.pointColor[0]));
        gl.glUniform1fv(loc[Uniform::pointLightDistance], n, l.pointDistance.data());
        gl.glUniform1fv(loc[Uniform::pointLightDecay], n, l.pointDecay.data());
    }
    if (const GLsizei n = l.spotCount; n > 0) {
        gl.glUniform3fv(loc[Uniform::spotLightPosition], n, glm::value_ptr(l.spotPosition[0]));
        gl.glUniform3fv(loc[Uniform::spotLightDirection], n, glm::value_ptr(l.spotDirection[0]));
        gl.glUniform3fv(loc[Uniform::spotLightColor], n, glm::value_ptr(l.spotColor[0]));
        gl.glUniform1fv(loc[Uniform::spotLightDistance], n, l.spotDistance.data());
        gl.glUniform1fv(loc[Uniform::spotLightDecay], n, l.spotDecay.data());
        gl.glUniform1fv(loc[Uniform::spotLightOuterCos], n, l.spotOuterCos.data());
        gl.glUniform1fv(loc[Uniform::spotLightInnerCos], n, l.spotInnerCos.data());
    }
}

}  // namespace ridgemere
