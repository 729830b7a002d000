/*
 * Drives the heightmap section of the import/export panel inside a full editor. Clicks on field
 * titles open its file dialogs, and the tests emit the dialog's selection signal in place of a
 * user's pick; the outcome is read from the side panel's signals and from the stores. Data also
 * runs the other way: heights, export ranges and the language are set in a store and expected in
 * the section's widgets. Switching to another panel and back checks that the values outlast the
 * panel's being shown.
 */
#include <QDir>
#include <QFileDialog>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>

#include "editor/ui/panels/HeightmapSection.h"
#include "editor/ui/panels/ImportExportPanel.h"
#include "tests/ui/UiTestSupport.h"

namespace ridgemere::testing {
namespace {

class HeightmapSectionTest : public EditorFixture {
  protected:
    // Brings up the import/export panel first and gives null if that panel is not shown, which
    // callers check. Call it again after a change of panel instead of keeping the old pointer.
    HeightmapSection* section() {
        select("importExport");
        auto* importExport = panel<ImportExportPanel>();
        return importExport ? importExport->heightmapSection() : nullptr;
    }

    // Opens the section's dialog through the field's title, picks the filter and the file.
    void choose(HeightmapSection& s, int field, int filter, const QString& path) {
        // In the calls below, field 1 is the export and field 2 the import.
        QTest::mouseClick(s.fields()[field]->titleBlock(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(4, 4));
        QFileDialog* dialog = s.dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->nameFilters(), s.filters());
        dialog->selectNameFilter(s.filters()[filter]);
        // What the dialog reports on acceptance; its own checks of the file are Qt's.
        emit dialog->fileSelected(path);
        // Closed after the signal, so the next call's click starts with no dialog open.
        dialog->reject();
    }
};

TEST_F(HeightmapSectionTest, DialogsOfferTheThreeFormatsAndTheChoiceDecidesTheFormat) {
    HeightmapSection* s = section();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->filters(), QStringList({"PNG, 16-bit greyscale (*.png)",
                                         "RAW, 16-bit little-endian (*.r16 *.raw)",
                                         "OpenEXR, 32-bit float (*.exr)"}));
    QSignalSpy exports(sidePanel(), &SidePanel::heightmapExportChosen);
    QSignalSpy imports(sidePanel(), &SidePanel::heightmapImportChosen);
    QTemporaryDir dir;

    // No suffix: the filter decides. A suffix of a format decides over the filter.
    choose(*s, 1, 2, dir.filePath("terrain"));
    // Filter 2 is OpenEXR, and the name has no suffix to say otherwise.
    ASSERT_EQ(exports.count(), 1);
    EXPECT_EQ(exports[0][1].value<HeightmapFormat>(), HeightmapFormat::Exr32);
    choose(*s, 1, 0, dir.filePath("terrain.r16"));
    // Filter 0 is PNG, but .r16 belongs to RAW and wins.
    ASSERT_EQ(exports.count(), 2);
    EXPECT_EQ(exports[1][1].value<HeightmapFormat>(), HeightmapFormat::Raw16);

