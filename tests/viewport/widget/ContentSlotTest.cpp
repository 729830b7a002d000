/*
 * Drives a content slot with a fake content to pin down who holds the scene, the current camera
 * and the frame callbacks at each moment. Setting a content mounts it at once, and it makes its
 * claims through the context it is given. While a wait is pending the slot holds those claims back
 * and shows the placeholder; the end of the last wait swaps the two, and a new wait swaps them
 * again. Frames are run by hand, so callback counts are exact.
 */
#include <optional>

#include <gtest/gtest.h>

#include "editor/viewport/widget/ContentSlot.h"

namespace ridgemere {
namespace {

// Stands for the GeometryScene: a declared object, an undeclared one (like the terrain
// chunks), its own camera and a per-frame callback; waits for one resource at mount.
class FakeContent : public ViewportContent {
  public:
    explicit FakeContent(bool waitAtMount = true) : waitAtMount_(waitAtMount) {}

    // The chunk goes into the scene without being declared, so the slot does not hide it. The wait
    // is taken last, after the camera claim and the callback, yet the tests expect those to be
    // held back once setContent returns.
    void mount(ContentContext& context) override {
        this->context = &context;
        Scene& scene = context.render().scene();
        declared = std::make_shared<Group>();
        scene.add(declared);
        context.declare(declared);
        chunk = std::make_shared<Group>();
        scene.add(chunk);
        camera = std::make_shared<PerspectiveCamera>();
        camera->position = {1, 2, 3};
        scene.add(camera);
        restoreCamera = context.makeCurrent(camera);
        stopFrames = context.onFrame([this](RenderContext&, double) { ++frames; });
        if (waitAtMount_) {
            wait = context.waitFor("matcap Rust");
        }
    }

    // Takes out only the scene objects. The callback and the camera claim are left in place on
    // purpose: the replacement test counts callbacks afterwards to see that the slot drops them
    // itself.
    void unmount(ContentContext&) override {
        declared->removeFromParent();
        chunk->removeFromParent();
        camera->removeFromParent();
        ++unmounts;
    }

    // Borrowed in mount, so that a test can declare objects and start waits later, as a live
    // content would. It is not cleared in unmount.
    ContentContext* context = nullptr;
    std::shared_ptr<Group> declared;
    std::shared_ptr<Group> chunk;
    std::shared_ptr<PerspectiveCamera> camera;
    Restorer restoreCamera;
    Remover stopFrames;
    // Empty when the content was built not to wait, so only tests that use the default may
    // dereference it.
    std::optional<ResourceWait> wait;
    int frames = 0;
    int unmounts = 0;

  private:
    bool waitAtMount_;
};

class ContentSlotTest : public ::testing::Test {
  protected:
    // The box stands for the whole placeholder: it has the scene as its parent exactly while the
    // placeholder is shown.
    bool placeholderInScene() const {
        return slot.placeholder().box()->parent() == &context.scene();
    }

