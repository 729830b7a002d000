#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoreApplication>

#include "assets/AssetTable.h"
#include "editor/base/Log.h"
#include "editor/document/EditorStores.h"
#include "editor/viewport/content/TerrainGroup.h"
#include "editor/viewport/widget/ContentSlot.h"
#include "editor/viewport/widget/RenderContext.h"
#include "tests/support/QtTestSupport.h"

namespace ridgemere::testing {

// The asset table, counting what is asked of it (from any thread).
struct CountingAssets {
    std::shared_ptr<std::atomic<int>> lookups = std::make_shared<std::atomic<int>>(0);
    std::optional<QByteArray> operator()(std::string_view path) const {
        ++*lookups;
        return assetBytes(path);
    }
};

// The viewport's frame loop and content slot without the widget: a 480 × 270 surface.
struct SlotHarness {
    explicit SlotHarness(std::shared_ptr<Scene> root, QWidget* surface = nullptr)
        : render(std::move(root)), slot(render, [] { return 0.5; }) {
        render.setSize({480, 270, 0, 0});
        render.setSurface(surface);
        render.setFrameScheduler([this] { ++framesAsked; });
    }
    void frame() { render.runFrame(1.0 / 60.0); }
    bool waitingFor(const std::string& resource) const {
        const auto pending = slot.pendingResources();
        return std::find(pending.begin(), pending.end(), resource) != pending.end();
    }

    RenderContext render;
    ContentSlot slot;
    int framesAsked = 0;  // frames scheduled: requests made while none was pending
};

// Content that only keeps the slot's context, for components tested without the scene.
struct ContextOnly : ViewportContent {
    void mount(ContentContext& c) override { context = &c; }
    void unmount(ContentContext&) override { context = nullptr; }
    ContentContext* context = nullptr;
};

inline const std::string kRust(matcapImagePaths[0]);
inline const std::string kCream(matcapImagePaths[1]);
inline const std::string kDeepGlossyBlue(matcapImagePaths[2]);

// A press, a short drag to the right over the middle of the surface, and the release.
inline void dragStroke(SlotHarness& host, TerrainGroup& terrain) {
    const SurfaceRect surface{0, 0, 480, 270};
    terrain.input().pointerMove(240, 135, surface);
    host.frame();
    terrain.input().buttonDown(0);
    host.frame();
    for (int i = 1; i <= 8; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // past the 1 ms throttle
        terrain.input().pointerMove(240 + 3 * i, 135, surface);
        host.frame();
    }
    terrain.input().buttonUp(0);
    host.frame();
}

}  // namespace ridgemere::testing
