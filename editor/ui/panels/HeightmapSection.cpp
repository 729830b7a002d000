/*
 * Offers a height input, export and import buttons and a line with the last exported range, and
 * turns a button press into a chosen path and format. The height goes to the heightmap store when
 * the user edits it and comes back through refresh(). Both buttons share openDialog(), which
 * allows one dialog at a time and ends in exportChosen or importChosen; no heightmap file is read
 * or written here.
 */
#include "editor/ui/panels/HeightmapSection.h"

#include <QEvent>
#include <QFileDialog>
#include <QSpinBox>

#include <charconv>
#include <cmath>

#include "editor/base/JsonText.h"
#include "editor/input/HotkeyBinding.h"
#include "editor/ui/UiText.h"

namespace ridgemere {
namespace {

// A height as the file's range text holds it, written as the editor writes numbers: heights
// are single-precision, and the shortest text of their double would show noise
// ("2.562999963760376" for 2.563).
QString heightText(double metres) {
    char buffer[32];
    // Narrowing to float is what shortens the text: 2.562999963760376 becomes "2.563", which
    // from_chars reads back as the double nearest to 2.563 for formatNumber(). The shortest text
    // of a float fits easily in 32 characters.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(metres)).ptr;
    double shortest = metres;
    std::from_chars(buffer, end, shortest);
    return QString::fromStdString(formatNumber(shortest));
}

}  // namespace

// ---- MetresInput ----

MetresInput::MetresInput(int minimum, int maximum, QWidget* parent) : InputControl(parent) {
    spinBox_ = new QSpinBox(this);
    spinBox_->setRange(minimum, maximum);
    spinBox_->setSuffix(QStringLiteral(" m"));
    // With tracking on, typing 250 could report 2, 25 and 250 in turn, and each would reach the
    // store.
    spinBox_->setKeyboardTracking(false);
    // Leaves out focus by wheel, which a spin box accepts by default. Otherwise the wheel itself
    // could give the box the focus and defeat the check in eventFilter().
    spinBox_->setFocusPolicy(Qt::StrongFocus);
    spinBox_->installEventFilter(this);
    HotkeyBinding::markAsInputControl(spinBox_);
    setControl(spinBox_, true);
    connect(spinBox_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!updating_) {
            emit valueChanged(value);
        }
    });
}

QWidget* MetresInput::control() const {
    return spinBox_;
}

void MetresInput::activateFromLabel() {
    spinBox_->setFocus(Qt::MouseFocusReason);
}

// QSpinBox emits valueChanged from within setValue(), so the flag is up just for that call and the
// constructor's lambda stays silent. Halves round away from zero, so 12.5 shows as 13 while the
// store keeps 12.5; values outside the range are clamped by the box.
void MetresInput::setValue(double value) {
    updating_ = true;
    spinBox_->setValue(static_cast<int>(std::lround(value)));
    updating_ = false;
}

bool MetresInput::eventFilter(QObject* watched, QEvent* event) {
    if (watched == spinBox_ && event->type() == QEvent::Wheel && !spinBox_->hasFocus()) {
        event->ignore();  // goes on to the scrolling panel
        // Returning true keeps the spin box from stepping; the ignored state lets Qt offer the
        // wheel event to the parent widget.
        return true;
    }
    return InputControl::eventFilter(watched, event);
}

// ---- HeightmapSection ----

HeightmapSection::HeightmapSection(Stores& stores, QWidget* parent)
    : PanelSection({}, "mountain", parent), stores_(stores) {
    heightInput_ = new MetresInput(static_cast<int>(kMinHeightmapHeight),
                                   static_cast<int>(kMaxHeightmapHeight));
    exportButton_ = new ButtonInput;
    importButton_ = new ButtonInput;
    // retranslate() relies on this order: 0 height, 1 export, 2 import.
    for (InputControl* control :
         std::initializer_list<InputControl*>{heightInput_, exportButton_, importButton_}) {
        fields_.push_back(new LabelledField({}, control));
        addWidget(fields_.back());
    }
    rangeLine_ = paragraph({}, this);
    addWidget(rangeLine_);

    connect(heightInput_, &MetresInput::valueChanged, this,
            [this](double value) { stores_.heightmap.setHeightmapHeight(value); });
    connect(exportButton_, &ButtonInput::triggered, this, [this] { openDialog(true); });
    connect(importButton_, &ButtonInput::triggered, this, [this] { openDialog(false); });

    retranslate();
    refresh();
    subscriptions_.push_back(
        stores_.settings.observe<std::string>(&SettingsState::language, [this](const std::string&) {
            retranslate();
            // The range line contains a translated word but is written by refresh(), so a language
            // change needs both calls.
            refresh();
        }));
    subscriptions_.push_back(stores_.heightmap.subscribe(
        [this](const HeightmapState&, const HeightmapState&) { refresh(); }));
}

QString HeightmapSection::textOf(std::string_view key) const {
    return uiText(stores_.settings, key);
}

QStringList HeightmapSection::filters() const {
    return {textOf("importExport.filters.png"), textOf("importExport.filters.raw"),
            textOf("importExport.filters.exr")};
}

void HeightmapSection::retranslate() {
    setTitle(textOf("importExport.headers.heightmap"));
    fields_[0]->setTitle(textOf("importExport.fields.heightmapHeight"));
    fields_[1]->setTitle(textOf("importExport.fields.exportHeightmap"));
    fields_[2]->setTitle(textOf("importExport.fields.importHeightmap"));
}

void HeightmapSection::refresh() {
    const HeightmapState& state = stores_.heightmap.state();
    heightInput_->setValue(state.heightmapHeight);
    // Until a range has been exported the line stays hidden and its text is left alone.
    rangeLine_->setVisible(state.hasExportedRange);
    if (state.hasExportedRange) {
        rangeLine_->setText(QStringLiteral("%1: %2 … %3 m")
                                .arg(textOf("importExport.fields.heightRange"),
                                     heightText(state.exportedLow),
                                     heightText(state.exportedHigh)));
    }
}

void HeightmapSection::openDialog(bool saving) {
    if (dialog_) {
        return;
    }
    // A child of this section, so that it goes away with the panel.
    auto* dialog = new QFileDialog(this);
    // Closing deletes the dialog later, from the event loop. dialog_ is a QPointer, so it also
    // becomes null if the dialog is destroyed in another way.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilters(filters());
    const QString folder = QString::fromStdString(stores_.folders.folder(FileKind::Heightmap));
    if (!folder.isEmpty()) {
        dialog->setDirectory(folder);
    }
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog, saving](const QString& path) {
        if (path.isEmpty()) {
            return;
        }
        stores_.folders.rememberFile(FileKind::Heightmap, path.toStdString());
        // The filter's position selects the format: position 1 gives heightmapFormats[1].
        // filters() is read again here in the current language, so a filter text that no longer
        // matches yields -1, and the first format is used. The path then takes part in the final
        // choice below.
        const qsizetype filter = filters().indexOf(dialog->selectedNameFilter());
        const HeightmapFormat chosen =
            heightmapFormats[filter >= 0 ? static_cast<std::size_t>(filter) : 0];
        const HeightmapFormat format = heightmapFormatFor(path, chosen);
        if (saving) {
            emit exportChosen(path, format);
        } else {
            emit importChosen(path, format);
        }
    });
    // Clearing the pointer here, ahead of the deferred deletion, lets a button open a new dialog
    // at once.
    connect(dialog, &QDialog::finished, this, [this] { dialog_ = nullptr; });
    dialog_ = dialog;
    // Returns immediately; the outcome arrives through the signals connected above.
    dialog->open();
}

}  // namespace ridgemere
