/*
 * Four side panels that tie form controls to the stores in both directions. A constructor builds
 * the fields with empty titles, connects the controls to store setters, calls refresh() and then
 * subscribes. From there a user's change goes from control to setter to store notification to
 * refresh(), which writes the stored values back into the controls. This does not loop, because
 * the controls' setters show a value without reporting a change. A new language takes the same
 * path, since refresh() also sets the texts. Three panels reach their fields by index in fields_,
 * so creation order and those indices must change together.
 */
#include "editor/ui/PropertyPanels.h"

#include <QVBoxLayout>

#include <array>

#include "editor/base/JsonText.h"
#include "editor/input/HotkeyBinding.h"
#include "editor/terrain/TerrainChunk.h"
#include "editor/ui/PanelBlocks.h"
#include "editor/ui/PanelRules.h"
#include "editor/ui/UiText.h"

namespace ridgemere {
namespace {

// Used for both the option values and the current value of a list. The list matches them as
// strings, so both must be formatted by this one function.
QString numberText(double value) {
    return QString::fromStdString(formatNumber(value));
}

QString label(const Stores& stores, std::string_view key, double value, std::string_view unit) {
    return uiLabel(stores.settings, key, value, unit);
}

// "512 x 512"
QString squareText(double value) {
    return numberText(value) + QStringLiteral(" x ") + numberText(value);
}

std::vector<SelectOption> squareOptions(const std::vector<double>& values) {
    std::vector<SelectOption> options;
    for (double value : values) {
        options.push_back({numberText(value), squareText(value), true});
    }
    return options;
}

// Runs refresh on each notification of the store, whichever field changed. The two arguments the
// store passes are ignored, because refresh reads the current state itself. The subscription goes
// into the panel's list, so the callback, which captures the panel, does not outlive it.
template <class Store>
void watchWholeStore(std::vector<Subscription>& subscriptions, Store& store,
                     std::function<void()> refresh) {
    subscriptions.push_back(
        store.subscribe([refresh = std::move(refresh)](const auto&, const auto&) { refresh(); }));
}

}  // namespace

// Pairs each shown name with its image path by position, so a reordering of matcapImagePaths must
// be repeated here. The path is what the scene stores as the chosen image; the name is only
// displayed. The list is built on the first call and then shared by reference.
const std::vector<MatcapImage>& matcapImages() {
    static const std::vector<MatcapImage> images{
        {"Rust", matcapImagePaths[0]},           {"Cream", matcapImagePaths[1]},
        {"DeepGlossyBlue", matcapImagePaths[2]}, {"Ivory", matcapImagePaths[3]},
        {"Starlight", matcapImagePaths[4]},
    };
    return images;
}

// ---- Information ----

InformationPanel::InformationPanel(Stores& stores, QWidget* parent)
    : PropertyPanel(stores, parent) {
    // The titles and paragraphs start empty here; refresh() gives them their text.
    header_ = new PageHeader({}, this);
    column()->addWidget(header_);
    section_ = new PanelSection({}, "mountain", this);
    column()->addWidget(section_);

    auto* sizeBox = new InfoBox;
    sizeSelect_ = new SelectControl;
    sizeField_ = new LabelledField({}, sizeSelect_);
    sizeDescription_ = paragraph({});
    sizeBox->addWidget(sizeField_);
    sizeBox->addWidget(sizeDescription_);
    section_->addWidget(sizeBox);

    auto* gridBox = new InfoBox;
    gridSelect_ = new SelectControl;
    gridField_ = new LabelledField({}, gridSelect_);
    gridDescription_ = paragraph({});
    gridBox->addWidget(gridField_);
    gridBox->addWidget(gridDescription_);
    section_->addWidget(gridBox);

    auto* totalsBox = new InfoBox;
    chunksLine_ = paragraph({});
    verticesLine_ = paragraph({});
    trianglesLine_ = paragraph({});
    totalsBox->addWidget(chunksLine_);
    totalsBox->addWidget(verticesLine_);
    totalsBox->addWidget(trianglesLine_);
    section_->addWidget(totalsBox);

    // A new terrain size goes through chooseSize() because the chisel has to be fitted to it,
    // while a new grid size is a single store call.
    connect(sizeSelect_, &SelectControl::chosen, this,
            [this](const QString& value) { chooseSize(value.toDouble()); });
    connect(gridSelect_, &SelectControl::chosen, this, [this](const QString& value) {
        stores_.settings.setGeometryGridSize(value.toDouble());
    });

    refresh();
    // The language lives in the settings, so every set of these three covers a new language too.
    const auto redraw = [this] { refresh(); };
    watchWholeStore(subscriptions_, stores_.settings, redraw);
    watchWholeStore(subscriptions_, stores_.sculpting, redraw);
    watchWholeStore(subscriptions_, stores_.chunks, redraw);
}

void InformationPanel::chooseSize(double size) {
    // The chisel keeps its size unless the new terrain cannot take it; fitted first, so that it
    // suits the new terrain from its first frame.
    stores_.sculpting.fitChiselToTerrain(size);
    stores_.settings.setGeometrySize(size);
}

// Each list offers only the sizes allowed with the other list's current value, so a choice in one
// can lengthen or shorten the other. Both are therefore rebuilt on each refresh, from the same
// settings state.
void InformationPanel::refresh() {
    const SettingsState& settings = stores_.settings.state();
    header_->setText(textOf("toolbar.information"));
    section_->setTitle(textOf("information.headers.geometry"));
    sizeField_->setTitle(textOf("information.fields.geometrySize"));
    gridField_->setTitle(textOf("information.fields.geometryGridSize"));
    sizeDescription_->setText(textOf("information.descriptions.geometrySize"));
    gridDescription_->setText(textOf("information.descriptions.geometryGridSize"));
    sizeSelect_->setOptions(squareOptions(offeredTerrainSizes(settings.geometryGridSize)),
                            numberText(settings.geometrySize));
    gridSelect_->setOptions(squareOptions(offeredGridSizes(settings.geometrySize)),
                            numberText(settings.geometryGridSize));

    // The chunks may be absent, and then the vertex and triangle lines show 0. The chunk line is
    // calculated from the two sizes instead, so it shows its number even before there are meshes
    // to count.
    const auto chunks = stores_.chunks.state().chunks;
    const MeshTotals meshes = chunks ? meshTotals(*chunks) : MeshTotals{};
    chunksLine_->setText(
        label(stores_, "information.descriptions.chunks",
              double(terrainChunkCount(settings.geometrySize, settings.geometryGridSize)), {}));
    verticesLine_->setText(
        label(stores_, "information.descriptions.vertices", double(meshes.vertices), {}));
    trianglesLine_->setText(
        label(stores_, "information.descriptions.triangles", double(meshes.triangles), {}));
}

QStringList InformationPanel::totals() const {
    return {chunksLine_->text(), verticesLine_->text(), trianglesLine_->text()};
}

// ---- Geometry ----

GeometryPanel::GeometryPanel(Stores& stores, QWidget* parent) : PropertyPanel(stores, parent) {
    header_ = new PageHeader({}, this);
    column()->addWidget(header_);
    section_ = new PanelSection({}, "trowel", this);
    column()->addWidget(section_);

    effectSelect_ = new SelectControl;
    // The upper end depends on the terrain size, so this range is just the starting one; refresh()
    // sets it again whenever the terrain size changes.
    sizeSlider_ = new SliderInput({1, chiselSizeMaximum(stores_.settings.state().geometrySize), 1});
    hardnessSlider_ = new SliderInput({0.1, 1, 0.1});
    strengthSlider_ = new SliderInput({0.1, 1, 0.1});
    // A reference to the pointer, so that the assignment fills the member array and not a copy of
    // its element.
    for (auto*& box : axisBoxes_) {
        box = new CheckboxInput;
    }
    softEdgeBox_ = new CheckboxInput;
    // This order is both the order on screen and the index in fields_ that refresh() relies on: 0
    // effect, 1 size, 2 hardness, 3 strength, 4 to 6 the axes. The soft-edge field is slotted in
    // on screen but kept out of fields_, so the strength stays at 3.
    for (QWidget* control : std::initializer_list<QWidget*>{
             effectSelect_, sizeSlider_, hardnessSlider_, strengthSlider_, axisBoxes_[0],
             axisBoxes_[1], axisBoxes_[2]}) {
        fields_.push_back(new LabelledField({}, control));
        section_->addWidget(fields_.back());
        // Under the hardness, which it turns into the brush's fall-off.
        if (control == hardnessSlider_) {
            softEdgeField_ = new LabelledField({}, softEdgeBox_);
            section_->addWidget(softEdgeField_);
        }
    }

    // The handlers capture the store this local reference names, not the constructor's frame, so
    // they stay valid after it returns for as long as the store lives.
    SculptingStore& sculpting = stores_.sculpting;
    connect(effectSelect_, &SelectControl::chosen, this,
            [&sculpting](const QString& value) { sculpting.setChiselEffect(value.toStdString()); });
    connect(sizeSlider_, &SliderInput::valueChanged, this,
            [&sculpting](double value) { sculpting.setChiselSize(value); });
    connect(hardnessSlider_, &SliderInput::valueChanged, this,
            [&sculpting](double value) { sculpting.setChiselHardness(value); });
    connect(strengthSlider_, &SliderInput::valueChanged, this,
            [&sculpting](double value) { sculpting.setChiselStrength(value); });
    connect(axisBoxes_[0], &CheckboxInput::toggled, this,
            [&sculpting](bool checked) { sculpting.setXAxis(checked); });
    connect(axisBoxes_[1], &CheckboxInput::toggled, this,
            [&sculpting](bool checked) { sculpting.setYAxis(checked); });
    connect(axisBoxes_[2], &CheckboxInput::toggled, this,
            [&sculpting](bool checked) { sculpting.setZAxis(checked); });

    BrushStore& brush = stores_.brush;
    connect(softEdgeBox_, &CheckboxInput::toggled, this,
            [&brush](bool checked) { brush.setSoftEdge(checked); });

    // Reads the effect when the command runs, so it steps on from whatever was set last, by the
    // list or by an earlier press. The list itself follows through the store's notification.
    new HotkeyBinding(this, EditorCommand::CycleChiselEffect, [&sculpting] {
        sculpting.setChiselEffect(nextChiselEffect(sculpting.state().chiselEffect));
    });

    refresh();
    const auto redraw = [this] { refresh(); };
    watchWholeStore(subscriptions_, stores_.sculpting, redraw);
    watchWholeStore(subscriptions_, stores_.brush, redraw);
    // Of the settings, this panel shows only texts and the chisel range that follows the terrain
    // size. It observes just these two fields, so other settings, such as the sun or exposure, do
    // not redraw it.
    subscriptions_.push_back(stores_.settings.observe(&SettingsState::language,
                                                      [this](const std::string&) { refresh(); }));
    subscriptions_.push_back(stores_.settings.observe(&SettingsState::geometrySize,
                                                      [this](const double&) { refresh(); }));
}

void GeometryPanel::refresh() {
    const SculptingState& sculpting = stores_.sculpting.state();
    header_->setText(textOf("toolbar.modifyTerrainGeometry"));
    section_->setTitle(textOf("geometry.headers.sculpting"));

    std::vector<SelectOption> effects;
    for (const std::string_view effect : selectableChiselEffects) {
        const std::string value(effect);
        // The effect's name is also the end of its text key: "rise" is looked up as
        // "geometry.options.chiselEffect.rise". A new selectable effect therefore needs a text
        // under that key.
        effects.push_back({QString::fromStdString(value),
                           textOf("geometry.options.chiselEffect." + value), true});
    }
    effectSelect_->setOptions(effects, QString::fromStdString(sculpting.chiselEffect));

    // Range before value: after the terrain has grown, the stored size may lie only in the new
    // range, and setting it first would place it against the old one.
    sizeSlider_->setSteps({1, chiselSizeMaximum(stores_.settings.state().geometrySize), 1});
    sizeSlider_->setValue(sculpting.chiselSize);
    hardnessSlider_->setValue(sculpting.chiselHardness);
    strengthSlider_->setValue(sculpting.chiselStrength);
    axisBoxes_[0]->setChecked(sculpting.xAxis);
    axisBoxes_[1]->setChecked(sculpting.yAxis);
    axisBoxes_[2]->setChecked(sculpting.zAxis);
    softEdgeBox_->setChecked(stores_.brush.state().softEdge);

    // Titles show the stored values, which may lie between the sliders' steps.
    fields_[0]->setTitle(textOf("geometry.fields.chiselEffect"));
    fields_[1]->setTitle(label(stores_, "geometry.fields.chiselSize", sculpting.chiselSize, "m"));
    fields_[2]->setTitle(label(stores_, "geometry.fields.chiselHardness",
                               scaledForDisplay(sculpting.chiselHardness, 100), "%"));
    fields_[3]->setTitle(label(stores_, "geometry.fields.chiselStrength",
                               scaledForDisplay(sculpting.chiselStrength, 100), "%"));
    fields_[4]->setTitle(textOf("geometry.fields.xAxis"));
    fields_[5]->setTitle(textOf("geometry.fields.yAxis"));
    fields_[6]->setTitle(textOf("geometry.fields.zAxis"));
    softEdgeField_->setTitle(textOf("geometry.fields.softEdge"));
}

// ---- Scene ----

ScenePanel::ScenePanel(Stores& stores, QWidget* parent) : PropertyPanel(stores, parent) {
    header_ = new PageHeader({}, this);
    column()->addWidget(header_);

    skySection_ = new PanelSection({}, "cloud", this);
    column()->addWidget(skySection_);
    skyboxBox_ = new CheckboxInput;
    sunIntensitySlider_ = new SliderInput({0, 4, 0.1});
    // Works in fractions of the full height, so a step is one percent. Position 0.01 means a
    // height of 3.84, stored as 4, which reads back as 1.04 percent and so 1. Rounding shifts the
    // height by at most 0.5, about 0.13 percent, so a step comes back as itself.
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
    // Continues the numbering of the sky fields: those took 0 to 2, so the material type is 3, the
    // matcap 4, flat shading 5 and wireframe 6.
    for (QWidget* control : std::initializer_list<QWidget*>{materialTypeSelect_, matcapSelect_,
                                                            flatShadingBox_, wireframeBox_}) {
        fields_.push_back(new LabelledField({}, control));
        visualizationSection_->addWidget(fields_.back());
    }
    // Kept under its own name as well, because refresh() shows and hides this field.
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

    refresh();
    const auto redraw = [this] { refresh(); };
    // These two stores hold everything the panel shows, including the language, so no single
    // fields need to be observed.
    watchWholeStore(subscriptions_, stores_.settings, redraw);
    watchWholeStore(subscriptions_, stores_.scene, redraw);
}

void ScenePanel::refresh() {
    const SettingsState& settings = stores_.settings.state();
    const SceneState& scene = stores_.scene.state();
    header_->setText(textOf("toolbar.scene"));
    skySection_->setTitle(textOf("scene.headers.sky"));
    visualizationSection_->setTitle(textOf("scene.headers.visualization"));

    skyboxBox_->setChecked(settings.skybox);
    sunIntensitySlider_->setValue(settings.sunIntensity);
    // The rounded percentage feeds both the slider and the title, so they agree: a height of 100
    // gives 26, the slider goes to 0.26 and the title shows 26.
    const double sunPercent = sunHeightPercent(settings.sunHeight);
    sunHeightSlider_->setValue(sunPercent / 100);
    // The first string of each option is the identifier stored in the scene, and "matcap" is
    // compared again below to decide whether the matcap list is shown. The texts after them are
    // free to change with the language.
    materialTypeSelect_->setOptions(
        {{QStringLiteral("environment"), textOf("geometry.options.environment"), true},
         {QStringLiteral("matcap"), textOf("geometry.options.matcap"), true}},
        QString::fromStdString(scene.materialType));
    std::vector<SelectOption> matcaps;
    for (const MatcapImage& image : matcapImages()) {
        // The path is handed over with its length, so the conversion does not depend on a
        // terminating zero.
        matcaps.push_back({QString::fromUtf8(image.path.data(), qsizetype(image.path.size())),
                           QString::fromLatin1(image.name), true});
    }
    matcapSelect_->setOptions(matcaps, QString::fromStdString(scene.geometryMaterialImage));
    // The list is filled even while hidden, so it already shows the stored image when the user
    // switches to matcap.
    matcapField_->setVisible(scene.materialType == "matcap");
    flatShadingBox_->setChecked(settings.flatShading);
    wireframeBox_->setChecked(settings.wireframe);

    const QString hotkey = textOf("hotkey");
    fields_[0]->setTitle(textOf("scene.fields.skybox"));
    fields_[1]->setTitle(label(stores_, "scene.fields.sunIntensity", settings.sunIntensity, "x"));
    fields_[2]->setTitle(label(stores_, "scene.fields.sunHeight", sunPercent, "%"));
    fields_[3]->setTitle(textOf("scene.fields.materialType"));
    fields_[4]->setTitle(textOf("scene.fields.material"));
    // The letters f and w are literals in these two titles and do not follow a change of the key
    // bindings.
    fields_[5]->setTitle(textOf("scene.fields.flatShading") + QStringLiteral(" (") + hotkey +
                         QStringLiteral(": f)"));
    fields_[6]->setTitle(textOf("scene.fields.wireframe") + QStringLiteral(" (") + hotkey +
                         QStringLiteral(": w)"));
    fields_[6]->setToolTip(textOf("scene.descriptions.wireframe"));
}

// ---- Settings ----

SettingsPanel::SettingsPanel(Stores& stores, QWidget* parent) : PropertyPanel(stores, parent) {
    header_ = new PageHeader({}, this);
    column()->addWidget(header_);

    languageSelect_ = new SelectControl;
    // A slider with two positions stands in for a yes/no setting: 1 means ctrlToApply is on, 0
    // that it is off.
    ctrlModeSlider_ = new SliderInput({0, 1, 1});
    renderScaleSlider_ = new SliderInput({0.25, 2, 0.25});
    exposureSlider_ = new SliderInput({0.1, 2, 0.1});
    for (QWidget* control : std::initializer_list<QWidget*>{languageSelect_, ctrlModeSlider_,
                                                            renderScaleSlider_, exposureSlider_}) {
        fields_.push_back(new LabelledField({}, control));
    }
    // Copies the field pointers, so it has to come after the loop that fills fields_. The row
    // order becomes the index in sections_, by which refresh() gives out the titles: 0 interface,
    // 1 movement, 2 video.
    const std::array<std::pair<const char*, std::vector<LabelledField*>>, 3> sections{{
        {"desktop", {fields_[0]}},
        {"up-down-left-right", {fields_[1]}},
        {"video", {fields_[2], fields_[3]}},
    }};
    for (const auto& [icon, fields] : sections) {
        auto* section = new PanelSection({}, icon, this);
        for (LabelledField* field : fields) {
            section->addWidget(field);
        }
        column()->addWidget(section);
        sections_.push_back(section);
    }

    SettingsStore& settings = stores_.settings;
    connect(languageSelect_, &SelectControl::chosen, this,
            [&settings](const QString& id) { settings.setLanguage(id.toStdString()); });
    // Turns the position back into the flag, the reverse of what refresh() does when it places the
    // slider.
    connect(ctrlModeSlider_, &SliderInput::valueChanged, this,
            [&settings](double position) { settings.setCtrlToApply(position == 1); });
    connect(renderScaleSlider_, &SliderInput::valueChanged, this,
            [&settings](double value) { settings.setRenderScale(value); });
    connect(exposureSlider_, &SliderInput::valueChanged, this,
            [&settings](double value) { settings.setToneMappingExposure(value); });

    refresh();
    watchWholeStore(subscriptions_, stores_.settings, [this] { refresh(); });
}

void SettingsPanel::refresh() {
    const SettingsState& settings = stores_.settings.state();
    header_->setText(textOf("toolbar.settings"));
    sections_[0]->setTitle(textOf("settings.headers.interface"));
    sections_[1]->setTitle(textOf("settings.headers.movement"));
    sections_[2]->setTitle(textOf("settings.headers.video"));

    std::vector<SelectOption> languages;
    // The options come from the text tables themselves, so a further table appears in the list
    // without a change here. The table's id is stored as the language, and its name is what the
    // user reads.
    for (const TextTable* table : textTables()) {
        languages.push_back(
            {QString::fromUtf8(table->id().data(), qsizetype(table->id().size())),
             QString::fromUtf8(table->name().data(), qsizetype(table->name().size())), true});
    }
    languageSelect_->setOptions(languages, QString::fromStdString(settings.language));
    ctrlModeSlider_->setValue(settings.ctrlToApply ? 1 : 0);
    renderScaleSlider_->setValue(settings.renderScale);
    exposureSlider_->setValue(settings.toneMappingExposure);

    fields_[0]->setTitle(textOf("settings.fields.language"));
    // The title names the mode in force, so moving the slider changes its own title through the
    // store and this refresh.
    fields_[1]->setTitle(textOf(settings.ctrlToApply ? "settings.fields.ctrlToApply"
                                                     : "settings.fields.ctrlToMove"));
    // The scale is stored as a factor and shown as a percentage, so 1.25 reads as 125 %. The
    // exposure below is shown as stored, without a unit.
    fields_[2]->setTitle(label(stores_, "settings.fields.renderScale",
                               scaledForDisplay(settings.renderScale, 100), "%"));
    fields_[3]->setTitle(
        label(stores_, "settings.fields.toneMappingExposure", settings.toneMappingExposure, {}));
}

}  // namespace ridgemere
