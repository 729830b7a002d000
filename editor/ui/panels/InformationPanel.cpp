/*
 * Two selects show the terrain's size and grid size, with the chunk, vertex and triangle totals
 * beneath. Data goes round in one direction: a pick calls a store setter, the changed store runs
 * refresh(), and refresh() rewrites the texts, options and totals from the stores. The constructor
 * builds the widgets empty, fills them with one refresh() and only then starts watching the
 * stores.
 */
#include "editor/ui/panels/InformationPanel.h"

#include <QVBoxLayout>

#include "editor/base/JsonText.h"
#include "editor/terrain/TerrainChunk.h"
#include "editor/ui/PanelRules.h"
#include "editor/ui/widgets/InfoBox.h"
#include "editor/ui/widgets/LabelledField.h"
#include "editor/ui/widgets/PageHeader.h"
#include "editor/ui/widgets/PanelSection.h"
#include "editor/ui/widgets/SelectControl.h"
#include "editor/ui/widgets/TextBlock.h"

namespace ridgemere {
namespace {

QString numberText(double value) {
    return QString::fromStdString(formatNumber(value));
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

}  // namespace

InformationPanel::InformationPanel(Stores& stores, DocumentStore& document, QWidget* parent)
    : PropertyPanel(stores, parent), document_(document) {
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

    connect(sizeSelect_, &SelectControl::chosen, this,
            [this](const QString& value) { chooseSize(value.toDouble()); });
    connect(gridSelect_, &SelectControl::chosen, this, [this](const QString& value) {
        stores_.settings.setGeometryGridSize(value.toDouble());
    });

    // Titles, options and totals were left empty above, so this fills them without waiting for a
    // store to change.
    refresh();
    // The language lives in the settings, so every set of these three covers a new language too.
    const auto redraw = [this] { refresh(); };
    watchWholeStore(subscriptions_, stores_.settings, redraw);
    watchWholeStore(subscriptions_, stores_.sculpting, redraw);
    watchWholeStore(subscriptions_, document_, redraw);
}

// Touches no widget: the settings write brings the panel up to date through its subscription.
void InformationPanel::chooseSize(double size) {
    // The chisel keeps its size unless the new terrain cannot take it; fitted first, so that it
    // suits the new terrain from its first frame.
    stores_.sculpting.fitChiselToTerrain(size);
    stores_.settings.setGeometrySize(size);
}

void InformationPanel::refresh() {
    const SettingsState& settings = stores_.settings.state();
    header_->setText(textOf("toolbar.information"));
    section_->setTitle(textOf("information.headers.geometry"));
    sizeField_->setTitle(textOf("information.fields.geometrySize"));
    gridField_->setTitle(textOf("information.fields.geometryGridSize"));
    sizeDescription_->setText(textOf("information.descriptions.geometrySize"));
    gridDescription_->setText(textOf("information.descriptions.geometryGridSize"));
    // Each list depends on the other setting: the sizes offered follow the current grid size, and
    // the grid sizes follow the current size. That is why a pick in one select rebuilds both. The
    // current value goes through numberText() like the option values, so that the two texts can
    // match.
    sizeSelect_->setOptions(squareOptions(offeredTerrainSizes(settings.geometryGridSize)),
                            numberText(settings.geometrySize));
    gridSelect_->setOptions(squareOptions(offeredGridSizes(settings.geometrySize)),
                            numberText(settings.geometryGridSize));

    // Vertices and triangles are counted from the document's chunks, while the chunk line is
    // worked out from the two settings. The chunk list must exist before the panel is built, as
    // the constructor's refresh() already dereferences it.
    const MeshTotals meshes = meshTotals(*document_.state().chunks);
    chunksLine_->setText(
        labelOf("information.descriptions.chunks",
                double(terrainChunkCount(settings.geometrySize, settings.geometryGridSize)), {}));
    verticesLine_->setText(
        labelOf("information.descriptions.vertices", double(meshes.vertices), {}));
    trianglesLine_->setText(
        labelOf("information.descriptions.triangles", double(meshes.triangles), {}));
}

// Reads the widgets, not the stores, so it gives the lines as the last refresh() wrote them.
QStringList InformationPanel::totals() const {
    return {chunksLine_->text(), verticesLine_->text(), trianglesLine_->text()};
}

}  // namespace ridgemere
