/*
 * Supplies the GLSL text from which programs are assembled. A prelude declares the matrices,
 * vertex inputs and colour output that the bodies use without declaring them, and a body adds
 * main() for mesh, depth or present drawing. The text is fixed; variants arise from the #define
 * lines put in front of it when a program is built. Names link the stages and the C++ side:
 * outputs of a vertex body must match the inputs of its fragment body, and uniforms are looked up
 * by name.
 */
#include "editor/viewport/render/detail/Shaders.h"

#include <array>
#include <utility>

namespace ridgemere::shaders {

// Gives the fixed location of a standard vertex input, or -1 for another name. The match is exact
// and case-sensitive, so "uv2" or "Position" counts as an extra attribute. instanceMatrix is not
// in the table, and ProgramCache tests for it separately.
int standardAttributeLocation(std::string_view name) {
    // These locations have to agree with the layout qualifiers in vertexPrelude, since vertex data
    // is bound by number and a mismatch would feed one attribute into another without a GL error.
    static constexpr std::array<std::pair<std::string_view, AttributeLocation>, 6> kStandard = {{
        {"position", kPosition},
        {"normal", kNormal},
        {"uv", kUv},
        {"uv1", kUv1},
        {"color", kColor},
        {"tangent", kTangent},
    }};
    for (const auto& [standardName, location] : kStandard) {
        if (name == standardName) {
            return static_cast<int>(location);
        }
    }
    return -1;
}

// Goes before each vertex body, custom ones included, so a body that declares one of these names
// again does not compile. Inputs and uniforms that a body leaves unused cost nothing, as the
// linker drops them.
std::string_view vertexPrelude() {
    // A mat4 input takes one location per column, so instanceMatrix occupies 8 to 11. It is
    // declared only with USE_INSTANCING, and bodies must put their uses of it under the same
    // #ifdef.
    return R"glsl(
uniform mat4 modelMatrix;
uniform mat4 viewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 modelViewMatrix;
uniform mat3 normalMatrix;
uniform vec3 cameraPosition;

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec2 uv1;
layout(location = 4) in vec4 color;
layout(location = 5) in vec4 tangent;
#ifdef USE_INSTANCING
layout(location = 8) in mat4 instanceMatrix;
#endif
)glsl";
}

// Repeats the matrix uniforms because each stage has to declare what it reads; with equal names
// and types they are one uniform in the linked program. Bodies write their result to fragColor.
std::string_view fragmentPrelude() {
    return R"glsl(
uniform mat4 modelMatrix;
uniform mat4 viewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 modelViewMatrix;
uniform mat3 normalMatrix;
uniform vec3 cameraPosition;

layout(location = 0) out vec4 fragColor;
)glsl";
}

// Applies the instance matrix before the model matrix, so instances are placed in the mesh's own
// space. Lighting inputs are passed on in view space, where the camera is the origin and the
// fragment shader gets the view direction as -vViewPosition. The world position goes along for the
// shadow lookup.
std::string_view meshVertex() {
    // Normals go through normalMatrix, but tangents lie in the surface and go through the
    // model-view matrix. tangent.w is a sign, passed through untouched, that gives the bitangent
    // its direction. FLIP_SIDED turns the normal round because back faces are the ones shown.
    return R"glsl(
out vec3 vViewPosition;
out vec3 vWorldPosition;
out vec3 vNormal;
out vec4 vTangent;
out vec2 vUv;
out vec2 vUv1;
out vec4 vColor;

void main() {
    vec4 local = vec4(position, 1.0);
    vec3 objectNormal = normal;
    vec3 objectTangent = tangent.xyz;
#ifdef USE_INSTANCING
    local = instanceMatrix * local;
    objectNormal = mat3(instanceMatrix) * objectNormal;
    objectTangent = mat3(instanceMatrix) * objectTangent;
#endif
    vec4 world = modelMatrix * local;
    vec4 view = viewMatrix * world;
    vViewPosition = view.xyz;
    vWorldPosition = world.xyz;
    vNormal = normalMatrix * objectNormal;
#ifdef FLIP_SIDED
    vNormal = -vNormal;
#endif
    vTangent = vec4(mat3(modelViewMatrix) * objectTangent, tangent.w);
    vUv = uv;
    vUv1 = uv1;
    vColor = color;
    gl_Position = projectionMatrix * view;
}
)glsl";
}

