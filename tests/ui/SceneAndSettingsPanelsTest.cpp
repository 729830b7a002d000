/*
 * Checks the scene and settings panels through their own controls. A test builds a panel on the
 * fixture's stores, moves a slider, picks a list entry, clicks a checkbox or changes the language,
 * then reads the value that reached the store, the text the panel shows, or both. Labelled fields
 * and sections are reached by index, so adding or reordering one in a panel shifts the numbers
 * used here.
 */
#include <QComboBox>
#include <QSlider>

#include "editor/ui/panels/ScenePanel.h"
#include "editor/ui/panels/SettingsPanel.h"
#include "editor/ui/widgets/CheckboxInput.h"
#include "editor/ui/widgets/LabelledField.h"
#include "editor/ui/widgets/PageHeader.h"
#include "editor/ui/widgets/PanelSection.h"
#include "editor/ui/widgets/SelectControl.h"
#include "editor/ui/widgets/SliderInput.h"
#include "tests/support/QtTestSupport.h"
#include "tests/ui/UiTestSupport.h"

namespace ridgemere::testing {
namespace {

// ---- Scene ----

struct SunCase {
    int position;
    // The position is a percentage of the full height of 384, rounded to a whole number: 34% is
    // 130.56, stored as 131.
    double stored;
    const char* title;
};

class SunHeight : public StoresFixture, public ::testing::WithParamInterface<SunCase> {};

TEST_P(SunHeight, StoresAWholeHeightAndShowsAWholePercent) {
    ScenePanel panel(stores.settings, stores.scene);
    panel.sunHeightSlider()->slider()->setValue(GetParam().position);
    EXPECT_EQ(stores.settings.state().sunHeight, GetParam().stored);
    EXPECT_EQ(panel.fields()[2]->title(), GetParam().title);
    // The stored 131 is about 34.1% of 384 and has to map back to 34; otherwise the handle would
    // shift once the rounded height is stored.
    EXPECT_EQ(panel.sunHeightSlider()->slider()->value(), GetParam().position);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, SunHeight,
    ::testing::Values(SunCase{34, 131, "Sun height: 34%"}, SunCase{100, 384, "Sun height: 100%"},
                      SunCase{0, 0, "Sun height: 0%"}, SunCase{50, 192, "Sun height: 50%"}),
    [](const auto& info) { return "position" + std::to_string(info.param.position); });

TEST_F(StoresFixture, SunIntensityTitleShowsItsShortestNumber) {
    ScenePanel panel(stores.settings, stores.scene);
    // Position 5 stores 0.5, so a step is 0.1 and position 40 stands for 4.
    EXPECT_EQ(panel.sunIntensitySlider()->slider()->maximum(), 40);
    panel.sunIntensitySlider()->slider()->setValue(5);
    EXPECT_EQ(stores.settings.state().sunIntensity, 0.5);
    EXPECT_EQ(panel.fields()[1]->title(), "Sun intensity: 0.5x");
    panel.sunIntensitySlider()->slider()->setValue(0);
    EXPECT_EQ(panel.fields()[1]->title(), "Sun intensity: 0x");
}

TEST_F(StoresFixture, MatcapListIsPresentOnlyWhileMatcapIsChosen) {
    ScenePanel panel(stores.settings, stores.scene);
    // The panel itself is never shown, so isVisible() would be false in either state;
    // isVisibleTo() tells whether the field is hidden within the panel.
    EXPECT_FALSE(panel.matcapField()->isVisibleTo(&panel));

    // Listed as environment, then matcap.
    ASSERT_TRUE(panel.materialTypeSelect()->chooseIndex(1));
    EXPECT_EQ(stores.scene.state().materialType, MaterialType::Matcap);
    ASSERT_TRUE(panel.matcapField()->isVisibleTo(&panel));
    EXPECT_EQ(panel.matcapField()->title(), "Material");
    EXPECT_EQ(panel.matcapSelect()->comboBox()->currentText(), "Rust");
    const auto options = panel.matcapSelect()->options();
    QStringList names;
    for (const SelectOption& option : options) {
        names << option.text;
        EXPECT_TRUE(option.value.startsWith("/assets/")) << option.value.toStdString();
    }
    EXPECT_EQ(names, QStringList({"Rust", "Cream", "DeepGlossyBlue", "Ivory", "Starlight"}));

    ASSERT_TRUE(
        panel.matcapSelect()->chooseValue("/assets/8A7666_3C332C_C6AEA2_54443C-C0u2klyU.png"));
    EXPECT_EQ(stores.scene.state().geometryMaterialImage,
              "/assets/8A7666_3C332C_C6AEA2_54443C-C0u2klyU.png");
    EXPECT_EQ(panel.matcapSelect()->comboBox()->currentText(), "Ivory");

    ASSERT_TRUE(panel.materialTypeSelect()->chooseIndex(0));
    EXPECT_EQ(stores.scene.state().materialType, MaterialType::Environment);
    EXPECT_FALSE(panel.matcapField()->isVisibleTo(&panel));
    // Going back to environment hides the list but keeps the chosen image in the store.
    EXPECT_EQ(stores.scene.state().geometryMaterialImage,
              "/assets/8A7666_3C332C_C6AEA2_54443C-C0u2klyU.png");
}

TEST_F(StoresFixture, SceneCheckboxesWriteTheirFields) {
    ScenePanel panel(stores.settings, stores.scene);
    // The skybox starts on, so its one click ends in false while the other two boxes end in true.
    EXPECT_TRUE(panel.skyboxBox()->isChecked());
    clickIndicator(panel.skyboxBox()->checkBox());
    clickIndicator(panel.flatShadingBox()->checkBox());
    clickIndicator(panel.wireframeBox()->checkBox());
    EXPECT_FALSE(stores.settings.state().skybox);
    EXPECT_TRUE(stores.settings.state().flatShading);
    EXPECT_TRUE(stores.settings.state().wireframe);
}

TEST_F(StoresFixture, WireframeHelpSaysTheDrawnTrianglesShow) {
    ScenePanel panel(stores.settings, stores.scene);
    const LabelledField* wireframe = panel.fields()[6];
    EXPECT_TRUE(wireframe->toolTip().startsWith("Shows the triangles as they are drawn"))
        << wireframe->toolTip().toStdString();
    // The field pointer taken before the switch is used again after it, so the panel has to retext
    // the existing widget; rebuilding the fields would leave the pointer dangling.
    stores.settings.set(&SettingsState::language, "fi");
    EXPECT_TRUE(wireframe->toolTip().startsWith("Näyttää kolmiot"))
        << wireframe->toolTip().toStdString();
}

// ---- Settings ----

TEST_F(StoresFixture, SettingsSwitchNamesTheCtrlModeAtOnce) {
    SettingsPanel panel(stores.settings);
    EXPECT_EQ(panel.ctrlModeSlider()->slider()->value(), 0);
    // The switch is a slider with two positions, 0 for false and 1 for true. QSlider signals the
    // change inside setValue(), so the store and the title can be read without running an event
    // loop.
    panel.ctrlModeSlider()->slider()->setValue(1);
    EXPECT_TRUE(stores.settings.state().ctrlToApply);
    EXPECT_EQ(panel.fields()[1]->title(), "Hold ctrl to apply");
    panel.ctrlModeSlider()->slider()->setValue(0);
    EXPECT_FALSE(stores.settings.state().ctrlToApply);
    EXPECT_EQ(panel.fields()[1]->title(), "Hold ctrl to move");
}

TEST_F(StoresFixture, SettingsVideoSlidersMoveInTheirSteps) {
    SettingsPanel panel(stores.settings);
    QSlider* scale = panel.renderScaleSlider()->slider();
    // Stops on any other range, because the loop pairs positions 0 to 7 with the eight percents.
    ASSERT_EQ(scale->maximum(), 7);
    const char* percents[] = {"25", "50", "75", "100", "125", "150", "175", "200"};
    for (int i = 0; i <= 7; ++i) {
        scale->setValue(i);
        // Quarters are exact in binary, so the product can be compared for equality: position 2
        // gives 0.25 * 3 = 0.75, shown as 75%.
        EXPECT_EQ(stores.settings.state().renderScale, 0.25 * (i + 1));
        EXPECT_EQ(panel.fields()[2]->title(), QString("Resolution scaling: %1%").arg(percents[i]));
    }
    QSlider* exposure = panel.exposureSlider()->slider();
    EXPECT_EQ(exposure->value(), 11);
    ASSERT_EQ(exposure->maximum(), 19);
    exposure->setValue(0);
    EXPECT_EQ(stores.settings.state().toneMappingExposure, 0.1);
    exposure->setValue(19);
    EXPECT_EQ(stores.settings.state().toneMappingExposure, 2);
    // In plain doubles 0.1 + 2 * 0.1 is 0.30000000000000004, which must not reach the title.
    exposure->setValue(2);
    EXPECT_EQ(panel.fields()[3]->title(), "Tone mapping exposure: 0.3");
}

TEST_F(StoresFixture, ChoosingSuomiRelabelsThePanelAndKeepsBothLanguageNames) {
    SettingsPanel panel(stores.settings);
    ASSERT_TRUE(panel.languageSelect()->chooseValue("fi"));
    EXPECT_EQ(stores.settings.state().language, "fi");
    EXPECT_EQ(panel.header()->text(), "Asetukset");
    EXPECT_EQ(panel.sections()[0]->title(), "Käyttöliittymä");
    EXPECT_EQ(panel.sections()[1]->title(), "Liike");
    EXPECT_EQ(panel.sections()[2]->title(), "Grafiikka");
    // Each language stays listed under its own name after the switch, so a user can find theirs
    // whatever the panel's current language.
    const auto options = panel.languageSelect()->options();
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].value, "en");
    EXPECT_EQ(options[0].text, "English");
    EXPECT_EQ(options[1].value, "fi");
    EXPECT_EQ(options[1].text, "Suomi");
}

}  // namespace
}  // namespace ridgemere::testing
