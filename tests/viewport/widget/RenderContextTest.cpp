/*
 * Exercises the per-frame core of the viewport: the order of callbacks, the merging of frame
 * requests, and the handover of the current camera. The tests call runFrame themselves, and a
 * scheduler that only counts shows when a frame was asked for. Registering a callback or making a
 * camera current returns a callable that undoes it. Those callables are also used twice, during a
 * frame and after the context is gone, since owners cannot always time them well.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/base/Log.h"
#include "editor/viewport/widget/RenderContext.h"

namespace ridgemere {
namespace {

TEST(RenderContext, CallbacksRunByPriorityThenRegistration) {
    RenderContext context(nullptr);
    std::vector<std::string> calls;
    // The returned callback holds its own copy of the name, because the parameter is gone by the
    // time a frame runs.
    auto record = [&](std::string name) {
        return [&calls, name](RenderContext&, double) { calls.push_back(name); };
    };
    auto a = context.onFrame(record("a0"), 0);
    auto b = context.onFrame(record("b-1"), -1);
    auto c = context.onFrame(record("c0"), 0);
    auto d = context.onFrame(record("d5"), 5);
    auto e = context.onFrame(record("e-1"), -1);
    context.runFrame(0.016);
    // Lower numbers run first, and equal ones keep their order of registration, so b-1 comes
    // before e-1 although a0 was registered before both.
    EXPECT_EQ(calls, (std::vector<std::string>{"b-1", "e-1", "a0", "c0", "d5"}));

    calls.clear();
    c();
    c();  // a second call changes nothing
    context.runFrame(0.016);
    EXPECT_EQ(calls, (std::vector<std::string>{"b-1", "e-1", "a0", "d5"}));
}

// Requests made before a frame are answered by that one frame: the scheduler hears of each
// frame once, and a callback that asks again gets the next one.
TEST(RenderContext, FrameRequestsCoalesceUntilTheFrameRuns) {
    RenderContext context(nullptr);
    int scheduled = 0;
    context.setFrameScheduler([&] { ++scheduled; });
    EXPECT_FALSE(context.frameRequested());
    context.requestFrame();
    context.requestFrame();
    EXPECT_TRUE(context.frameRequested());
    EXPECT_EQ(scheduled, 1);

    int animating = 2;  // frames left to animate
    auto remove = context.onFrame([&](RenderContext& c, double) {
        if (animating > 0) {
            --animating;
            c.requestFrame();
        }
    });
    // The pending request has to be cleared before the callbacks run. Cleared afterwards, the
    // request made inside this frame would be merged into the old one or lost, and the animation
    // would stop.
    context.runFrame(0.016);
    EXPECT_TRUE(context.frameRequested());
    EXPECT_EQ(scheduled, 2);
    context.runFrame(0.016);
    // The first frame leaves one step and asks for the second; the second uses it up and asks for
    // a third. That one finds nothing to animate and asks for no more, so the count ends at 3.
    context.runFrame(0.016);
    EXPECT_FALSE(context.frameRequested());  // the animation ended: at rest
    EXPECT_EQ(scheduled, 3);

    // The size and the current camera are shown: changing them asks; the same size does not.
    context.setSize({320, 200, 0, 0});
    EXPECT_EQ(scheduled, 4);
    // Answers the pending request first. Otherwise a needless request from the next call would be
    // merged into it and the count would not show it.
    context.runFrame(0.016);
    context.setSize({320, 200, 0, 0});
    EXPECT_EQ(scheduled, 4);
    Restorer restore = context.makeCurrent(std::make_shared<PerspectiveCamera>());
    EXPECT_EQ(scheduled, 5);
    context.runFrame(0.016);
    restore();
    EXPECT_EQ(scheduled, 6);
}

TEST(RenderContext, CallbacksGetTheContextAndTheSeconds) {
    RenderContext context(nullptr);
    double seen = -1;
    RenderContext* given = nullptr;
    auto remove = context.onFrame([&](RenderContext& c, double seconds) {
        given = &c;
        seen = seconds;
    });
    context.runFrame(0.025);
    EXPECT_EQ(given, &context);
    EXPECT_DOUBLE_EQ(seen, 0.025);
}

TEST(RenderContext, ChangesDuringAFrameTakeEffectSafely) {
    RenderContext context(nullptr);
    std::vector<std::string> calls;
    // Declared ahead of the callbacks that capture them by reference, and filled in before or
    // during the first frame.
    Remover removeLater;
    Remover added;
    auto first = context.onFrame([&](RenderContext& c, double) {
        calls.push_back("first");
        removeLater();  // removes a callback that has not run yet in this frame
        if (!added) {
            // Priority −5 would come before everything, but the frame is already under way, so the
            // new callback waits for the next one and then runs first.
            added = c.onFrame([&](RenderContext&, double) { calls.push_back("added"); }, -5);
        }
    });
    Remover self;
    self = context.onFrame([&](RenderContext&, double) {
        calls.push_back("self");
        self();  // removes itself while running
    });
    removeLater = context.onFrame([&](RenderContext&, double) { calls.push_back("later"); });

    context.runFrame(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self"}));
    calls.clear();
    context.runFrame(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"added", "first"}));
    // Four callbacks were registered and two removed, which leaves "added" and "first".
    EXPECT_EQ(context.callbackCount(), 2u);
}

TEST(RenderContext, ThrowingCallbackIsReportedOnceAndOthersRun) {
    std::vector<std::string> lines;
    // The sink is shared by the whole process and this one refers to a local vector, so the
    // previous sink is put back before any assertion can leave the test early.
    const LogSink previous =
        setLogSink([&](LogLevel, const std::string& message) { lines.push_back(message); });
    RenderContext context(nullptr);
    int after = 0;
    auto bad = context.onFrame([](RenderContext&, double) { throw std::runtime_error("boom"); });
    auto good = context.onFrame([&](RenderContext&, double) { ++after; });
    context.runFrame(0);
    context.runFrame(0);
    setLogSink(previous);
    EXPECT_EQ(after, 2);
    // Two frames ran but one line was logged, so a callback that fails in every frame cannot flood
    // the log.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("boom"), std::string::npos);
}

TEST(RenderContext, MakeCurrentReturnsTheWayBack) {
    RenderContext context(nullptr);
    context.setSize({800, 400, 0, 0});
    const auto standby = context.standbyCamera();
    EXPECT_EQ(context.camera(), standby);
    EXPECT_FLOAT_EQ(standby->fov, 75.0f);
    EXPECT_FLOAT_EQ(standby->near, 0.1f);
    EXPECT_FLOAT_EQ(standby->far, 1000.0f);
    EXPECT_EQ(standby->position, glm::vec3(0, 0, 5));
    // The standby camera follows the size while it is current: 800 / 400 = 2.
    EXPECT_FLOAT_EQ(standby->aspect, 2.0f);

    auto sceneCamera = std::make_shared<PerspectiveCamera>();
    Restorer back = context.makeCurrent(sceneCamera);
    EXPECT_EQ(context.camera(), sceneCamera);
    // A camera gets the present aspect when it becomes current, without waiting for the next
    // resize.
    EXPECT_FLOAT_EQ(sceneCamera->aspect, 2.0f);

    // Resizes reach whichever camera is current.
    context.setSize({300, 600, 0, 0});
    EXPECT_FLOAT_EQ(sceneCamera->aspect, 0.5f);
    back();
    EXPECT_EQ(context.camera(), standby);
    EXPECT_FLOAT_EQ(standby->aspect, 0.5f);  // brought up to date when it comes back
}

TEST(RenderContext, RemoversOutliveTheContext) {
    Remover remove;
    Restorer restore;
    {
        RenderContext context(nullptr);
        remove = context.onFrame([](RenderContext&, double) {});
        restore = context.makeCurrent(std::make_shared<PerspectiveCamera>());
    }
    // Neither call may touch the destroyed context. Getting past both without a crash is the whole
    // check.
    remove();
    restore();
    SUCCEED();
}

}  // namespace
}  // namespace ridgemere