// Works out the surface colour first, then leaves early with it for MATERIAL_BASIC or lights it.
// The alpha test comes before OPAQUE sets alpha to 1, or cut-outs would pass thresholds they
// should fail. The lit branch calls functions that exist only under MATERIAL_STANDARD, so a
// variant needs one of the two material defines; materialFlags sets exactly one.
// ridgemereOutputColor comes from the colorOutputGlsl part that linkProgram inserts ahead of this
// body.
std::string_view meshFragment() {
    // Roughness stops at 0.03 because alpha2 of 0 would make the GGX term 0 / 0 in the highlight's
    // centre. Distance falloff is capped at 100, and a range of 0 or less means no cut-off: at
    // distance 5, range 10 and decay 2 it is 0.04 * 0.9375 * 0.9375 = 0.035. A spot cone with
    // cosines 0.9 inner and 0.8 outer gives 0.5 at 0.85, squared to 0.25. Occlusion dims indirect
    // light only: strength 0.5 and a sample of 0.4 leave 0.7. Shadow indices are 0, 1 or -1 for
    // none.
    return R"glsl(
#define PI 3.141592653589793

in vec3 vViewPosition;
in vec3 vWorldPosition;
in vec3 vNormal;
in vec4 vTangent;
in vec2 vUv;
in vec2 vUv1;
in vec4 vColor;

uniform vec4 baseColor;  // linear rgb, alpha = opacity
uniform float alphaTest;
uniform float metalness;
uniform float roughness;
uniform vec3 emissive;
uniform vec2 normalScale;
uniform float occlusionStrength;

#ifdef USE_MAP
uniform sampler2D map;
uniform mat3 mapTransform;
uniform int mapTexCoord;
#endif
#ifdef USE_METALROUGHNESS_MAP
uniform sampler2D metalRoughnessMap;
uniform mat3 metalRoughnessMapTransform;
uniform int metalRoughnessMapTexCoord;
#endif
#ifdef USE_NORMAL_MAP
uniform sampler2D normalMap;
uniform mat3 normalMapTransform;
uniform int normalMapTexCoord;
#endif
#ifdef USE_OCCLUSION_MAP
uniform sampler2D occlusionMap;
uniform mat3 occlusionMapTransform;
uniform int occlusionMapTexCoord;
#endif
#ifdef USE_EMISSIVE_MAP
uniform sampler2D emissiveMap;
uniform mat3 emissiveMapTransform;
uniform int emissiveMapTexCoord;
#endif

#ifdef MATERIAL_STANDARD
uniform vec3 ambientLightColor;
uniform vec3 hemisphereSkyColor;
uniform vec3 hemisphereGroundColor;
uniform vec3 hemisphereDirection;  // view space

// Light counts are compiled in: loops of a fixed length cost the software rasteriser far
// less than loops bounded by a uniform, and absent kinds cost nothing.
#if NUM_DIRECTIONAL_LIGHTS > 0
uniform vec3 directionalLightDirection[NUM_DIRECTIONAL_LIGHTS];  // view space, toward the light
uniform vec3 directionalLightColor[NUM_DIRECTIONAL_LIGHTS];
uniform int directionalLightShadow[NUM_DIRECTIONAL_LIGHTS];  // shadow map index or -1
#endif

#if NUM_POINT_LIGHTS > 0
uniform vec3 pointLightPosition[NUM_POINT_LIGHTS];  // view space
uniform vec3 pointLightColor[NUM_POINT_LIGHTS];
uniform float pointLightDistance[NUM_POINT_LIGHTS];
uniform float pointLightDecay[NUM_POINT_LIGHTS];
#endif

#if NUM_SPOT_LIGHTS > 0
uniform vec3 spotLightPosition[NUM_SPOT_LIGHTS];   // view space
uniform vec3 spotLightDirection[NUM_SPOT_LIGHTS];  // view space, the way the light shines
uniform vec3 spotLightColor[NUM_SPOT_LIGHTS];
uniform float spotLightDistance[NUM_SPOT_LIGHTS];
uniform float spotLightDecay[NUM_SPOT_LIGHTS];
uniform float spotLightOuterCos[NUM_SPOT_LIGHTS];
uniform float spotLightInnerCos[NUM_SPOT_LIGHTS];
#endif

#ifdef USE_SHADOWMAP
uniform sampler2DShadow shadowMap0;
uniform sampler2DShadow shadowMap1;
uniform mat4 shadowMatrix[MAX_SHADOW_MAPS];  // world to [0, 1] texture space and depth
uniform float shadowBias[MAX_SHADOW_MAPS];
uniform float shadowNormalBias[MAX_SHADOW_MAPS];
uniform vec2 shadowTexelSize[MAX_SHADOW_MAPS];

float filteredShadow(sampler2DShadow shadowMap, vec3 coord, vec2 texel) {
    // Four taps of the hardware's bilinear depth comparison half a texel around the point: a
    // 3 × 3 texel tent, soft at the edges for a quarter of the cost of a 3 × 3 tap grid.
    float lit = 0.0;
    lit += texture(shadowMap, vec3(coord.xy + vec2(-0.5, -0.5) * texel, coord.z));
    lit += texture(shadowMap, vec3(coord.xy + vec2(0.5, -0.5) * texel, coord.z));
    lit += texture(shadowMap, vec3(coord.xy + vec2(-0.5, 0.5) * texel, coord.z));
    lit += texture(shadowMap, vec3(coord.xy + vec2(0.5, 0.5) * texel, coord.z));
    return lit * 0.25;
}

float shadowFactor(int index, vec3 worldNormal) {
    vec3 world = vWorldPosition + worldNormal * shadowNormalBias[index];
    vec4 projected = shadowMatrix[index] * vec4(world, 1.0);
    vec3 coord = projected.xyz / projected.w;
    coord.z += shadowBias[index];
    // Outside the shadow camera's box nothing is known to be in shadow.
    if (any(lessThan(coord.xy, vec2(0.0))) || any(greaterThan(coord.xy, vec2(1.0))) ||
        coord.z > 1.0) {
        return 1.0;
    }
    if (index == 0) {
        return filteredShadow(shadowMap0, coord, shadowTexelSize[0]);
    }
    return filteredShadow(shadowMap1, coord, shadowTexelSize[1]);
}
#endif

// glTF 2.0 metallic-roughness BRDF: Lambert diffuse, GGX distribution, height-correlated Smith
// visibility, Schlick Fresnel.
float distributionGgx(float alpha2, float nDotH) {
    float d = nDotH * nDotH * (alpha2 - 1.0) + 1.0;
    return alpha2 / (PI * d * d);
}

float visibilitySmithCorrelated(float alpha2, float nDotL, float nDotV) {
    float gv = nDotL * sqrt(nDotV * nDotV * (1.0 - alpha2) + alpha2);
    float gl = nDotV * sqrt(nDotL * nDotL * (1.0 - alpha2) + alpha2);
    float sum = gv + gl;
    return sum > 0.0 ? 0.5 / sum : 0.0;
}

vec3 fresnelSchlick(vec3 f0, float vDotH) {
    float x = 1.0 - vDotH;
    float x2 = x * x;
    return f0 + (1.0 - f0) * (x2 * x2 * x);
}

vec3 directLight(vec3 l, vec3 radiance, vec3 n, vec3 v, vec3 diffuseColor, vec3 f0,
                 float alpha2) {
    float nDotL = clamp(dot(n, l), 0.0, 1.0);
    if (nDotL <= 0.0) {
        return vec3(0.0);
    }
    vec3 h = normalize(l + v);
    float nDotV = clamp(abs(dot(n, v)), 1e-4, 1.0);
    float nDotH = clamp(dot(n, h), 0.0, 1.0);
    float vDotH = clamp(dot(v, h), 0.0, 1.0);
    vec3 f = fresnelSchlick(f0, vDotH);
    vec3 diffuse = (1.0 - f) * diffuseColor / PI;
    vec3 specular = f * distributionGgx(alpha2, nDotH) *
                    visibilitySmithCorrelated(alpha2, nDotL, nDotV);
    return (diffuse + specular) * radiance * nDotL;
}

float distanceAttenuation(float lightDistance, float range, float decay) {
    float falloff = 1.0 / max(pow(lightDistance, decay), 0.01);
    if (range > 0.0) {
        float ratio = lightDistance / range;
        float window = clamp(1.0 - ratio * ratio * ratio * ratio, 0.0, 1.0);
        falloff *= window * window;
    }
    return falloff;
}
#endif  // MATERIAL_STANDARD

vec2 selectUv(int texCoord) {
    return texCoord == 1 ? vUv1 : vUv;
}

vec2 mapUv(mat3 transform, int texCoord) {
    return (transform * vec3(selectUv(texCoord), 1.0)).xy;
}

vec3 surfaceNormal() {
#ifdef FLAT_SHADED
    // Face normal from the screen-space derivatives; it always faces the viewer.
    return normalize(cross(dFdx(vViewPosition), dFdy(vViewPosition)));
#else
    vec3 n = normalize(vNormal);
#ifdef DOUBLE_SIDED
    n = gl_FrontFacing ? n : -n;
#endif
    return n;
#endif
}

void main() {
    vec4 diffuse = baseColor;
#ifdef USE_VERTEX_COLOR
    diffuse *= vColor;
#endif
#ifdef USE_MAP
    diffuse *= texture(map, mapUv(mapTransform, mapTexCoord));
#endif
#ifdef ALPHA_TEST
    if (diffuse.a < alphaTest) {
        discard;
    }
#endif
#ifdef OPAQUE
    diffuse.a = 1.0;
#endif

#ifdef MATERIAL_BASIC
    fragColor = ridgemereOutputColor(diffuse);
#else
    float metal = metalness;
    float rough = roughness;
#ifdef USE_METALROUGHNESS_MAP
    vec4 mr = texture(metalRoughnessMap,
                      mapUv(metalRoughnessMapTransform, metalRoughnessMapTexCoord));
    rough *= mr.g;
    metal *= mr.b;
#endif
    rough = clamp(rough, 0.03, 1.0);
    metal = clamp(metal, 0.0, 1.0);
    float alpha = rough * rough;
    float alpha2 = alpha * alpha;

    vec3 n = surfaceNormal();
#ifdef USE_NORMAL_MAP
    vec2 normalUv = mapUv(normalMapTransform, normalMapTexCoord);
    vec3 mapN = texture(normalMap, normalUv).xyz * 2.0 - 1.0;
    mapN.xy *= normalScale;
#ifdef USE_TANGENT
    vec3 t = normalize(vTangent.xyz - n * dot(n, vTangent.xyz));
    vec3 b = cross(n, t) * vTangent.w;
#ifdef DOUBLE_SIDED
    if (!gl_FrontFacing) {
        t = -t;
        b = -b;
    }
#endif
    n = normalize(mat3(t, b, n) * mapN);
#else
    // Cotangent frame from the derivatives of position and texture coordinates.
    vec3 q0 = dFdx(vViewPosition);
    vec3 q1 = dFdy(vViewPosition);
    vec2 st0 = dFdx(normalUv);
    vec2 st1 = dFdy(normalUv);
    vec3 q1perp = cross(q1, n);
    vec3 q0perp = cross(n, q0);
    vec3 t = q1perp * st0.x + q0perp * st1.x;
    vec3 b = q1perp * st0.y + q0perp * st1.y;
    float det = max(dot(t, t), dot(b, b));
    float scale = det == 0.0 ? 0.0 : inversesqrt(det);
    n = normalize(mat3(t * scale, b * scale, n) * mapN);
#endif
#endif

    vec3 v = normalize(-vViewPosition);
    vec3 diffuseColor = diffuse.rgb * (1.0 - metal);
    vec3 f0 = mix(vec3(0.04), diffuse.rgb, metal);

    vec3 worldNormal = normalize(transpose(mat3(viewMatrix)) * n);
    vec3 outgoing = vec3(0.0);
#if NUM_DIRECTIONAL_LIGHTS > 0
    for (int i = 0; i < NUM_DIRECTIONAL_LIGHTS; ++i) {
        vec3 radiance = directionalLightColor[i];
#ifdef USE_SHADOWMAP
        if (directionalLightShadow[i] >= 0) {
            radiance *= shadowFactor(directionalLightShadow[i], worldNormal);
        }
#endif
        outgoing += directLight(directionalLightDirection[i], radiance, n, v, diffuseColor, f0,
                                alpha2);
    }
#endif
#if NUM_POINT_LIGHTS > 0
    for (int i = 0; i < NUM_POINT_LIGHTS; ++i) {
        vec3 toLight = pointLightPosition[i] - vViewPosition;
        float d = length(toLight);
        vec3 radiance = pointLightColor[i] *
                        distanceAttenuation(d, pointLightDistance[i], pointLightDecay[i]);
        outgoing += directLight(toLight / max(d, 1e-6), radiance, n, v, diffuseColor, f0, alpha2);
    }
#endif
#if NUM_SPOT_LIGHTS > 0
    for (int i = 0; i < NUM_SPOT_LIGHTS; ++i) {
        vec3 toLight = spotLightPosition[i] - vViewPosition;
        float d = length(toLight);
        vec3 l = toLight / max(d, 1e-6);
        float cd = dot(spotLightDirection[i], -l);
        float scale = 1.0 / max(0.001, spotLightInnerCos[i] - spotLightOuterCos[i]);
        float cone = clamp(cd * scale - spotLightOuterCos[i] * scale, 0.0, 1.0);
        vec3 radiance = spotLightColor[i] * cone * cone *
                        distanceAttenuation(d, spotLightDistance[i], spotLightDecay[i]);
        outgoing += directLight(l, radiance, n, v, diffuseColor, f0, alpha2);
    }
#endif

    float hemisphereWeight = 0.5 * dot(n, hemisphereDirection) + 0.5;
    vec3 irradiance = ambientLightColor +
                      mix(hemisphereGroundColor, hemisphereSkyColor, hemisphereWeight);
    vec3 indirect = irradiance * diffuseColor / PI;
#ifdef USE_OCCLUSION_MAP
    float ao = texture(occlusionMap, mapUv(occlusionMapTransform, occlusionMapTexCoord)).r;
    indirect *= 1.0 + occlusionStrength * (ao - 1.0);
#endif

    vec3 emitted = emissive;
#ifdef USE_EMISSIVE_MAP
    emitted *= texture(emissiveMap, mapUv(emissiveMapTransform, emissiveMapTexCoord)).rgb;
#endif

    fragColor = ridgemereOutputColor(vec4(outgoing + indirect + emitted, diffuse.a));
#endif  // MATERIAL_BASIC
}
)glsl";
}

