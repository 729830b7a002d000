/*
 * Turns a material's texture references into Texture objects with decoded pixels and sampler
 * settings. A slot asks for the texture by index and colour space; that step lists the candidate
 * images and tries them in order, and each try finds or makes the Texture for one image, sampler
 * and colour space. Results are kept in maps between calls, so one builder has to serve the whole
 * scene for images to be decoded once. Both decoding and copying pixels draw on the pixel budget
 * of the shared build state.
 */
#include "editor/io/import/TextureBuild.h"

#include <vector>

#include "editor/io/import/GltfValues.h"
#include "editor/io/import/ImportError.h"

namespace ridgemere {

namespace {

using namespace gltf;

// Any value other than the two named, an unknown one included, wraps as Repeat rather than failing
// the import.
Wrap wrapOf(int wrap) {
    switch (wrap) {
        case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE:
            return Wrap::ClampToEdge;
        case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT:
            return Wrap::MirroredRepeat;
        default:
            return Wrap::Repeat;
    }
}

// The fallback serves a sampler that names no filter as well as one with an unknown number;
// applySampler passes a different one for minifying and magnifying.
Filter filterOf(int filter, Filter fallback) {
    switch (filter) {
        case TINYGLTF_TEXTURE_FILTER_NEAREST:
            return Filter::Nearest;
        case TINYGLTF_TEXTURE_FILTER_LINEAR:
            return Filter::Linear;
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST:
            return Filter::NearestMipmapNearest;
        case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST:
            return Filter::LinearMipmapNearest;
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR:
            return Filter::NearestMipmapLinear;
        case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR:
            return Filter::LinearMipmapLinear;
        default:
            return fallback;
    }
}

DecodedImage decodeSource(SceneBuildState& state, int index) {
    state.checkCancel();
    const std::string what = "image " + std::to_string(index);
    if (index < 0 || static_cast<std::size_t>(index) >= state.model.images.size()) {
        throw ImportError(
            {ImportReason::MissingObject, {{"object", "image " + std::to_string(index)}}},
            "a texture refers to image " + std::to_string(index) + ", which does not exist");
    }
    const auto& src = state.model.images[static_cast<std::size_t>(index)];
    // A buffer view takes precedence: when one is given, neither the image's own bytes nor its URI
    // is looked at.
    if (src.bufferView >= 0) {
        return decodeImage(state.reader.bufferViewBytes(src.bufferView, what), what, state.pixels);
    }
    if (src.image.empty()) {
        const std::string& cause = state.context.resourceError;
        const ImportError* refusal = state.context.resourceRefusal;
        // The user's problem is the parser's recorded refusal if there is one, else a bad image
        // when no URI is given, else a missing file under its URI. The message adds what is known:
        // image 3 with URI rock.png and the cause "not found" gives: image 3 ("rock.png") could
        // not be read: not found.
        ImportProblem problem =
            refusal != nullptr ? refusal->problem()
            : src.uri.empty()
                ? ImportProblem{ImportReason::BadImage, {{"object", what}}}
                : ImportProblem{ImportReason::MissingFile, {{"name", printable(src.uri, 200)}}};
        throw ImportError(std::move(problem),
                          what + (src.uri.empty() ? "" : " (\"" + printable(src.uri, 100) + "\")") +
                              " could not be read" + (cause.empty() ? "" : ": " + cause));
    }
    return decodeImage(src.image, what, state.pixels);
}

}  // namespace

TextureSlot TextureBuilder::slot(int index, int texCoord, const tinygltf::ExtensionMap& extensions,
                                 bool srgb, const std::string& what) {
    TextureSlot slot;
    // Only -1 means no texture; another negative index goes on to the lookup, which throws.
    if (index == -1) {
        return slot;
    }
    slot.texture = texture(index, srgb, what + " texture");
    const tinygltf::Value* transform = extension(extensions, "KHR_texture_transform");
    const auto offset = numbers(transform, "offset");
    const auto scale = numbers(transform, "scale");
    // An offset or scale that does not come back as exactly two numbers leaves the slot's default
    // in place.
    if (offset.size() == 2) {
        slot.transform.offset = glm::vec2(narrow(offset[0]), narrow(offset[1]));
    }
    if (scale.size() == 2) {
        slot.transform.scale = glm::vec2(narrow(scale[0]), narrow(scale[1]));
    }
    slot.transform.rotation = narrow(number(transform, "rotation", 0.0));
    // A set given by the extension replaces the one from the material's reference, and the range
    // test below applies to whichever was chosen: reference 1 with extension 3 warns and ends as
    // 0.
    slot.transform.texCoord = integer(transform, "texCoord", texCoord);
    if (slot.transform.texCoord < 0 || slot.transform.texCoord > 1) {
        state_.warnOnce(what + " uses texture coordinate set " +
                        std::to_string(slot.transform.texCoord) +
                        "; only sets 0 and 1 are read, so it uses set 0");
        slot.transform.texCoord = 0;
    }
    // Returns a fresh slot, so that no transform is left on a slot without a texture.
    if (!slot.texture) {
        return TextureSlot{};
    }
    return slot;
}

std::shared_ptr<Texture> TextureBuilder::texture(int index, bool srgb, const std::string& what) {
    const auto key = std::make_pair(index, srgb);
    // A stored null is a hit as well: a texture already found to have no image is not searched
    // again.
    if (const auto it = textures_.find(key); it != textures_.end()) {
        return it->second;
    }
    const auto& model = state_.model;
    if (index < 0 || static_cast<std::size_t>(index) >= model.textures.size()) {
        throw ImportError(
            {ImportReason::MissingObject, {{"object", "texture " + std::to_string(index)}}},
            what + " refers to texture " + std::to_string(index) + ", which does not exist");
    }
    const auto& t = model.textures[static_cast<std::size_t>(index)];
    // Checked here because applySampler indexes the samplers without a test of its own; a negative
    // number means no sampler and passes.
    if (t.sampler >= 0 && static_cast<std::size_t>(t.sampler) >= model.samplers.size()) {
        throw ImportError(
            {ImportReason::MissingObject, {{"object", "sampler " + std::to_string(t.sampler)}}},
            "texture " + std::to_string(index) + " refers to sampler " + std::to_string(t.sampler) +
                ", which does not exist");
    }
    // Sources in order of preference; the plain source is the fallback of the extensions.
    // KHR_texture_basisu's own source is never decoded.
    std::vector<int> sources;
    // A WebP source of 4, no AVIF source and a plain source of 2 give the list 4, 2: image 2 is
    // tried only if image 4 fails.
    for (const char* ext : {"EXT_texture_webp", "EXT_texture_avif"}) {
        const int source = integer(extension(t.extensions, ext), "source", -1);
        if (source >= 0) {
            sources.push_back(source);
        }
    }
    if (t.source >= 0) {
        sources.push_back(t.source);
    }
    std::shared_ptr<Texture> result;
    for (std::size_t i = 0; i < sources.size() && !result; ++i) {
        try {
            result = textureOfImage(sources[i], t.sampler, srgb);
        } catch (const ImportError& e) {
            // Only the last candidate's error reaches the caller; an earlier one becomes a warning
            // and the loop goes on, since result is still null.
            if (i + 1 == sources.size()) {
                throw;
            }
            state_.warnOnce(std::string(e.what()) + "; texture " + std::to_string(index) +
                            " uses its fallback image");
        }
    }
    // Null here means that the list of sources was empty, because a last source that fails has
    // thrown above.
    if (!result) {
        state_.warnOnce("texture " + std::to_string(index) +
                        " has no image that can be decoded; it is left out");
    }
    textures_.emplace(key, result);
    return result;
}

std::shared_ptr<Texture> TextureBuilder::textureOfImage(int image, int sampler, bool srgb) {
    const auto key = std::make_tuple(image, sampler, srgb);
    // Two glTF textures with the same image and sampler meet here, although textures_ keeps them
    // under separate indices.
    if (const auto it = made_.find(key); it != made_.end()) {
        return it->second;
    }
    auto result = std::make_shared<Texture>();
    // The lookup adds a null entry that stays if decodeSource throws, so a later request for the
    // image decodes it again instead of copying from nothing.
    auto& first = firstOfImage_[image];
    if (!first) {
        DecodedImage decoded = decodeSource(state_, image);
        result->width = decoded.width;
        result->height = decoded.height;
        result->rgba = std::move(decoded.rgba);
        first = result;
    } else {
        // The budget is charged before the pixels are copied, with the size of the first texture.
        claimPixels("a further texture on image " + std::to_string(image), first->width,
                    first->height, state_.pixels);
        result->width = first->width;
        result->height = first->height;
        result->rgba = first->rgba;
    }
    result->srgb = srgb;
    // glTF puts the image's top row at v = 0.
    result->flipY = false;
    applySampler(*result, sampler);
    made_.emplace(key, result);
    return result;
}

void TextureBuilder::applySampler(Texture& texture, int sampler) const {
    // Without a sampler the Texture keeps its own default wrapping and filters.
    if (sampler < 0) {
        return;
    }
    const auto& s = state_.model.samplers[static_cast<std::size_t>(sampler)];
    texture.wrapS = wrapOf(s.wrapS);
    texture.wrapT = wrapOf(s.wrapT);
    texture.minFilter = filterOf(s.minFilter, Filter::LinearMipmapLinear);
    texture.magFilter = filterOf(s.magFilter, Filter::Linear);
    // Only the minifying filter reads mipmaps, so Nearest and Linear do without them; a sampler
    // that names no such filter got LinearMipmapLinear above and has them generated.
    texture.generateMipmaps =
        texture.minFilter != Filter::Nearest && texture.minFilter != Filter::Linear;
}

}  // namespace ridgemere
