/*
 * Draws the sky as a unit cube with its own shader, scaled up around the world origin. The vertex
 * shader works out what depends on the sun alone, and the fragment shader evaluates the scattering
 * for the direction from the origin to the interpolated cube point. makeSkyBox builds the mesh and
 * hands it to updateSkyBox, so first values and later changes take the same path. Uniform names
 * set there must match the declarations in the shader text.
 */
#include "editor/viewport/lighting/SkyBox.h"

#include "editor/scene/Primitives.h"

namespace ridgemere {

namespace {

// The same model as skyRadiance() in Sky.cpp, which tests compare against these pixels.
constexpr const char* kVertexShader = R"glsl(
uniform vec3 sunPosition;
uniform vec3 up;
uniform float rayleigh;
uniform float turbidity;
uniform float mieCoefficient;

out vec3 vWorldPosition;
out vec3 vSunDirection;
out vec3 vBetaR;
out vec3 vBetaM;
out vec3 vInverseBeta;
out float vSunE;
out float vBlend;
out float vGamma;

const float e = 2.71828182845904523536028747135266249775724709369995957;
const vec3 totalRayleigh = vec3(5.804542996261093E-6, 1.3562911419845635E-5, 3.0265902468824876E-5);
const vec3 MieConst = vec3(1.8399918514433978E14, 2.7798023919660528E14, 4.0790479543861094E14);
const float cutoffAngle = 1.6110731556870734;
const float steepness = 1.5;
const float EE = 1000.0;

float sunIntensity(float zenithAngleCos) {
    zenithAngleCos = clamp(zenithAngleCos, -1.0, 1.0);
    return EE * max(0.0, 1.0 - pow(e, -((cutoffAngle - acos(zenithAngleCos)) / steepness)));
}

void main() {
    vec4 worldPosition = modelMatrix * vec4(position, 1.0);
    vWorldPosition = worldPosition.xyz;
    gl_Position = projectionMatrix * viewMatrix * worldPosition;
    gl_Position.z = gl_Position.w;  // at the far plane

    // Everything that depends on the sun alone, once per vertex rather than per pixel.
    vSunDirection = normalize(sunPosition);
    vSunE = sunIntensity(dot(vSunDirection, up));
    float sunfade = 1.0 - clamp(1.0 - exp(sunPosition.y / 450000.0), 0.0, 1.0);
    float rayleighCoefficient = rayleigh - (1.0 * (1.0 - sunfade));
    vBetaR = totalRayleigh * rayleighCoefficient;
    float c = (0.2 * turbidity) * 10E-18;
    vBetaM = 0.434 * c * MieConst * mieCoefficient;
    vInverseBeta = 1.0 / (vBetaR + vBetaM);
    vBlend = clamp(pow(1.0 - dot(up, vSunDirection), 5.0), 0.0, 1.0);
    vGamma = 1.0 / (1.2 + (1.2 * sunfade));
}
)glsl";

// The model's powers of 2, 1.5 and 0.5 as products and square roots, and cos(acos(x)) as x:
// on a software rasteriser every pow() is a logarithm and an exponential per pixel, and the
// sky covers much of the picture.
constexpr const char* kFragmentShader = R"glsl(
uniform vec3 up;
uniform float mieDirectionalG;

in vec3 vWorldPosition;
in vec3 vSunDirection;
in vec3 vBetaR;
in vec3 vBetaM;
in vec3 vInverseBeta;
in float vSunE;
in float vBlend;
in float vGamma;

const float pi = 3.141592653589793238462643383279502884197169;
const float rayleighZenithLength = 8.4E3;
const float mieZenithLength = 1.25E3;
const float sunAngularDiameterCos = 0.999956676946448443553574619906976478926848692873900859324;
const float THREE_OVER_SIXTEENPI = 0.05968310365946075;
const float ONE_OVER_FOURPI = 0.07957747154594767;

void main() {
    vec3 direction = normalize(vWorldPosition);
    float zenithCos = max(0.0, dot(up, direction));
    float zenithAngle = acos(zenithCos);
    float inverse = 1.0 / (zenithCos + 0.15 * pow(93.885 - ((zenithAngle * 180.0) / pi), -1.253));
    vec3 Fex = exp(-(vBetaR * (rayleighZenithLength * inverse) + vBetaM * (mieZenithLength * inverse)));

    float cosTheta = dot(direction, vSunDirection);
    float halfCos = cosTheta * 0.5 + 0.5;
    float rPhase = THREE_OVER_SIXTEENPI * (1.0 + halfCos * halfCos);
    float g = mieDirectionalG;
    float hg = 1.0 - 2.0 * g * cosTheta + g * g;
    float mPhase = ONE_OVER_FOURPI * (1.0 - g * g) / (hg * sqrt(hg));
    vec3 ratio = vSunE * (vBetaR * rPhase + vBetaM * mPhase) * vInverseBeta;

    vec3 scattered = ratio * (1.0 - Fex);
    vec3 Lin = scattered * sqrt(scattered);
    Lin *= mix(vec3(1.0), sqrt(ratio * Fex), vBlend);

    vec3 L0 = vec3(0.1) * Fex;
    float sundisk = smoothstep(sunAngularDiameterCos, sunAngularDiameterCos + 0.00002, cosTheta);
    L0 += (vSunE * 19000.0 * Fex) * sundisk;

    vec3 texColor = (Lin + L0) * 0.04 + vec3(0.0, 0.0003, 0.00075);
    vec3 retColor = pow(texColor, vec3(vGamma));
    fragColor = ridgemereOutputColor(vec4(retColor, 1.0));
}
)glsl";

}  // namespace

