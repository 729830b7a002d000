/*
 * Builds the terrain's two materials, one lit by the scene and one that reads its shading from a
 * picture, and sets how that picture is sampled. Run prepareMatcapTexture on the image that goes
 * into makeMatcapMaterial, since the shader's lookup depends on its orientation and edge handling.
 */
#include "editor/viewport/materials/TerrainMaterials.h"

#include "editor/scene/Color.h"

namespace ridgemere {

namespace {

constexpr const char* kMatcapVertex = R"glsl(
out vec3 vViewPosition;
out vec3 vNormal;

void main() {
    vec4 mvPosition = modelViewMatrix * vec4(position, 1.0);
    vViewPosition = mvPosition.xyz;
    vNormal = normalize(normalMatrix * normal);
    gl_Position = projectionMatrix * mvPosition;
}
)glsl";

// matcapUv() in MaterialRules.cpp is the same lookup, checked by the tests.
constexpr const char* kMatcapFragment = R"glsl(
uniform sampler2D matcap;

in vec3 vViewPosition;
in vec3 vNormal;

void main() {
#ifdef FLAT_SHADED
    vec3 normal = normalize(cross(dFdx(vViewPosition), dFdy(vViewPosition)));
#else
    vec3 normal = normalize(vNormal);
#endif
    vec3 viewDir = normalize(-vViewPosition);
    vec3 x = normalize(vec3(viewDir.z, 0.0, -viewDir.x));
    vec3 y = cross(viewDir, x);
    vec2 uv = vec2(dot(x, normal), dot(y, normal)) * 0.495 + 0.5;
    vec3 color = texture(matcap, uv).rgb;
    fragColor = ridgemereOutputColor(vec4(color, 1.0));
}
)glsl";

}  // namespace

std::shared_ptr<StandardMaterial> makeEnvironmentMaterial(bool flatShading, bool wireframe) {
    auto material = std::make_shared<StandardMaterial>();
    material->name = "environment";
    material->color = hexColor("#7a6359");
    material->metalness = 0.2f;
    material->roughness = 0.64f;
    material->flatShading = flatShading;
    material->wireframe = wireframe;
    return material;
}

// The material shares ownership of the texture through its "matcap" uniform, whose name must match
// the sampler in the fragment shader.
std::shared_ptr<ShaderMaterial> makeMatcapMaterial(std::shared_ptr<Texture> matcap,
                                                   bool flatShading) {
    auto material = std::make_shared<ShaderMaterial>();
    material->name = "matcap";
    material->programKey = "TerrainMatcap";
    material->vertexShader = kMatcapVertex;
    material->fragmentShader = kMatcapFragment;
    material->flatShading = flatShading;
    material->uniforms["matcap"] = std::move(matcap);
    return material;
}

void prepareMatcapTexture(Texture& texture) {
    texture.srgb = true;
    // The lookup stays within 0.005 to 0.995, but filtering in small mip levels reaches past that;
    // repeating would blend in the opposite edge.
    texture.wrapS = texture.wrapT = Wrap::ClampToEdge;
    texture.minFilter = Filter::LinearMipmapLinear;
    texture.magFilter = Filter::Linear;
    texture.generateMipmaps = true;
    // A normal pointing up in view space gives v near 1, so the picture's top row has to be there.
    texture.flipY = true;
}

}  // namespace ridgemere