    RenderContext context{nullptr};
    // Declared after the context it refers to, so it is destroyed first. The fixed 0.9 lies above
    // the middle of the random range, so each placeholder frame raises the speed, here from 0.04
    // to 0.044.
    ContentSlot slot{context, [] { return 0.9; }};
};

TEST_F(ContentSlotTest, WithoutContentThePlaceholderShows) {
    EXPECT_TRUE(slot.waiting());
    EXPECT_TRUE(placeholderInScene());
    EXPECT_EQ(context.camera(), context.standbyCamera());
    context.runFrame(0);
    EXPECT_GT(slot.placeholder().speed(), LoadingPlaceholder::kStartSpeed);  // it spins
}

TEST_F(ContentSlotTest, FirstDisplayWaitsForTheResource) {
    auto content = std::make_shared<FakeContent>();
    slot.setContent(content);
    EXPECT_TRUE(slot.waiting());
    EXPECT_EQ(slot.pendingResources(), std::vector<std::string>{"matcap Rust"});
    EXPECT_TRUE(placeholderInScene());
    EXPECT_EQ(context.camera(), context.standbyCamera());
    EXPECT_FALSE(content->declared->visible);
    EXPECT_TRUE(content->chunk->visible);
    // The frame reaches the placeholder's callback but must not reach the content's, which is
    // registered but held back.
    context.runFrame(0);
    EXPECT_EQ(content->frames, 0);

    content->wait->ready();
    EXPECT_FALSE(slot.waiting());
    EXPECT_FALSE(placeholderInScene());
    EXPECT_EQ(context.camera(), content->camera);
    EXPECT_TRUE(content->declared->visible);
    context.runFrame(0);
    EXPECT_EQ(content->frames, 1);
}

TEST_F(ContentSlotTest, ContentWithNothingToWaitForShowsAtOnce) {
    auto content = std::make_shared<FakeContent>(false);
    slot.setContent(content);
    EXPECT_FALSE(slot.waiting());
    EXPECT_FALSE(placeholderInScene());
    EXPECT_EQ(context.camera(), content->camera);
    EXPECT_TRUE(content->declared->visible);
}

TEST_F(ContentSlotTest, WaitingAgainStandsTheContentDownAndBringsItBackAsItWas) {
    auto content = std::make_shared<FakeContent>();
    slot.setContent(content);
    content->wait->ready();
    // The content moves on: its camera turns, it hides one of its own objects.
    content->camera->position = {7, 8, 9};
    content->camera->setRotation({0.1f, 0.2f, 0.3f});
    const glm::quat orientation = content->camera->quaternion;
    // Guards against a slot that simply makes every declared object visible on return: it has to
    // remember the state each one had when it was stood down.
    auto hiddenByContent = std::make_shared<Group>();
    hiddenByContent->visible = false;
    context.scene().add(hiddenByContent);
    content->context->declare(hiddenByContent);
    for (int i = 0; i < 10; ++i)
        context.runFrame(0);
    // Ten at this point, since the content was shown for the whole loop. The count must stand
    // still during the wait and reach eleven afterwards.
    const int framesBefore = content->frames;

    // The handle has to be kept, because a wait also ends when its handle is destroyed, which
    // would bring the content straight back.
    ResourceWait second = content->context->waitFor("matcap Cream");
    EXPECT_TRUE(placeholderInScene());
    EXPECT_EQ(slot.placeholder().speed(), LoadingPlaceholder::kStartSpeed);  // shown anew
    EXPECT_EQ(slot.placeholder().angles(), glm::dvec3(0.0));
    EXPECT_EQ(context.camera(), context.standbyCamera());
    EXPECT_FALSE(content->declared->visible);
    EXPECT_TRUE(content->chunk->visible);  // undeclared objects stay
    context.runFrame(0);
    EXPECT_EQ(content->frames, framesBefore);

    second.ready();
    EXPECT_FALSE(placeholderInScene());
    EXPECT_EQ(context.camera(), content->camera);
    EXPECT_EQ(content->camera->position, glm::vec3(7, 8, 9));
    EXPECT_EQ(content->camera->quaternion, orientation);
    EXPECT_TRUE(content->declared->visible);
    EXPECT_FALSE(hiddenByContent->visible);  // as the content left it
    context.runFrame(0);
    EXPECT_EQ(content->frames, framesBefore + 1);
}

TEST_F(ContentSlotTest, ShowsOnlyWhenEveryWaitHasEnded) {
    auto content = std::make_shared<FakeContent>();
    slot.setContent(content);
    std::optional<ResourceWait> font = content->context->waitFor("label font");
    // Names are listed in the order the waits were started. The first one ending must leave the
    // slot waiting for the second.
    EXPECT_EQ(slot.pendingResources(), (std::vector<std::string>{"matcap Rust", "label font"}));
    content->wait->ready();
    EXPECT_TRUE(slot.waiting());
    EXPECT_TRUE(font->pending());
    font.reset();  // giving up a wait ends it as well
    EXPECT_FALSE(slot.waiting());
    EXPECT_FALSE(content->wait->pending());
}

TEST_F(ContentSlotTest, ObjectsDeclaredWhileWaitingStayHiddenUntilReady) {
    auto content = std::make_shared<FakeContent>();
    slot.setContent(content);
    auto sun = std::make_shared<Group>();
    context.scene().add(sun);
    // The slot stood the content down before this object existed, so declaring it must hide it
    // there and then.
    content->context->declare(sun);
    EXPECT_FALSE(sun->visible);
    content->wait->ready();
    EXPECT_TRUE(sun->visible);
}

TEST_F(ContentSlotTest, ReplacingTheContentTakesDownWhatTheOldOneHad) {
    auto first = std::make_shared<FakeContent>(false);
    slot.setContent(first);
    // The first content is already shown, so this wait stands it down again and brings the
    // placeholder back. The content's callback stays registered meanwhile, which is why the count
    // is two.
    ResourceWait stale = first->context->waitFor("never");
    EXPECT_EQ(context.callbackCount(), 2u);  // the content's and the placeholder's

    auto second = std::make_shared<FakeContent>();
    slot.setContent(second);
    EXPECT_EQ(first->unmounts, 1);
    EXPECT_EQ(first->declared->parent(), nullptr);
    EXPECT_EQ(slot.pendingResources(), std::vector<std::string>{"matcap Rust"});
    // Both contents have a wait of their own. Ending the old one must not be taken for the end of
    // the new one, or the second content would show without its resource.
    stale.ready();  // the old content's wait no longer counts
    EXPECT_TRUE(slot.waiting());
    context.runFrame(0);
    // No frame ran before the replacement, so a count other than zero would mean the old callback
    // is still being called.
    EXPECT_EQ(first->frames, 0);

    // A null content unmounts the current one with no successor. It is also still waiting here, so
    // its wait, callback and camera claim all have to go with it.
    slot.setContent(nullptr);
    EXPECT_EQ(second->unmounts, 1);
    EXPECT_TRUE(placeholderInScene());
    EXPECT_EQ(context.camera(), context.standbyCamera());
    EXPECT_EQ(context.callbackCount(), 1u);  // only the placeholder's spin
}

TEST_F(ContentSlotTest, GivingUpTheCameraClaimFallsBackToStandby) {
    auto content = std::make_shared<FakeContent>(false);
    slot.setContent(content);
    EXPECT_EQ(context.camera(), content->camera);
    // The content gives up its claim while it is shown, so the slot has no camera of its content
    // left to make current.
    content->restoreCamera();
    EXPECT_EQ(context.camera(), context.standbyCamera());
}

}  // namespace
}  // namespace ridgemere