// The returned mesh already carries every uniform the two shaders declare for the sky, so it can
// go straight into a scene. It keeps no link to the parameters passed in; later changes need a
// call to updateSkyBox.
std::shared_ptr<Mesh> makeSkyBox(const SkyParameters& sky) {
    auto material = std::make_shared<ShaderMaterial>();
    material->name = "SkyShader";
    material->programKey = "SkyShader";
    material->vertexShader = kVertexShader;
    material->fragmentShader = kFragmentShader;
    // The eye is inside the cube, so the faces to show are those turned away from the outside. The
    // renderer's mainPassCull turns this value into culling of front faces.
    material->side = Side::Back;
    // The sky lies at depth 1.0, the value the depth buffer is cleared to, and has no need to
    // record it.
    material->depthWrite = false;
    auto mesh = std::make_shared<Mesh>(makeBoxGeometry(1, 1, 1), material);
    mesh->name = "SkyBox";
    // The shader replaces the depth of each vertex, so the cube stays visible even where its real
    // position lies beyond the camera's far plane.
    mesh->frustumCulled = false;
    updateSkyBox(*mesh, sky);
    return mesh;
}

// Call this with a mesh from makeSkyBox: the cast below is unchecked and assumes a ShaderMaterial.
// The sun position must not be the zero vector, because the vertex shader normalizes it, and up
// must have unit length, because its dot products are used as cosines.
void updateSkyBox(Mesh& skyBox, const SkyParameters& sky) {
    // The cube has an edge of 1, so a distance of 512000 puts its faces 256000 from the origin.
    skyBox.scale = glm::vec3(static_cast<float>(sky.distance));
    auto& uniforms = static_cast<ShaderMaterial&>(*skyBox.material).uniforms;
    // Values are narrowed to float because the shaders declare float and vec3 uniforms, not double
    // ones.
    uniforms["sunPosition"] = glm::vec3(sky.sunPosition);
    uniforms["up"] = glm::vec3(sky.up);
    uniforms["rayleigh"] = static_cast<float>(sky.rayleigh);
    uniforms["turbidity"] = static_cast<float>(sky.turbidity);
    uniforms["mieCoefficient"] = static_cast<float>(sky.mieCoefficient);
    uniforms["mieDirectionalG"] = static_cast<float>(sky.mieDirectionalG);
}

}  // namespace ridgemere
