/*
 * Turns glTF materials into scene materials and shares one object among primitives that need the
 * same. material is the way in: it searches materials_ and calls build on a miss. build reads the
 * base colour, which both kinds use, creates an unlit or a standard material, and then applies the
 * alpha mode and, for the standard kind, transmission. Transmission multiplies the opacity and
 * colour set before it, so it has to come last.
 */
#include "editor/io/import/MaterialBuild.h"

#include <algorithm>

#include "editor/io/import/GltfValues.h"
#include "editor/io/import/ImportError.h"

namespace ridgemere {

using namespace gltf;

std::shared_ptr<Material> MaterialBuilder::material(int index, bool vertexColors, bool flat) {
    // Both flags are stored on the material itself, so primitives that share a glTF material but
    // differ in a flag need separate objects: index 3 with and without vertex colours gives two.
    // Callers with an equal key get the same pointer, so a change made through it shows on all of
    // them.
    const auto key = std::make_tuple(index, vertexColors, flat);
    if (const auto it = materials_.find(key); it != materials_.end()) {
        return it->second;
    }
    auto m = build(index);
    m->vertexColors = vertexColors;
    m->flatShading = flat;
    // Reached only when build did not throw, so a bad index leaves no entry behind.
    materials_.emplace(key, m);
    return m;
}

std::shared_ptr<Material> MaterialBuilder::build(int index) {
    if (index == -1) {
        // glTF's default material: white, fully metallic, fully rough.
        auto m = std::make_shared<StandardMaterial>();
        m->metalness = 1.0f;
        m->roughness = 1.0f;
        return m;
    }
    // -1 has already returned above, so any other negative index is an error, as is index 3 in a
    // model with three materials.
    if (index < 0 || static_cast<std::size_t>(index) >= state_.model.materials.size()) {
        throw ImportError(
            {ImportReason::MissingObject, {{"object", "material " + std::to_string(index)}}},
            "a primitive refers to material " + std::to_string(index) + ", which does not exist");
    }
    const auto& src = state_.model.materials[static_cast<std::size_t>(index)];
    const std::string what = "material " + std::to_string(index);
    const auto& pbr = src.pbrMetallicRoughness;
    // A factor without exactly four numbers counts as opaque white, which leaves the texture's
    // colours unchanged.
    const glm::vec4 base =
        pbr.baseColorFactor.size() == 4
            ? glm::vec4(narrow(pbr.baseColorFactor[0]), narrow(pbr.baseColorFactor[1]),
                        narrow(pbr.baseColorFactor[2]), narrow(pbr.baseColorFactor[3]))
            : glm::vec4(1.0f);
    // The fourth argument is true for base colour and emissive and false for the other maps,
    // matching glTF's split between sRGB colour textures and linear data textures.
    const TextureSlot baseMap =
        textures_.slot(pbr.baseColorTexture.index, pbr.baseColorTexture.texCoord,
                       pbr.baseColorTexture.extensions, true, what + " base colour");

    std::shared_ptr<Material> result;
    // Stays null for an unlit material, which is how the transmission step at the end knows to
    // skip it.
    StandardMaterial* standard = nullptr;
    if (extension(src.extensions, "KHR_materials_unlit") != nullptr) {
        auto basic = std::make_shared<BasicMaterial>();
        basic->color = glm::vec3(base);
        basic->map = baseMap;
        result = basic;
    } else {
        auto m = std::make_shared<StandardMaterial>();
        standard = m.get();
        m->color = glm::vec3(base);
        m->map = baseMap;
        // narrow runs before clamp here and below, so a NaN becomes 0 instead of passing through
        // the clamp.
        m->metalness = std::clamp(narrow(pbr.metallicFactor), 0.0f, 1.0f);
        m->roughness = std::clamp(narrow(pbr.roughnessFactor), 0.0f, 1.0f);
        m->metalRoughnessMap = textures_.slot(
            pbr.metallicRoughnessTexture.index, pbr.metallicRoughnessTexture.texCoord,
            pbr.metallicRoughnessTexture.extensions, false, what + " metallic-roughness");
        m->normalMap = textures_.slot(src.normalTexture.index, src.normalTexture.texCoord,
                                      src.normalTexture.extensions, false, what + " normal");
        m->normalScale = narrow(src.normalTexture.scale);
        m->occlusionMap =
            textures_.slot(src.occlusionTexture.index, src.occlusionTexture.texCoord,
                           src.occlusionTexture.extensions, false, what + " occlusion");
        m->occlusionStrength = std::clamp(narrow(src.occlusionTexture.strength), 0.0f, 1.0f);
        m->emissive = vec3Of(src.emissiveFactor, glm::vec3(0.0f));
        m->emissiveMap = textures_.slot(src.emissiveTexture.index, src.emissiveTexture.texCoord,
                                        src.emissiveTexture.extensions, true, what + " emissive");
        // Without the extension, the null from extension makes number return 1.0, which leaves the
        // emissive colour as it is. Only negative values are cut off, since strengths above 1 are
        // what the extension is for.
        m->emissiveIntensity = std::max(
            0.0f, narrow(number(extension(src.extensions, "KHR_materials_emissive_strength"),
                                "emissiveStrength", 1.0)));
        result = m;
    }
    result->name = src.name;
    result->side = src.doubleSided ? Side::Double : Side::Front;
    // The base colour's alpha is used for BLEND and MASK only; for OPAQUE, glTF ignores it, so
    // opacity keeps its default.
    if (src.alphaMode == "BLEND") {
        result->transparent = true;
        result->opacity = std::clamp(base.a, 0.0f, 1.0f);
        // A blended surface that wrote depth would hide whatever is drawn behind it afterwards.
        result->depthWrite = false;
    } else if (src.alphaMode == "MASK") {
        // MASK leaves transparent and depthWrite alone: glTF's cutoff makes each point either
        // fully visible or absent, so no blending is needed.
        result->opacity = std::clamp(base.a, 0.0f, 1.0f);
        result->alphaTest = std::clamp(narrow(src.alphaCutoff), 0.0f, 1.0f);
    } else if (src.alphaMode != "OPAQUE") {
        state_.warnOnce(what + " has the unknown alpha mode \"" + printable(src.alphaMode, 40) +
                        "\"; it is drawn opaque");
    }

    if (standard != nullptr) {
        // The other material extensions are shown through the metallic-roughness model:
        // - transmission: the surface lets light through, drawn as blending with opacity
        //   lowered by the transmission factor (no refraction, no transmission texture);
        // - volume: its attenuation colour tints a transmissive surface's base colour;
        // - clearcoat, sheen, iridescence: the base layer alone, without the extra lobe;
        // - ior and specular: the base model's fixed dielectric reflectance (ior 1.5);
        // - anisotropy: isotropic highlights with the base roughness;
        // - EXT_materials_bump: no bump; the normal map, if any, still applies.
        const double transmission =
            std::clamp(number(extension(src.extensions, "KHR_materials_transmission"),
                              "transmissionFactor", 0.0),
                       0.0, 1.0);
        if (transmission > 0.0) {
            standard->transparent = true;
            standard->depthWrite = false;
            // Scales the opacity left by the alpha mode. Full transmission leaves a fifth of it,
            // so the surface does not vanish; a factor of 0.5 gives 0.6, which turns a blended
            // alpha of 0.5 into 0.3.
            standard->opacity *= narrow(1.0 - 0.8 * transmission);
            const auto attenuation =
                numbers(extension(src.extensions, "KHR_materials_volume"), "attenuationColor");
            // A missing volume extension or colour gives an empty list, and vec3Of then returns
            // white, so the base colour stays unchanged.
            standard->color *= vec3Of(attenuation, glm::vec3(1.0f));
        }
    }
    return result;
}

}  // namespace ridgemere
