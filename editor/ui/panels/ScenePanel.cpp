/*
 * Sky, sun and terrain drawing options are edited here and kept in the settings and scene stores.
 * Each control calls a store setter, and a change in either store runs refresh(), which puts the
 * state back into the controls and writes the titles again. The two halves are tied by position:
 * the constructor fills fields_ in a fixed order, and refresh() titles the fields by index.
 */
#include "editor/ui/panels/ScenePanel.h"

#include <QVBoxLayout>

#include <initializer_list>

#include "editor/ui/PanelRules.h"
#include "editor/ui/widgets/CheckboxInput.h"
#include "editor/ui/widgets/LabelledField.h"
#include "editor/ui/widgets/PageHeader.h"
#include "editor/ui/widgets/PanelSection.h"
#include "editor/ui/widgets/SelectControl.h"
#include "editor/ui/widgets/SliderInput.h"

namespace ridgemere {

// Built on the first call and shared by later ones. Names and paths are paired by index, so a
// change in the order of matcapImagePaths would put the wrong name on an image.
const std::vector<MatcapImage>& matcapImages() {
    static const std::vector<MatcapImage> images{
        {"Rust", matcapImagePaths[0]},           {"Cream", matcapImagePaths[1]},
        {"DeepGlossyBlue", matcapImagePaths[2]}, {"Ivory", matcapImagePaths[3]},
        {"Starlight", matcapImagePaths[4]},
    };
    return images;
}

// ---- Scene ----

ScenePanel::ScenePanel(Stores& stores, QWidget* parent) : PropertyPanel(stores, parent) {
    header_ = new PageHeader({}, this);
    column()->addWidget(header_);

    skySection_ = new PanelSection({}, "cloud", this);
    column()->addWidget(skySection_);
    skyboxBox_ = new CheckboxInput;
    sunIntensitySlider_ = new SliderInput({0, 4, 0.1});
    // Works in fractions, not in the setting's own unit; sunHeightFromFraction() converts on the
    // way out and sunHeightPercent() on the way back.
    sunHeightSlider_ = new SliderInput({0, 1, 0.01});
    // This order gives the sky fields indexes 0 to 2 in fields_, which refresh() relies on.
    for (QWidget* control :
         std::initializer_list<QWidget*>{skyboxBox_, sunIntensitySlider_, sunHeightSlider_}) {
        fields_.push_back(new LabelledField({}, control));
        skySection_->addWidget(fields_.back());
    }

    visualizationSection_ = new PanelSection({}, "eye", this);
    column()->addWidget(visualizationSection_);
    materialTypeSelect_ = new SelectControl;
    matcapSelect_ = new SelectControl;
    flatShadingBox_ = new CheckboxInput;
    wireframeBox_ = new CheckboxInput;
    // These follow the three sky fields and so take indexes 3 to 6.
    for (QWidget* control : std::initializer_list<QWidget*>{materialTypeSelect_, matcapSelect_,
                                                            flatShadingBox_, wireframeBox_}) {
        fields_.push_back(new LabelledField({}, control));
        visualizationSection_->addWidget(fields_.back());
    }
    // Three sky fields and the material type come first, which puts the matcap select's field at
    // 4. It is kept by name because refresh() shows and hides it.
    matcapField_ = fields_[4];

    SettingsStore& settings = stores_.settings;
    SceneStore& scene = stores_.scene;
    connect(skyboxBox_, &CheckboxInput::toggled, this,
            [&settings](bool checked) { settings.setSkybox(checked); });
    connect(sunIntensitySlider_, &SliderInput::valueChanged, this,
            [&settings](double value) { settings.setSunIntensity(value); });
    connect(sunHeightSlider_, &SliderInput::valueChanged, this, [&settings](double fraction) {
        settings.setSunHeight(sunHeightFromFraction(fraction));
    });
    connect(materialTypeSelect_, &SelectControl::chosen, this,
            [&scene](const QString& value) { scene.setMaterialType(value.toStdString()); });
    connect(matcapSelect_, &SelectControl::chosen, this, [&scene](const QString& value) {
        scene.setGeometryMaterialImage(value.toStdString());
    });
    connect(flatShadingBox_, &CheckboxInput::toggled, this,
            [&settings](bool checked) { settings.setFlatShading(checked); });
    connect(wireframeBox_, &CheckboxInput::toggled, this,
            [&settings](bool checked) { settings.setWireframe(checked); });

    // Needs all seven fields in place, since it reaches them by index.
    refresh();
    const auto redraw = [this] { refresh(); };
    watchWholeStore(subscriptions_, stores_.settings, redraw);
    watchWholeStore(subscriptions_, stores_.scene, redraw);
}

void ScenePanel::refresh() {
    const SettingsState& settings = stores_.settings.state();
    const SceneState& scene = stores_.scene.state();
    header_->setText(textOf("toolbar.scene"));
    skySection_->setTitle(textOf("scene.headers.sky"));
    visualizationSection_->setTitle(textOf("scene.headers.visualization"));

    // CheckboxInput::setChecked() holds back its toggled signal, so showing the stored state does
    // not call the setter again.
    skyboxBox_->setChecked(settings.skybox);
    sunIntensitySlider_->setValue(settings.sunIntensity);
    // One figure serves both the slider and the title: 35 percent puts the slider at 0.35 and
    // gives the title 35 with "%".
    const double sunPercent = sunHeightPercent(settings.sunHeight);
    sunHeightSlider_->setValue(sunPercent / 100);
    // The first text of each option is the value written to the scene store, and only the second
    // is translated. "matcap" must stay the same as in the visibility test below.
    materialTypeSelect_->setOptions(
        {{QStringLiteral("environment"), textOf("geometry.options.environment"), true},
         {QStringLiteral("matcap"), textOf("geometry.options.matcap"), true}},
        QString::fromStdString(scene.materialType));
    std::vector<SelectOption> matcaps;
    for (const MatcapImage& image : matcapImages()) {
        // The path is the option's value and the name its label. The path is a string_view, which
        // need not end in a null character, so its length is passed along with the data.
        matcaps.push_back({QString::fromUtf8(image.path.data(), qsizetype(image.path.size())),
                           QString::fromLatin1(image.name), true});
    }
    matcapSelect_->setOptions(matcaps, QString::fromStdString(scene.geometryMaterialImage));
    // The options above are filled even while the field is hidden, so the select is ready when the
    // material type changes to matcap.
    matcapField_->setVisible(scene.materialType == "matcap");
    flatShadingBox_->setChecked(settings.flatShading);
    wireframeBox_->setChecked(settings.wireframe);

    const QString hotkey = textOf("hotkey");
    fields_[0]->setTitle(textOf("scene.fields.skybox"));
    fields_[1]->setTitle(labelOf("scene.fields.sunIntensity", settings.sunIntensity, "x"));
    fields_[2]->setTitle(labelOf("scene.fields.sunHeight", sunPercent, "%"));
    fields_[3]->setTitle(textOf("scene.fields.materialType"));
    fields_[4]->setTitle(textOf("scene.fields.material"));
    // If the looked-up word is "Hotkey", the title ends in " (Hotkey: f)". The letter is literal
    // text and is not read from a key binding.
    fields_[5]->setTitle(textOf("scene.fields.flatShading") + QStringLiteral(" (") + hotkey +
                         QStringLiteral(": f)"));
    fields_[6]->setTitle(textOf("scene.fields.wireframe") + QStringLiteral(" (") + hotkey +
                         QStringLiteral(": w)"));
    fields_[6]->setToolTip(textOf("scene.descriptions.wireframe"));
}

}  // namespace ridgemere