    // An empty file will do: the expected format comes from the name, with .png winning over the
    // RAW filter.
    QFile file(dir.filePath("elsewhere.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    choose(*s, 2, 1, file.fileName());
    ASSERT_EQ(imports.count(), 1);
    EXPECT_EQ(imports[0][0].toString(), file.fileName());
    EXPECT_EQ(imports[0][1].value<HeightmapFormat>(), HeightmapFormat::Png16);

    stores->settings.setLanguage("fi");
    EXPECT_EQ(s->filters()[0], "PNG, 16-bittinen harmaasävy (*.png)");
    EXPECT_EQ(s->title(), "Korkeuskartta");
}

TEST_F(HeightmapSectionTest, HeightIsWholeMetresWithinItsRangeAndTheExportRangeShows) {
    HeightmapSection* s = section();
    ASSERT_NE(s, nullptr);
    QSpinBox* box = s->heightInput()->spinBox();
    EXPECT_EQ(box->value(), 256);
    EXPECT_FALSE(s->rangeLine()->isVisibleTo(s));

    box->setFocus();
    // With the old number selected, typing replaces the 256 instead of adding digits to it; Return
    // then commits the new height to the store.
    box->selectAll();
    QTest::keyClicks(box, "1200");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(stores->heightmap.state().heightmapHeight, 1200);
    // Heights out of range are pulled to the nearest bound, 9999 to 5120 and 0.4 to 1, while 99.6
    // lies inside the range and rounds to 100.
    stores->heightmap.setHeightmapHeight(9999);
    EXPECT_EQ(box->value(), 5120);
    stores->heightmap.setHeightmapHeight(0.4);
    EXPECT_EQ(box->value(), 1);
    stores->heightmap.setHeightmapHeight(99.6);
    EXPECT_EQ(stores->heightmap.state().heightmapHeight, 100);

    stores->heightmap.setExportedRange(-12.5, 80.25);
    EXPECT_TRUE(s->rangeLine()->isVisibleTo(s));
    EXPECT_EQ(s->rangeLine()->text(), "Height range of the last export: -12.5 … 80.25 m");

    // Shown again, the panel shows the store's values.
    select("geometry");
    HeightmapSection* again = section();
    EXPECT_EQ(again->heightInput()->spinBox()->value(), 100);
    EXPECT_TRUE(again->rangeLine()->isVisibleTo(again));
}

// The range as the file's text holds it: single-precision heights, without the noise of their
// double value.
TEST_F(HeightmapSectionTest, ExportRangeShowsTheHeightsAsTheFileWritesThem) {
    HeightmapSection* s = section();
    ASSERT_NE(s, nullptr);
    struct Case {
        double low;
        double high;
        const char* shown;
    };
    // Widened to double, -0.1f is about -0.1000000015, yet the line must show -0.1. Negative zero
    // loses its sign, and very small or large heights are written out without an exponent.
    const Case cases[] = {
        {double(-0.1f), double(2.563f), "-0.1 … 2.563"},
        {-0.0, double(1234.567f), "0 … 1234.567"},
        {double(-3e-5f), double(1e6f), "-0.00003 … 1000000"},
    };
    for (const Case& c : cases) {
        stores->heightmap.setExportedRange(c.low, c.high);
        EXPECT_EQ(s->rangeLine()->text(),
                  QStringLiteral("Height range of the last export: %1 m").arg(c.shown));
    }
    stores->heightmap.clearExportedRange();
    EXPECT_FALSE(s->rangeLine()->isVisibleTo(s));
}

// Export and import share the folder of the heightmap last chosen, for the next dialog and the
// next panel alike.
TEST_F(HeightmapSectionTest, DialogsOpenInTheFolderOfTheLastHeightmap) {
    HeightmapSection* s = section();
    ASSERT_NE(s, nullptr);
    QTemporaryDir first;
    QTemporaryDir second;
    choose(*s, 1, 0, first.filePath("terrain.png"));
    // Opened by hand, not by choose(), because the folder must be read while the dialog is open,
    // before a file is picked.
    QTest::mouseClick(s->fields()[2]->titleBlock(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_NE(s->dialog(), nullptr);
    EXPECT_EQ(s->dialog()->directory().absolutePath(), QDir(first.path()).absolutePath());
    // Now the import moves the shared folder, and the export dialog opened after the change of
    // panel has to follow.
    emit s->dialog()->fileSelected(second.filePath("hills.exr"));
    s->dialog()->reject();

    select("geometry");
    HeightmapSection* again = section();
    QTest::mouseClick(again->fields()[1]->titleBlock(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(4, 4));
    ASSERT_NE(again->dialog(), nullptr);
    EXPECT_EQ(again->dialog()->directory().absolutePath(), QDir(second.path()).absolutePath());
    again->dialog()->reject();
    EXPECT_EQ(stores->folders.state().heightmap, QDir(second.path()).absolutePath().toStdString());
}

}  // namespace
}  // namespace ridgemere::testing