// Places vertices by instance matrix and then model matrix, as meshVertex does, so that shadows
// line up with the drawn surface. The light's matrix takes the place of the camera's view and
// projection. A change to how meshVertex moves vertices has to be made here too.
std::string_view depthVertex() {
    return R"glsl(
uniform mat4 lightViewProjection;

void main() {
    vec4 local = vec4(position, 1.0);
#ifdef USE_INSTANCING
    local = instanceMatrix * local;
#endif
    gl_Position = lightViewProjection * modelMatrix * local;
}
)glsl";
}

// Depth is written by the rasteriser from gl_Position, so no material or texture is read. The
// constant just gives fragColor a defined value.
std::string_view depthFragment() {
    return R"glsl(
void main() {
    fragColor = vec4(1.0);
}
)glsl";
}

// Needs no vertex buffer: a draw of three vertices makes the corners from gl_VertexID. Ids 0, 1
// and 2 give (0, 0), (2, 0) and (0, 2), which become clip positions (-1, -1), (3, -1) and (-1, 3).
std::string_view presentVertex() {
    // The parts beyond the viewport are clipped away, and across the visible square vUv runs from
    // 0 to 1. A single triangle also avoids the diagonal seam of a quad.
    return R"glsl(
out vec2 vUv;

void main() {
    // One triangle that covers the whole viewport.
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)glsl";
}

// linkProgram puts the colour output code before this body as well, but it must not be called
// here: the image would be tone mapped and encoded twice. Alpha is copied along with the colour.
// Where the viewport differs in size from the image, the texture's linear filter does the scaling.
std::string_view presentFragment() {
    return R"glsl(
in vec2 vUv;
uniform sampler2D image;

void main() {
    // Already tone mapped and encoded when it was drawn: a plain stretched copy.
    fragColor = texture(image, vUv);
}
)glsl";
}

}  // namespace ridgemere::shaders
