#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QStringList>

#include "editor/document/EditorStores.h"
#include "editor/io/heightmap/HeightmapFiles.h"
#include "editor/ui/widgets/ButtonInput.h"
#include "editor/ui/widgets/InputControl.h"
#include "editor/ui/widgets/LabelledField.h"
#include "editor/ui/widgets/PanelSection.h"
#include "editor/ui/widgets/TextBlock.h"

class QSpinBox;

namespace ridgemere {

// A whole number of metres in a spin box. The wheel changes it only while it has the focus, so
// that scrolling the side panel past it changes nothing.
class MetresInput : public InputControl {
    Q_OBJECT

  public:
    MetresInput(int minimum, int maximum, QWidget* parent = nullptr);

    QWidget* control() const override;
    void activateFromLabel() override;
    QSpinBox* spinBox() const { return spinBox_; }
    // Shows the value without reporting a change.
    void setValue(double value);

  signals:
    // The user entered a new value (on Enter, on leaving the box, or by its arrows).
    void valueChanged(double value);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QSpinBox* spinBox_;
    bool updating_ = false;
};

// The Import/Export panel's "Heightmap" section: the height that 16-bit files without a range
// of their own span, the range of the last 16-bit export, and export and import, each through
// a file dialog offering the three formats. The section reports the chosen file; the transfer
// is connected to its signals.
class HeightmapSection : public PanelSection {
    Q_OBJECT

  public:
    explicit HeightmapSection(Stores& stores, QWidget* parent = nullptr);

    MetresInput* heightInput() const { return heightInput_; }
    ButtonInput* exportButton() const { return exportButton_; }
    ButtonInput* importButton() const { return importButton_; }
    const std::vector<LabelledField*>& fields() const { return fields_; }
    TextBlock* rangeLine() const { return rangeLine_; }
    // The dialog filters in the order of heightmapFormats, in the current language.
    QStringList filters() const;
    // The open file dialog, if any.
    QFileDialog* dialog() const { return dialog_; }

  signals:
    void exportChosen(const QString& path, HeightmapFormat format);
    void importChosen(const QString& path, HeightmapFormat format);

  private:
    void retranslate();
    void refresh();
    void openDialog(bool saving);
    QString textOf(std::string_view key) const;

    Stores& stores_;
    MetresInput* heightInput_;
    ButtonInput* exportButton_;
    ButtonInput* importButton_;
    std::vector<LabelledField*> fields_;
    TextBlock* rangeLine_;
    QPointer<QFileDialog> dialog_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace ridgemere
