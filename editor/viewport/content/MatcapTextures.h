#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <QByteArray>

#include "editor/base/JobRunner.h"
#include "editor/base/Parallel.h"
#include "editor/scene/Texture.h"
#include "editor/viewport/content/AssetLookup.h"

namespace ridgemere {

// The matcap textures of this run, by image path: each image is decoded once, off the UI
// thread, and kept until the end.
class MatcapTextures {
  public:
    // Runs on the UI thread when the texture of a path has become available.
    using Loaded = std::function<void(const std::string& path)>;

    explicit MatcapTextures(AssetLookup lookup);

    void setLoadedCallback(Loaded loaded) { loaded_ = std::move(loaded); }

    // The texture when it is loaded; otherwise null, and the first request of a path starts
    // loading it.
    std::shared_ptr<Texture> request(const std::string& path);
    std::shared_ptr<Texture> find(const std::string& path) const;
    bool loading(const std::string& path) const { return loading_.count(path) != 0; }

    // An RGB texture of a PNG with the matcap sampling state. Throws std::runtime_error naming
    // the cause when the bytes are no image.
    static std::shared_ptr<Texture> decode(const QByteArray& bytes);
    // What stands in for an image that cannot be had: one mid-grey texel, so the terrain still
    // shows its shape.
    static std::shared_ptr<Texture> placeholder();

  private:
    AssetLookup lookup_;
    Loaded loaded_;
    std::map<std::string, std::shared_ptr<Texture>> textures_;
    std::set<std::string> loading_;
    JobRunner jobs_{parallelWorkerCount()};  // last: its deliveries use the members above
};

}  // namespace ridgemere
