/*
 * Computes the colour of a daylight sky on the CPU for one view direction. Sun strength and the
 * two scattering coefficients come first, then the loss along the view path, then the light
 * scattered towards the eye, and last the sun's disc and a gamma curve. The fragment and vertex
 * shaders in SkyBox.cpp repeat these steps, so a changed constant or formula must change in both
 * places.
 */
#include "editor/viewport/lighting/Sky.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ridgemere {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kCutoffAngle = 1.6110731556870734;
constexpr double kSunDiscCosine = 0.999956676946448443553574619906976478926848692873900859324;
const glm::dvec3 kTotalRayleigh(5.804542996261093e-6, 1.3562911419845635e-5, 3.0265902468824876e-5);
const glm::dvec3 kMieConst(1.8399918514433978e14, 2.7798023919660528e14, 4.0790479543861094e14);

double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

glm::dvec3 pow3(const glm::dvec3& v, double e) {
    return {std::pow(v.x, e), std::pow(v.y, e), std::pow(v.z, e)};
}

glm::dvec3 exp3(const glm::dvec3& v) {
    return {std::exp(v.x), std::exp(v.y), std::exp(v.z)};
}

}  // namespace

glm::dvec3 skyRadiance(const SkyParameters& sky, const glm::dvec3& viewDirection) {
    const glm::dvec3 up = sky.up;
    const glm::dvec3 sunDir = glm::normalize(sky.sunPosition);
    // The clamp keeps rounding from pushing the cosine outside the range of acos; up must have
    // unit length.
    const double zenithCos = std::clamp(glm::dot(sunDir, up), -1.0, 1.0);
    const double sunE =
        1000.0 * std::max(0.0, 1.0 - std::exp(-(kCutoffAngle - std::acos(zenithCos)) / 1.5));
    // With the sun at or above y = 0 the exponential is at least 1, so sunFade is 1 and the
    // Rayleigh strength stays as set.
    const double sunFade = 1.0 - std::clamp(1.0 - std::exp(sky.sunPosition.y / 450000.0), 0.0, 1.0);
    const double rayleighCoefficient = sky.rayleigh - (1.0 - sunFade);
    const glm::dvec3 betaR = kTotalRayleigh * rayleighCoefficient;
    const double c = 0.2 * sky.turbidity * 1e-17;
    const glm::dvec3 betaM = 0.434 * c * kMieConst * sky.mieCoefficient;

    const glm::dvec3 v = glm::normalize(viewDirection);
    // Directions below the horizon are treated as the horizon, which keeps the base of the next
    // power positive: 93.885 - 90 = 3.885.
    const double zenithAngle = std::acos(std::max(0.0, glm::dot(up, v)));
    const double inverse =
        1.0 / (std::cos(zenithAngle) + 0.15 * std::pow(93.885 - zenithAngle * 180.0 / kPi, -1.253));
    const double sR = 8400.0 * inverse;
    const double sM = 1250.0 * inverse;
    const glm::dvec3 fex = exp3(-(betaR * sR + betaM * sM));

    const double cosTheta = glm::dot(v, sunDir);
    const double halfCos = cosTheta * 0.5 + 0.5;
    const double rPhase = 3.0 / (16.0 * kPi) * (1.0 + halfCos * halfCos);
    const double g = sky.mieDirectionalG;
    const double mPhase =
        1.0 / (4.0 * kPi) * (1.0 - g * g) / std::pow(1.0 - 2.0 * g * cosTheta + g * g, 1.5);
    const glm::dvec3 ratio = (betaR * rPhase + betaM * mPhase) / (betaR + betaM);

    glm::dvec3 lin = pow3(sunE * ratio * (1.0 - fex), 1.5);
    // Blend is 0 with the sun overhead and 1 with it on the horizon.
    const double blend = std::clamp(std::pow(1.0 - glm::dot(up, sunDir), 5.0), 0.0, 1.0);
    lin *= glm::mix(glm::dvec3(1.0), pow3(sunE * ratio * fex, 0.5), blend);

    glm::dvec3 l0 = 0.1 * fex;
    l0 += sunE * 19000.0 * fex * smoothstep(kSunDiscCosine, kSunDiscCosine + 0.00002, cosTheta);

    const glm::dvec3 tex = (lin + l0) * 0.04 + glm::dvec3(0.0, 0.0003, 0.00075);
    return pow3(tex, 1.0 / (1.2 + 1.2 * sunFade));
}

}  // namespace ridgemere
