/*
 * Loads matcap images by path and keeps them as textures. request() answers at once with a stored
 * texture, or with null while a job looks up and decodes the image. The job's delivery stores the
 * result and then calls loaded_, after which find() has it. A failed load stores a grey texture
 * under the path, so callers get something to draw with and the load is not repeated.
 */
#include "editor/viewport/content/MatcapTextures.h"

#include <stdexcept>
#include <utility>

#include <QImage>

#include "editor/base/Log.h"
#include "editor/viewport/materials/TerrainMaterials.h"

namespace ridgemere {

MatcapTextures::MatcapTextures(AssetLookup lookup) : lookup_(std::move(lookup)) {}

std::shared_ptr<Texture> MatcapTextures::find(const std::string& path) const {
    const auto it = textures_.find(path);
    return it == textures_.end() ? nullptr : it->second;
}

std::shared_ptr<Texture> MatcapTextures::request(const std::string& path) {
    if (auto texture = find(path)) {
        return texture;
    }
    // The insert fails when this path is already loading, so repeated requests share one job.
    if (!loading_.insert(path).second) {
        return nullptr;
    }
    jobs_.start("Failed to load the matcap image \"" + path + "\"",
                [this, path, lookup = lookup_](JobContext& job) {
                    std::shared_ptr<Texture> texture;
                    std::string error;
                    try {
                        const auto bytes = lookup ? lookup(path) : std::nullopt;
                        if (!bytes) {
                            throw std::runtime_error("the program has no such image");
                        }
                        texture = decode(*bytes);
                    } catch (const std::exception& e) {
                        error = e.what();
                    }
                    job.deliver([this, path, texture, error] {
                        auto result = texture;
                        if (!result) {
                            logError("Failed to load the matcap image \"" + path + "\": " + error);
                            result = placeholder();
                        }
                        // The texture is stored and the path released before the callback, which
                        // may look the image up right away.
                        textures_[path] = result;
                        loading_.erase(path);
                        if (loaded_) {
                            loaded_(path);
                        }
                    });
                });
    return nullptr;
}

std::shared_ptr<Texture> MatcapTextures::decode(const QByteArray& bytes) {
    QImage image;
    if (!image.loadFromData(bytes)) {
        throw std::runtime_error("the data is not an image Qt can read (" +
                                 std::to_string(bytes.size()) + " bytes)");
    }
    // The images are RGB; any alpha is dropped so the matcap stays opaque.
    image = image.convertToFormat(QImage::Format_RGB888);
    auto texture = std::make_shared<Texture>();
    texture->width = image.width();
    texture->height = image.height();
    // The width is widened before multiplying, so the product is not computed in int. An image of
    // 256 × 256 pixels takes 262,144 bytes.
    texture->rgba.resize(static_cast<std::size_t>(image.width()) * image.height() * 4);
    std::size_t out = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Rows are fetched one by one because QImage pads them to a multiple of 4 bytes: 5 pixels
        // of 3 bytes take 16 bytes, not 15.
        const auto* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            texture->rgba[out++] = row[3 * x];
            texture->rgba[out++] = row[3 * x + 1];
            texture->rgba[out++] = row[3 * x + 2];
            texture->rgba[out++] = 255;
        }
    }
    prepareMatcapTexture(*texture);
    return texture;
}

std::shared_ptr<Texture> MatcapTextures::placeholder() {
    auto texture = std::make_shared<Texture>();
    texture->width = texture->height = 1;
    // One opaque mid-grey pixel, prepared in the same way as a decoded image.
    texture->rgba = {128, 128, 128, 255};
    prepareMatcapTexture(*texture);
    return texture;
}

}  // namespace ridgemere
