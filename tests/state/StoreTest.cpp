/*
 * Pins down how stores notify, using stores without storage. A set changes the record in place and
 * then tells the subscribers, with the new and the previous record, whether or not a value
 * changed; field observers are told only of a change to their field. A listener lives as long as
 * its Subscription handle, which can be moved, replaced, reset during a call or kept after the
 * store is gone. The tests count or list the calls and compare them with the sets made.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/document/EditorStores.h"
#include "tests/state/StateTestSupport.h"

namespace ridgemere {
namespace {

// The persisted stores made here have no storage; their warnings about that are not the point.
using testing::LogCapture;

TEST(Store, SubscribersGetTheNewAndThePreviousRecordOnEverySet) {
    LogCapture log;
    SettingsStore store;
    std::vector<std::pair<double, double>> told;  // (now, previous) geometry sizes
    // The address is kept to show later that a set replaces the contents, not the record object,
    // so a reference from state() stays usable.
    const SettingsState* firstState = &store.state();
    const auto subscription =
        store.subscribe([&](const SettingsState& now, const SettingsState& previous) {
            EXPECT_EQ(&now, &store.state());  // already current while subscribers are told
            told.emplace_back(now.geometrySize, previous.geometrySize);
        });

    store.set(&SettingsState::geometrySize, 1024);
    store.set(&SettingsState::geometrySize, 1024);
    store.set(&SettingsState::language, "fi");

    // Three sets, three calls. The first goes from the default 512 to 1024, the second repeats
    // 1024, and the third changes the language alone, so both sizes are 1024 again.
    EXPECT_EQ(told,
              (std::vector<std::pair<double, double>>{{1024, 512}, {1024, 1024}, {1024, 1024}}));
    EXPECT_EQ(store.state().language, "fi");
    EXPECT_EQ(store.state().geometrySize, 1024);
    EXPECT_EQ(&store.state(), firstState);  // read always gives the current record
}

TEST(Store, FieldObserversWakeOnlyWhenTheirFieldChanges) {
    LogCapture log;
    SettingsStore settings;
    std::vector<std::string> woken;
    const auto language = settings.observe(
        &SettingsState::language, [&](const std::string& v) { woken.push_back("language " + v); });
    const auto size = settings.observe(&SettingsState::geometrySize, [&](const double& v) {
        woken.push_back("size " + std::to_string(static_cast<int>(v)));
    });
    const auto wireframe = settings.observe(&SettingsState::wireframe, [&](const bool& v) {
        woken.push_back(v ? "wire on" : "wire off");
    });

    settings.set(&SettingsState::language, "en");     // unchanged
    settings.set(&SettingsState::language, "fi");     // changed
    settings.set(&SettingsState::geometrySize, 512);  // unchanged
    settings.set(&SettingsState::geometrySize, 768);
    settings.set(&SettingsState::sunHeight, 10);  // no observer
    settings.set(&SettingsState::wireframe, true);
    settings.set(&SettingsState::wireframe, true);
    settings.set(&SettingsState::wireframe, false);

    // Eight sets give four calls, because the defaults are "en", 512 and wireframe off. Observers
    // are not called when they register either, or the list would begin with those defaults.
    EXPECT_EQ(woken, (std::vector<std::string>{"language fi", "size 768", "wire on", "wire off"}));
}

TEST(Store, ListsAndObjectsAreComparedByIdentity) {
    // A state type of the test's own: a store is not tied to the editor's records. The pointer is
    // what gets compared, not the numbers behind it.
    struct ListState {
        std::shared_ptr<const std::vector<int>> list = std::make_shared<const std::vector<int>>();
    };
    Store<ListState> lists;
    SceneGraphStore sceneGraph;
    int listWakes = 0;
    int sceneWakes = 0;
    const auto observer = lists.observe(
        &ListState::list, [&](const std::shared_ptr<const std::vector<int>>&) { ++listWakes; });
    const auto sceneObserver = sceneGraph.observe(
        &SceneGraphState::scene, [&](const std::shared_ptr<Scene>&) { ++sceneWakes; });

    // This copy keeps the old list alive, so the new list below cannot land at the same address
    // and pass for the old one.
    const auto list = lists.state().list;
    lists.set([&](ListState& s) { s.list = list; });  // the same list again
    EXPECT_EQ(listWakes, 0);
    lists.set([&](ListState& s) { s.list = std::make_shared<const std::vector<int>>(*list); });
    EXPECT_EQ(listWakes, 1);  // equal contents, another list

    const auto scene = sceneGraph.state().scene;
    // Setting the same pointer again is no change, whatever happened inside the scene.
    sceneGraph.set(&SceneGraphState::scene, scene);
    EXPECT_EQ(sceneWakes, 0);
    sceneGraph.set(&SceneGraphState::scene, std::make_shared<Scene>());
    EXPECT_EQ(sceneWakes, 1);
}

TEST(Subscription, EndsWithItsHandle) {
    PanelStore panel;
    int told = 0;
    {
        const auto subscription =
            panel.subscribe([&](const PanelState&, const PanelState&) { ++told; });
        // Counted once. The handle then leaves its scope, so the set after the block finds no
        // listener and the count stays at 1.
        panel.set(&PanelState::panel, PanelId::Scene);
    }
    panel.set(&PanelState::panel, PanelId::Settings);
    EXPECT_EQ(told, 1);

    auto subscription = panel.subscribe([&](const PanelState&, const PanelState&) { ++told; });
    Subscription moved = std::move(subscription);
    subscription.reset();  // the moved-from handle no longer owns the listener
    panel.set(&PanelState::panel, PanelId::Information);
    EXPECT_EQ(told, 2);
    moved.reset();
    EXPECT_FALSE(moved.active());
    panel.set(&PanelState::panel, PanelId::Geometry);
    EXPECT_EQ(told, 2);

    Subscription assigned = panel.subscribe([&](const PanelState&, const PanelState&) { ++told; });
    // The first listener would add 1 and the second adds 10. From 2 the count goes to 12; 13 would
    // mean that the replaced listener was still active.
    assigned = panel.subscribe([&](const PanelState&, const PanelState&) { told += 10; });
    panel.set(&PanelState::panel, PanelId::Scene);
    EXPECT_EQ(told, 12);  // assigning over a handle ends its old listener
}

TEST(Subscription, ListenersMayUnsubscribeWhileBeingTold) {
    PanelStore panel;
    std::vector<std::string> calls;
    // The handles are declared before the listeners because these capture them by reference and
    // reset or assign them during a call. They also have to live through both sets below.
    Subscription first;
    Subscription second;
    Subscription third;
    Subscription late;
    first = panel.subscribe([&](const PanelState&, const PanelState&) {
        calls.push_back("first");
        first.reset();  // itself
        third.reset();  // a later one: not told any more in this round
    });
    second = panel.subscribe([&](const PanelState&, const PanelState&) {
        calls.push_back("second");
        // Subscribed during a round: told from the next set on.
        if (!late.active()) {
            late = panel.subscribe(
                [&](const PanelState&, const PanelState&) { calls.push_back("late"); });
        }
    });
    third =
        panel.subscribe([&](const PanelState&, const PanelState&) { calls.push_back("third"); });

    panel.set(&PanelState::panel, PanelId::Scene);
    panel.set(&PanelState::panel, PanelId::Settings);
    // First round: "first" removes itself and the third, then "second" adds the late one, which
    // has to wait. Second round: "second" and "late" are left. The third is never called.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "second", "late"}));
}

TEST(Subscription, MayOutliveItsStore) {
    // Declared outside the block so that the handle is destroyed after the store.
    Subscription subscription;
    {
        SculptingStore store;
        subscription = store.subscribe([](const SculptingState&, const SculptingState&) {});
        EXPECT_TRUE(subscription.active());
    }
    // The handle notices that the store is gone, so reset() has nothing left to reach.
    EXPECT_FALSE(subscription.active());
    subscription.reset();  // harmless once the store is gone
}

}  // namespace
}  // namespace ridgemere
