/*
 * Builds two placeholder panels and the import/export panel on a shared base that stacks its
 * children in a column. Each constructor creates its headings and titles empty, lets retranslate()
 * fill them, and then observes the language so that retranslate() runs again when it changes. User
 * actions in the import/export panel leave it as signals; the one thing it stores itself is the
 * folder of the last chosen glTF file, through the folder store.
 */
#include "editor/ui/Panels.h"

#include <QVBoxLayout>

#include "editor/ui/FileChooserInput.h"
#include "editor/ui/HeightmapSection.h"
#include "editor/ui/PanelBlocks.h"
#include "editor/ui/UiText.h"

namespace ridgemere {

PropertyPanel::PropertyPanel(Stores& stores, QWidget* parent) : QWidget(parent), stores_(stores) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(16);
}

QString PropertyPanel::textOf(std::string_view key) const {
    return uiText(stores_.settings, key);
}

// Looks at direct children only, so texts nested inside a section or field are left out. The order
// is that in which the blocks were given this panel as parent, so the constructors must create
// them in reading order.
QStringList PropertyPanel::childTexts() const {
    QStringList texts;
    for (auto* block : findChildren<TextBlock*>(Qt::FindDirectChildrenOnly)) {
        texts << block->text();
    }
    return texts;
}

QStringList TexturesPanel::texts() const {
    return childTexts();
}

QStringList EntitiesPanel::texts() const {
    return childTexts();
}

// ---- Placeholders: literal texts except the heading ----

TexturesPanel::TexturesPanel(Stores& stores, QWidget* parent) : PropertyPanel(stores, parent) {
    // A heading is a direct child like the paragraphs, and is created first so that it comes first
    // in texts().
    heading_ = new TextBlock(QStringLiteral("h1"), {}, this);
    column()->addWidget(heading_);
    const std::pair<const char*, const char*> parts[] = {
        {"pl Satellite texture", "Pick and define the satellite texture that can be seen afar."},
        {"pl Materials", "Define the materials."},
        {"pl Painting", "Paint the close-up ground texture materials."},
    };
    for (const auto& [title, body] : parts) {
        column()->addWidget(new TextBlock(QStringLiteral("h2"), QString::fromUtf8(title), this));
        column()->addWidget(paragraph(QString::fromUtf8(body), this));
    }
    retranslate();
    // The callback captures this, so the subscription is kept as a member and goes away with the
    // panel instead of outliving it.
    languageSubscription_ = stores_.settings.observe<std::string>(
        &SettingsState::language, [this](const std::string&) { retranslate(); });
}

void TexturesPanel::retranslate() {
    heading_->setText(textOf("toolbar.modifyTerrainTextures"));
}

EntitiesPanel::EntitiesPanel(Stores& stores, QWidget* parent) : PropertyPanel(stores, parent) {
    heading_ = new TextBlock(QStringLiteral("h1"), {}, this);
    column()->addWidget(heading_);
    column()->addWidget(
        new TextBlock(QStringLiteral("h2"), QStringLiteral("pl Paint Entities"), this));
    column()->addWidget(paragraph(QStringLiteral("Place entities to the terrain."), this));
    retranslate();
    languageSubscription_ = stores_.settings.observe<std::string>(
        &SettingsState::language, [this](const std::string&) { retranslate(); });
}

void EntitiesPanel::retranslate() {
    heading_->setText(textOf("toolbar.modifyTerrainEntities"));
}

// ---- Import/Export ----

ImportExportPanel::ImportExportPanel(Stores& stores, QWidget* parent)
    : PropertyPanel(stores, parent) {
    header_ = new PageHeader({}, this);
    column()->addWidget(header_);

    importSection_ = new PanelSection({}, "file-import", this);
    // The chooser and the button sit inside a field, and the field inside a section, so that the
    // field's title can label the control and a click on it can act on the control.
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
    // Signal to signal: the section's path and format pass through unchanged, so users of the
    // panel need not know the section.
    connect(heightmapSection_, &HeightmapSection::exportChosen, this,
            &ImportExportPanel::heightmapExportChosen);
    connect(heightmapSection_, &HeightmapSection::importChosen, this,
            &ImportExportPanel::heightmapImportChosen);

    importChooser_->setStartFolder(
        QString::fromStdString(stores_.folders.folder(FileKind::GltfImport)));
    connect(importChooser_, &FileChooserInput::fileChosen, this, [this](const QString& path) {
        // The file is remembered before the folder is read back, so the next dialog starts where
        // this file was found. Both happen before the signal, so the folder is kept however the
        // import turns out.
        stores_.folders.rememberFile(FileKind::GltfImport, path.toStdString());
        importChooser_->setStartFolder(
            QString::fromStdString(stores_.folders.folder(FileKind::GltfImport)));
        emit importRequested(path);
    });
    connect(exportButton_, &ButtonInput::triggered, this, &ImportExportPanel::exportRequested);

    // Fills in the titles that were passed as {} above; the observer below covers later language
    // changes.
    retranslate();
    languageSubscription_ = stores_.settings.observe<std::string>(
        &SettingsState::language, [this](const std::string&) { retranslate(); });
}

// The chooser's texts and filters are language texts as well, so they are set again here together
// with the titles.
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
