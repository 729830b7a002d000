/*
 * Builds a flat text mesh that shows the terrain's size. The constructor sets up one mesh with a
 * distance-field shader, and setGeometrySize then rewrites that mesh's geometry and position, so
 * holders of the mesh pointer see the change without fetching it again. The mesh starts with empty
 * geometry, so there is no text until setGeometrySize has run.
 */
#include "editor/viewport/label/SizeLabel.h"

#include <cmath>
#include <numbers>

#include "editor/base/JsonText.h"

namespace ridgemere {

namespace {

constexpr const char* kVertex = R"glsl(
out vec2 vUv;

void main() {
    vUv = uv;
    gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}
)glsl";

// The field is 0.5 at the outline; fwidth keeps the edge about one pixel soft at any distance.
constexpr const char* kFragment = R"glsl(
uniform sampler2D glyphs;
uniform vec3 color;

in vec2 vUv;

void main() {
    float distance = texture(glyphs, vUv).r;
    float width = max(fwidth(distance), 1e-4);
    float alpha = smoothstep(0.5 - width, 0.5 + width, distance);
    if (alpha <= 0.0) {
        discard;
    }
    fragColor = ridgemereOutputColor(vec4(color, alpha));
}
)glsl";

}  // namespace

SizeLabel::SizeLabel(std::shared_ptr<const SdfFont> font) : font_(std::move(font)) {
    auto material = std::make_shared<ShaderMaterial>();
    material->name = "SizeLabel";
    material->programKey = "SdfText";
    material->vertexShader = kVertex;
    material->fragmentShader = kFragment;
    material->transparent = true;
    material->side = Side::Double;
    material->uniforms["glyphs"] = font_->atlas();
    material->uniforms["color"] = glm::vec3(1.0f);
    mesh_ = std::make_shared<Mesh>(std::make_shared<Geometry>(), material);
    mesh_->name = "SizeLabel";
    // Turning by -45° about X leans the top of the text towards -Z, away from the terrain.
    mesh_->setRotation({-std::numbers::pi_v<float> / 4.0f, 0.0f, 0.0f});
    mesh_->scale = glm::vec3(16.0f);
    mesh_->frustumCulled = false;
}

// Rounding comes before formatting, so 1023.6 is written as 1024.
std::string SizeLabel::labelText(double geometrySize) {
    const std::string n = formatNumber(std::round(geometrySize));
    return n + " x " + n;
}

void SizeLabel::setGeometrySize(double geometrySize) {
    text_ = labelText(geometrySize);
    block_ = layoutText(*font_, text_, *mesh_->geometry);
    // The terrain is centred on the origin, so a size of 1024 puts the label at X = Z = -512.
    const float corner = static_cast<float>(-geometrySize / 2.0);
    mesh_->position = {corner, 0.0f, corner};
}

}  // namespace ridgemere
