#include "editor/viewport/content/GeometryScene.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "editor/state/Log.h"
#include "host/AssetTable.h"

namespace ridgemere {

std::string GeometryScene::fontResourceName() {
    return "font:" + std::string(kLabelFontPath);
}

GeometryScene::GeometryScene(Stores& stores, ContentHost& host, AssetLookup assets, QObject* parent)
    : QObject(parent),
      stores_(stores),
      host_(host),
      assets_(std::move(assets)),
      root_(std::make_shared<Group>()),
      lights_(std::make_shared<Group>()) {
    root_->name = "GeometryScene";
    lights_->name = "lights";
    host_.declareObject(root_);

    matcaps_ = std::make_unique<MatcapTextures>(assets_);
    matcaps_->setLoadedCallback([this](const std::string& path) {
        materials_->onTextureLoaded(path);
        mountWhenReady();
    });
    materials_ =
        std::make_unique<TerrainMaterialSwitch>(stores_.settings, stores_.scene, *matcaps_, &host_,
                                                [this](const std::shared_ptr<Material>& material) {
                                                    if (terrain_) {
                                                        terrain_->chunks().setMaterial(material);
                                                    }
                                                });

    host_.waitFor(fontResourceName());
    work_.run("Failed to load the label font", [this, assets = assets_] {
        std::shared_ptr<const SdfFont> font;
        std::string error;
        try {
            const auto bytes = assets ? assets(kLabelFontPath) : std::nullopt;
            if (!bytes) {
                throw std::runtime_error("the program has no such font");
            }
            font = std::make_shared<SdfFont>(
                std::vector<std::uint8_t>(bytes->begin(), bytes->end()), kLabelCharacters);
        } catch (const std::exception& e) {
            error = e.what();
        }
        return [this, font, error] {
            if (!font) {
                // The label is for display only: the terrain comes up without it.
                logError("Failed to load the label font \"" + std::string(kLabelFontPath) +
                         "\": " + error);
            }
            fontLoaded(font);
        };
    });
}

GeometryScene::~GeometryScene() {
    lighting_.reset();
    if (terrain_) {
        terrain_->setCameraRig(nullptr);
    }
    camera_.reset();
    terrain_.reset();
    materials_.reset();
    if (!fontDone_) {
        host_.ready(fontResourceName());
    }
    root_->removeFromParent();
}

TerrainBuildProgress GeometryScene::terrainProgress() const {
    return terrain_ ? terrain_->chunks().progress() : TerrainBuildProgress{};
}

void GeometryScene::fontLoaded(std::shared_ptr<const SdfFont> font) {
    font_ = std::move(font);
    fontDone_ = true;
    mountWhenReady();
    host_.ready(fontResourceName());
}

void GeometryScene::mountWhenReady() {
    if (!mounted_ && fontDone_ && materials_->current()) {
        mount();
    }
}

void GeometryScene::mount() {
    mounted_ = true;
    if (const auto& scene = stores_.sceneGraph.state().scene) {
        scene->add(root_);
    }

    TerrainChunks::Callbacks callbacks;
    callbacks.progress = [this](const TerrainBuildProgress& progress) {
        emit terrainBuildProgress(progress.fraction(), QString::fromStdString(progress.text()));
    };
    // The material step after every build.
    callbacks.built = [this] { materials_->rebuild(); };
    terrain_ = std::make_unique<TerrainGroup>(stores_, host_, font_, std::move(callbacks));
    // Before the first chunk comes over from the builder.
    terrain_->chunks().setMaterial(materials_->current());
    root_->add(terrain_->group());

    camera_ = std::make_unique<SceneCamera>(stores_.settings, host_);
    terrain_->setCameraRig(&camera_->rig());

    root_->add(lights_);
    lighting_ = std::make_unique<SceneLighting>(stores_.settings, stores_.scene, lights_);
    emit mountedChanged();
}

}  // namespace ridgemere
