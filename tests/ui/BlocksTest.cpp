/*
 * Tests the panel's form widgets by mouse clicks and direct calls, with signal spies recording
 * what they report. The fixture tests put a control in a labelled field, show the window, click
 * the field's title and look at what the control did: where the focus went, what it emitted, which
 * dialog it opened. The other tests build a select list, a slider or a page header directly and
 * show no window. For the list and the slider, values set by code must stay silent while the
 * user's changes are reported; the header is judged by pixels of its images.
 */
#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryFile>

#include "editor/ui/widgets/ButtonInput.h"
#include "editor/ui/widgets/CheckboxInput.h"
#include "editor/ui/widgets/FileChooserInput.h"
#include "editor/ui/widgets/LabelledField.h"
#include "editor/ui/widgets/Look.h"
#include "editor/ui/widgets/PageHeader.h"
#include "editor/ui/widgets/SelectControl.h"
#include "editor/ui/widgets/SliderInput.h"
#include "tests/ui/UiTestSupport.h"

namespace ridgemere::testing {
namespace {

// A field on a shown window, styled as in the editor.
class FieldFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        window.setStyleSheet(editorStyleSheet());
        column = new QVBoxLayout(&window);
        window.resize(400, 300);
    }
    LabelledField* add(const QString& title, QWidget* control) {
        auto* field = new LabelledField(title, control);
        column->addWidget(field);
        return field;
    }
    // A failed ASSERT returns from this helper only: the failure is recorded, but the calling test
    // goes on.
    void show() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Clicks just inside the title's top-left corner, away from the control, so whatever the
    // control does then was passed on by the field.
    static void clickTitle(LabelledField* field) {
        QTest::mouseClick(field->titleBlock(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    }

    QWidget window;
    QVBoxLayout* column = nullptr;
};

TEST_F(FieldFixture, TitleClickTogglesACheckbox) {
    auto* box = new CheckboxInput;
    LabelledField* field = add("Box", box);
    show();
    QSignalSpy toggled(box, &CheckboxInput::toggled);
    clickTitle(field);
    EXPECT_TRUE(box->isChecked());
    // Asked of the window, not the application: QWidget::focusWidget() answers even when the
    // window system has not made the window active.
    EXPECT_EQ(window.focusWidget(), box->checkBox());
    clickTitle(field);
    EXPECT_FALSE(box->isChecked());
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_EQ(toggled[0][0].toBool(), true);
    EXPECT_EQ(toggled[1][0].toBool(), false);
    // The box itself, at its indicator, as a user clicks it.
    clickIndicator(box->checkBox());
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(toggled.count(), 3);
}

TEST_F(FieldFixture, TitleClickFocusesSlidersAndLists) {
    auto* slider = new SliderInput({1, 10, 1});
    auto* select = new SelectControl;
    select->setOptions({{"a", "A"}, {"b", "B"}}, "a");
    LabelledField* sliderField = add("Slider", slider);
    LabelledField* selectField = add("List", select);
    show();
    QSignalSpy moved(slider, &SliderInput::valueChanged);
    QSignalSpy chosen(select, &SelectControl::chosen);
    clickTitle(sliderField);
    EXPECT_EQ(window.focusWidget(), slider->slider());
    clickTitle(selectField);
    EXPECT_EQ(window.focusWidget(), select->comboBox());
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(chosen.count(), 0);
}

TEST_F(FieldFixture, TitleClickPressesTheButton) {
    auto* button = new ButtonInput;
    LabelledField* field = add("Export file", button);
    show();
    QSignalSpy triggered(button, &ButtonInput::triggered);
    clickTitle(field);
    // One trigger comes from the title and one from this click on the button itself, which gives
    // the count of 2.
    QTest::mouseClick(button->button(), Qt::LeftButton);
    EXPECT_EQ(triggered.count(), 2);
    EXPECT_TRUE(button->button()->text().isEmpty());
    EXPECT_EQ(button->button()->width(), button->width() - 16);
}

TEST_F(FieldFixture, TitleClickOpensTheFileChooserWhichReportsTheChosenFile) {
    auto* chooser = new FileChooserInput;
    LabelledField* field = add("Import file", chooser);
    show();
    QSignalSpy chosen(chooser, &FileChooserInput::fileChosen);
    clickTitle(field);
    auto* dialog = qobject_cast<QFileDialog*>(chooser->dialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    // A second click while it is open opens no second dialog.
    clickTitle(field);
    EXPECT_EQ(chooser->dialog(), dialog);

    // open() creates the file and fills in the XXXXXX. The dialog is in ExistingFile mode, so the
    // file it accepts has to be on disk.
    QTemporaryFile file(QDir::tempPath() + "/scene-XXXXXX.glb");
    ASSERT_TRUE(file.open());
    dialog->selectFile(file.fileName());
    // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
    // through the base still runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toString(), QFileInfo(file.fileName()).absoluteFilePath());
    EXPECT_EQ(chooser->chosenFileName(), QFileInfo(file.fileName()).fileName());
}

TEST_F(FieldFixture, CancellingTheFileChooserReportsNothing) {
    auto* chooser = new FileChooserInput;
    add("Import file", chooser);
    show();
    QSignalSpy chosen(chooser, &FileChooserInput::fileChosen);
    const QString before = chooser->chosenFileName();
    chooser->openDialog();
    ASSERT_NE(chooser->dialog(), nullptr);
    qobject_cast<QFileDialog*>(chooser->dialog())->reject();
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(chooser->chosenFileName(), before);
}

TEST(SelectControl, ListsDisabledOptionsButOnlyReportsNewEnabledChoices) {
    SelectControl select;
    // The third member tells whether the option is enabled; the first two options leave it at its
    // default.
    select.setOptions({{"rise", "Rise"}, {"lower", "Lower"}, {"smoothen", "Smoothen", false}},
                      "rise");
    QSignalSpy chosen(&select, &SelectControl::chosen);
    EXPECT_EQ(select.comboBox()->count(), 3);
    EXPECT_EQ(select.comboBox()->currentText(), "Rise");

    EXPECT_FALSE(select.chooseValue("smoothen"));  // disabled
    EXPECT_FALSE(select.chooseValue("rise"));      // already chosen
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(select.comboBox()->currentText(), "Rise");

    // The user's pick through the list itself.
    emit select.comboBox()->activated(1);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toString(), "lower");
    // Nobody stored it: the list keeps showing the value it was given.
    EXPECT_EQ(select.comboBox()->currentText(), "Rise");

    select.setCurrentValue("lower");
    EXPECT_EQ(select.comboBox()->currentText(), "Lower");
    select.setCurrentValue("unknown");
    EXPECT_EQ(select.comboBox()->currentIndex(), -1);
}

TEST(SliderInput, ReportsEveryStepTheUserMovesToAndNothingItIsGiven) {
    SliderInput slider({0.1, 1, 0.1});
    QSignalSpy moved(&slider, &SliderInput::valueChanged);
    // Positions count steps from the minimum: 0.25 lies midway between 0.2 (position 1) and 0.3
    // (position 2) and goes to the upper one.
    slider.setValue(0.25);
    EXPECT_EQ(slider.slider()->value(), 2);
    // An exact comparison: 0.1 + 2 * 0.1 in doubles comes out slightly above 0.3, so the widget
    // has to round its result to the decimal.
    EXPECT_EQ(slider.value(), 0.3);
    EXPECT_EQ(moved.count(), 0);

    // Dragging reports each position passed, as decimals.
    for (int position : {3, 4, 5}) {
        slider.slider()->setValue(position);
    }
    ASSERT_EQ(moved.count(), 3);
    EXPECT_EQ(moved[0][0].toDouble(), 0.4);
    EXPECT_EQ(moved[1][0].toDouble(), 0.5);
    EXPECT_EQ(moved[2][0].toDouble(), 0.6);

    // A narrower range keeps the shown value where it still fits.
    slider.setSteps({0.1, 0.5, 0.1});
    // The last drag left 0.6, above the new maximum, so the value drops to 0.5. The unchanged
    // count below shows that this is not reported.
    EXPECT_EQ(slider.value(), 0.5);
    EXPECT_EQ(moved.count(), 3);
}

TEST(PageHeader, GlowsBeyondItsBoxAroundTheText) {
    QWidget host;
    host.setStyleSheet(editorStyleSheet());
    auto* header = new PageHeader("Geometry", &host);
    header->resize(368, 59);
    // Nothing is shown here, so the style sheet has to be applied by hand before the glow is asked
    // for.
    host.ensurePolished();
    header->ensurePolished();
    const QImage glow = header->glowImage();
    ASSERT_FALSE(glow.isNull());
    const int margin = -header->glowOffset().x();
    EXPECT_EQ(margin, 192);  // three standard deviations of a 128 px blur
    EXPECT_EQ(glow.size(), QSize(368 + 2 * margin, 59 + 2 * margin));
    // Green light above the header's box, fading to nothing at the image's corner.
    const QRgb above = glow.pixel(margin + 60, margin - 20);
    // The header's box starts at (192, 192) in the image, so the pixel read is (252, 172): 60 px
    // in from the left edge and 20 px over the top.
    EXPECT_GT(qAlpha(above), 0);
    EXPECT_LT(qRed(above), qGreen(above));
    EXPECT_EQ(qBlue(above), 0);
    EXPECT_EQ(qAlpha(glow.pixel(0, 0)), 0);

    header->setText("");
    EXPECT_TRUE(header->glowImage().isNull());
}

TEST(PageHeader, TextRunsFromWhiteAtTheTopLeftToGreenAtTheBottomRight) {
    QWidget host;
    host.setStyleSheet(editorStyleSheet());
    auto* header = new PageHeader("MMMMMMMMMM", &host);
    host.resize(368, 59);
    header->resize(368, 59);
    // The glyphs alone, on a transparent image.
    QImage image(header->size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, which the alpha test below could take for glyphs.
    image.fill(Qt::transparent);
    header->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Fully covered glyph pixels: the leftmost is whiter (more red) than the rightmost.
    QColor leftmost;
    QColor rightmost;
    // Start values that the first opaque pixel beats on both sides. With no such pixel they stay
    // at 368 and -1, and the ASSERT_LT below fails.
    int minX = image.width();
    int maxX = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 255) {
                continue;
            }
            if (x < minX) {
                minX = x;
                leftmost = QColor(pixel);
            }
            if (x > maxX) {
                maxX = x;
                rightmost = QColor(pixel);
            }
        }
    }
    ASSERT_LT(minX, maxX);
    EXPECT_GE(minX, 16);  // the header's left padding
    // White has red at 255 and the green end much less, so red falls from left to right while
    // green stays high.
    EXPECT_GT(leftmost.red(), rightmost.red() + 40);
    EXPECT_GE(rightmost.green(), 0xf0);
}

}  // namespace
}  // namespace ridgemere::testing
