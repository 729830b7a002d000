/*
 * Takes one material and puts its textures on texture units and its values into the program's
 * uniforms, by a path chosen from the material's dynamic type. Custom shader materials are handled
 * by name and leave early. Built-in ones bind their maps first, then skip the uniforms if the
 * program already holds them for this material and pass. The program must be in use beforehand, as
 * the uniform calls act on the current one; its record also carries the cached locations and the
 * last material from draw to draw.
 */
#include "editor/viewport/render/detail/MaterialBinding.h"

#include <type_traits>
#include <variant>

#include <glm/gtc/type_ptr.hpp>

#include "editor/viewport/render/detail/TextureUnits.h"

namespace ridgemere {

namespace {

// Holds references only and lives for a single bindMaterial call, so the helpers need not pass the
// same four objects around.
struct Binder {
    const GlFunctions& gl;
    GlStateCache& state;
    GpuResources& resources;
    Program& program;

    // An empty slot leaves the unit as it was, with whatever an earlier draw bound there.
    void bindMap(int unit, const TextureSlot& slot) {
        if (slot) {
            state.bindTexture(unit, GL_TEXTURE_2D, resources.textureFor(slot.texture));
        }
    }

    void setMapUniforms(Uniform transform, Uniform texCoord, const TextureSlot& slot) {
        if (!slot) {
            return;
        }
        const glm::mat3 m = slot.transform.matrix();
        gl.glUniformMatrix3fv(program.location[transform], 1, GL_FALSE, glm::value_ptr(m));
        gl.glUniform1i(program.location[texCoord], slot.transform.texCoord);
    }

    // Looks a name up in GL once per program and remembers the answer. A location of -1 is
    // remembered too, so a name the program lacks is not asked for again on later draws.
    GLint customLocation(const std::string& name) {
        auto found = program.customLocation.find(name);
        if (found == program.customLocation.end()) {
            found = program.customLocation
                        .emplace(name, gl.glGetUniformLocation(program.id, name.c_str()))
                        .first;
        }
        return found->second;
    }

    void setCustomUniforms(const ShaderMaterial& custom) {
        int unit = kUnitCustom;
        for (const auto& [name, value] : custom.uniforms) {
            const GLint location = customLocation(name);
            // Skipped before a unit is handed out, so textures the program does not use leave no
            // gaps: if the second of three is unused, the others get kUnitCustom and kUnitCustom +
            // 1.
            if (location < 0) {
                continue;
            }
            // The branch is picked at compile time for each type the variant can hold; a new type
            // without its own branch would fall into the texture case.
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, float>) {
                        gl.glUniform1f(location, v);
                    } else if constexpr (std::is_same_v<T, int>) {
                        gl.glUniform1i(location, v);
                    } else if constexpr (std::is_same_v<T, glm::vec2>) {
                        gl.glUniform2fv(location, 1, glm::value_ptr(v));
                    } else if constexpr (std::is_same_v<T, glm::vec3>) {
                        gl.glUniform3fv(location, 1, glm::value_ptr(v));
                    } else if constexpr (std::is_same_v<T, glm::vec4>) {
                        gl.glUniform4fv(location, 1, glm::value_ptr(v));
                    } else if constexpr (std::is_same_v<T, glm::mat3>) {
                        gl.glUniformMatrix3fv(location, 1, GL_FALSE, glm::value_ptr(v));
                    } else if constexpr (std::is_same_v<T, glm::mat4>) {
                        gl.glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(v));
                    } else {
                        // What remains is a texture pointer. A null one gets the white texture, so
                        // the sampler does not read what another material left on the unit.
                        state.bindTexture(unit, GL_TEXTURE_2D,
                                          v ? resources.textureFor(v) : resources.whiteTexture());
                        gl.glUniform1i(location, unit);
                        ++unit;
                    }
                },
                value);
        }
    }

    void setStandardUniforms(const StandardMaterial& standard) {
        const auto& loc = program.location;
        const glm::vec4 base(standard.color, standard.opacity);
        gl.glUniform4fv(loc[Uniform::baseColor], 1, glm::value_ptr(base));
        gl.glUniform1f(loc[Uniform::metalness], standard.metalness);
        gl.glUniform1f(loc[Uniform::roughness], standard.roughness);
        // Colour and intensity are multiplied here, so the shader receives one value and has no
        // uniform for the intensity.
        const glm::vec3 emissive = standard.emissive * standard.emissiveIntensity;
        gl.glUniform3fv(loc[Uniform::emissive], 1, glm::value_ptr(emissive));
        const glm::vec2 normalScale(standard.normalScale);
        gl.glUniform2fv(loc[Uniform::normalScale], 1, glm::value_ptr(normalScale));
        gl.glUniform1f(loc[Uniform::occlusionStrength], standard.occlusionStrength);
        setMapUniforms(Uniform::mapTransform, Uniform::mapTexCoord, standard.map);
        setMapUniforms(Uniform::metalRoughnessMapTransform, Uniform::metalRoughnessMapTexCoord,
                       standard.metalRoughnessMap);
        setMapUniforms(Uniform::normalMapTransform, Uniform::normalMapTexCoord, standard.normalMap);
        setMapUniforms(Uniform::occlusionMapTransform, Uniform::occlusionMapTexCoord,
                       standard.occlusionMap);
        setMapUniforms(Uniform::emissiveMapTransform, Uniform::emissiveMapTexCoord,
                       standard.emissiveMap);
    }
};

}  // namespace

void bindMaterial(const GlFunctions& gl, GlStateCache& state, GpuResources& resources,
                  Program& program, Material& material, std::uint64_t pass) {
    Binder binder{gl, state, resources, program};
    // Returns without touching lastMaterial, which describes only the built-in uniforms.
    if (auto* custom = dynamic_cast<ShaderMaterial*>(&material)) {
        binder.setCustomUniforms(*custom);
        return;
    }
    auto* standard = dynamic_cast<StandardMaterial*>(&material);
    auto* basic = dynamic_cast<BasicMaterial*>(&material);
    if (standard != nullptr) {
        binder.bindMap(kUnitMap, standard->map);
        binder.bindMap(kUnitMetalRoughness, standard->metalRoughnessMap);
        binder.bindMap(kUnitNormal, standard->normalMap);
        binder.bindMap(kUnitOcclusion, standard->occlusionMap);
        binder.bindMap(kUnitEmissive, standard->emissiveMap);
    } else if (basic != nullptr) {
        binder.bindMap(kUnitMap, basic->map);
    }
    // The address and the pass number must both match. A material edited between two draws of one
    // pass therefore keeps its earlier uniforms on this program until the pass number changes,
    // while its maps above are bound anew each time.
    if (program.lastMaterial == &material && program.lastMaterialPass == pass) {
        return;
    }
    program.lastMaterial = &material;
    program.lastMaterialPass = pass;
    gl.glUniform1f(program.location[Uniform::alphaTest], material.alphaTest);
    if (standard != nullptr) {
        binder.setStandardUniforms(*standard);
    } else if (basic != nullptr) {
        const glm::vec4 base(basic->color, material.opacity);
        gl.glUniform4fv(program.location[Uniform::baseColor], 1, glm::value_ptr(base));
        binder.setMapUniforms(Uniform::mapTransform, Uniform::mapTexCoord, basic->map);
    } else {
        // A material of another kind is drawn plain white, with only its opacity and alpha test
        // taken from it.
        const glm::vec4 base(1.0f, 1.0f, 1.0f, material.opacity);
        gl.glUniform4fv(program.location[Uniform::baseColor], 1, glm::value_ptr(base));
    }
}

}  // namespace ridgemere
