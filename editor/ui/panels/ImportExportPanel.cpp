/*
 * Assembles the import, export and heightmap sections in one column and passes their events on as
 * the panel's own signals. A chosen import file first updates the remembered folder; an export
 * press and the heightmap choices are forwarded directly. Titles and chooser texts are filled in
 * by retranslate(), once during construction and again on each language change.
 */
#include "editor/ui/panels/ImportExportPanel.h"

#include <QVBoxLayout>

#include "editor/ui/panels/HeightmapSection.h"
#include "editor/ui/widgets/ButtonInput.h"
#include "editor/ui/widgets/FileChooserInput.h"
#include "editor/ui/widgets/LabelledField.h"
#include "editor/ui/widgets/PageHeader.h"
#include "editor/ui/widgets/PanelSection.h"

namespace ridgemere {

ImportExportPanel::ImportExportPanel(Stores& stores, QWidget* parent)
    : PropertyPanel(stores, parent) {
    header_ = new PageHeader({}, this);
    column()->addWidget(header_);

    importSection_ = new PanelSection({}, "file-import", this);
    importChooser_ = new FileChooserInput;
    importField_ = new LabelledField({}, importChooser_);
    importSection_->addWidget(importField_);
    column()->addWidget(importSection_);

    exportSection_ = new PanelSection({}, "file-export", this);
    exportButton_ = new ButtonInput;
    exportField_ = new LabelledField({}, exportButton_);
    exportSection_->addWidget(exportField_);
    column()->addWidget(exportSection_);

    heightmapSection_ = new HeightmapSection(stores, this);
    column()->addWidget(heightmapSection_);
    // Signals are connected straight to signals: the section has already remembered the folder and
    // settled the format when it reports a choice.
    connect(heightmapSection_, &HeightmapSection::exportChosen, this,
            &ImportExportPanel::heightmapExportChosen);
    connect(heightmapSection_, &HeightmapSection::importChosen, this,
            &ImportExportPanel::heightmapImportChosen);

    importChooser_->setStartFolder(
        QString::fromStdString(stores_.folders.folder(FileKind::GltfImport)));
    // The folder is stored and read back before importRequested goes out, so the chooser's next
    // start folder is already up to date when directly connected slots run.
    connect(importChooser_, &FileChooserInput::fileChosen, this, [this](const QString& path) {
        stores_.folders.rememberFile(FileKind::GltfImport, path.toStdString());
        importChooser_->setStartFolder(
            QString::fromStdString(stores_.folders.folder(FileKind::GltfImport)));
        emit importRequested(path);
    });
    connect(exportButton_, &ButtonInput::triggered, this, &ImportExportPanel::exportRequested);

    retranslate();
    languageSubscription_ = stores_.settings.observe<std::string>(
        &SettingsState::language, [this](const std::string&) { retranslate(); });
}

// Uses the widgets without checks, so the constructor calls it after creating them all. The
// heightmap section is left out because it observes the language itself.
void ImportExportPanel::retranslate() {
    header_->setText(textOf("toolbar.importExport"));
    importSection_->setTitle(textOf("importExport.headers.import"));
    exportSection_->setTitle(textOf("importExport.headers.export"));
    importField_->setTitle(textOf("importExport.fields.import"));
    exportField_->setTitle(textOf("importExport.fields.export"));
    importChooser_->setTexts(textOf("importExport.fileChooser.choose"),
                             textOf("importExport.fileChooser.none"));
    // glTF files first; every file still, for a scene whose name does not say what it is.
    importChooser_->setNameFilters(
        {textOf("importExport.filters.gltf"), textOf("importExport.filters.all")});
}

}  // namespace ridgemere
