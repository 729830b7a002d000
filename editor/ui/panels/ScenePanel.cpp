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

const std::vector<MatcapImage>& matcapImages() {
    static const std::vector<MatcapImage> images{
        {"Rust", matcapImagePaths[0]},           {"Cream", matcapImagePaths[1]},
        {"DeepGlossyBlue", matcapImagePaths[2]}, {"Ivory", matcapImagePaths[3]},
        {"Starlight", matcapImagePaths[4]},
    };
    return images;
}

// ---- Scene ----

ScenePanel::ScenePanel(SettingsStore& settings, SceneStore& scene, QWidget* parent)
    : PropertyPanel(settings, parent), scene_(scene) {
    header_ = new PageHeader({}, this);
    column()->addWidget(header_);

    skySection_ = new PanelSection({}, "cloud", this);
    column()->addWidget(skySection_);
    skyboxBox_ = new CheckboxInput;
    sunIntensitySlider_ = new SliderInput({0, 4, 0.1});
    sunHeightSlider_ = new SliderInput({0, 1, 0.01});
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
    for (QWidget* control : std::initializer_list<QWidget*>{materialTypeSelect_, matcapSelect_,
                                                            flatShadingBox_, wireframeBox_}) {
        fields_.push_back(new LabelledField({}, control));
        visualizationSection_->addWidget(fields_.back());
    }
    matcapField_ = fields_[4];

    connect(skyboxBox_, &CheckboxInput::toggled, this,
            [&settings](bool checked) { settings.set(&SettingsState::skybox, checked); });
    connect(sunIntensitySlider_, &SliderInput::valueChanged, this,
            [&settings](double value) { settings.set(&SettingsState::sunIntensity, value); });
    connect(sunHeightSlider_, &SliderInput::valueChanged, this, [&settings](double fraction) {
        settings.set(&SettingsState::sunHeight, sunHeightFromFraction(fraction));
    });
    connect(materialTypeSelect_, &SelectControl::chosen, this, [&scene](const QString& value) {
        // Options are valued by their place in the list.
        const auto at = std::size_t(value.toInt());
        if (at < materialTypes.size()) {
            scene.set(&SceneState::materialType, materialTypes[at]);
        }
    });
    connect(matcapSelect_, &SelectControl::chosen, this, [&scene](const QString& value) {
        scene.set(&SceneState::geometryMaterialImage, value.toStdString());
    });
    connect(flatShadingBox_, &CheckboxInput::toggled, this,
            [&settings](bool checked) { settings.set(&SettingsState::flatShading, checked); });
    connect(wireframeBox_, &CheckboxInput::toggled, this,
            [&settings](bool checked) { settings.set(&SettingsState::wireframe, checked); });

    refresh();
    const auto redraw = [this] { refresh(); };
    watchWholeStore(subscriptions_, settings_, redraw);
    watchWholeStore(subscriptions_, scene_, redraw);
}

void ScenePanel::refresh() {
    const SettingsState& settings = settings_.state();
    const SceneState& scene = scene_.state();
    header_->setText(textOf("toolbar.scene"));
    skySection_->setTitle(textOf("scene.headers.sky"));
    visualizationSection_->setTitle(textOf("scene.headers.visualization"));

    skyboxBox_->setChecked(settings.skybox);
    sunIntensitySlider_->setValue(settings.sunIntensity);
    const double sunPercent = sunHeightPercent(settings.sunHeight);
    sunHeightSlider_->setValue(sunPercent / 100);
    std::vector<SelectOption> types;
    QString currentType;
    for (std::size_t i = 0; i < materialTypes.size(); ++i) {
        types.push_back({QString::number(i), textOf(materialTypeTextKey(materialTypes[i])), true});
        if (materialTypes[i] == scene.materialType) {
            currentType = QString::number(i);
        }
    }
    materialTypeSelect_->setOptions(types, currentType);
    std::vector<SelectOption> matcaps;
    for (const MatcapImage& image : matcapImages()) {
        matcaps.push_back({QString::fromUtf8(image.path.data(), qsizetype(image.path.size())),
                           QString::fromLatin1(image.name), true});
    }
    matcapSelect_->setOptions(matcaps, QString::fromStdString(scene.geometryMaterialImage));
    matcapField_->setVisible(scene.materialType == MaterialType::Matcap);
    flatShadingBox_->setChecked(settings.flatShading);
    wireframeBox_->setChecked(settings.wireframe);

    const QString hotkey = textOf("hotkey");
    fields_[0]->setTitle(textOf("scene.fields.skybox"));
    fields_[1]->setTitle(labelOf("scene.fields.sunIntensity", settings.sunIntensity, "x"));
    fields_[2]->setTitle(labelOf("scene.fields.sunHeight", sunPercent, "%"));
    fields_[3]->setTitle(textOf("scene.fields.materialType"));
    fields_[4]->setTitle(textOf("scene.fields.material"));
    fields_[5]->setTitle(textOf("scene.fields.flatShading") + QStringLiteral(" (") + hotkey +
                         QStringLiteral(": f)"));
    fields_[6]->setTitle(textOf("scene.fields.wireframe") + QStringLiteral(" (") + hotkey +
                         QStringLiteral(": w)"));
    fields_[6]->setToolTip(textOf("scene.descriptions.wireframe"));
}

}  // namespace ridgemere
