/*
 * Exercises the notice overlay by itself, on a plain widget instead of the editor's window: the
 * lines it shows, where it sits and when its cancel button appears. A task is known by its label
 * alone, so progress, completion and the offer to cancel meet through the same string.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "host/NoticeOverlay.h"

namespace ridgemere {
namespace {

class NoticeOverlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        area.resize(800, 600);
        area.show();
    }

    QWidget area;
    // Declared after `area`, which must exist first, and given to it as its parent, which deletes
    // it.
    NoticeOverlay* overlay = new NoticeOverlay(&area);
};

TEST_F(NoticeOverlayTest, ShowsProgressOfEachTaskUntilItEnds) {
    EXPECT_FALSE(overlay->isVisible());
    overlay->showProgress("Exporting", 0.25);
    overlay->showProgress("Importing", 0.5);
    EXPECT_TRUE(overlay->isVisible());
    // Tasks stand one to a line in the order they began, with the fraction as a percentage: 0.25
    // reads 25%.
    EXPECT_EQ(overlay->text(), "Exporting 25%\nImporting 50%");
    // A fraction of 1 ends the task and removes its line; the overlay hides when the last line
    // goes.
    overlay->showProgress("Exporting", 1.0);
    EXPECT_EQ(overlay->text(), "Importing 50%");
    overlay->showProgress("Importing", 1.0);
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(NoticeOverlayTest, NoticeSitsAtTheBottomLeftAndNeverTakesInput) {
    overlay->showNotice("The terrain could not be exported: disk full");
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->x(), 16);
    // QRect::bottom() is the last row inside the rectangle, hence the 1: in an area 600 high the
    // lower edge lies at 584.
    EXPECT_EQ(overlay->geometry().bottom() + 1, area.height() - 16);
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(overlay->focusPolicy(), Qt::NoFocus);
    // It follows its area when the window is resized.
    area.resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(overlay->geometry().bottom() + 1, area.height() - 16);
}

TEST_F(NoticeOverlayTest, CancelButtonShowsBesideItsTaskAndEndsWithIt) {
    int cancels = 0;
    // The offer may come before the task's first progress; it is kept until then.
    overlay->offerCancel("Exporting", "Peruuta", [&] { ++cancels; });
    QPushButton* button = overlay->cancelButton();
    EXPECT_FALSE(button->isVisible()) << "no button before the task shows progress";

    overlay->showProgress("Exporting", 0.4);
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "Peruuta");
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_GT(button->geometry().left(), overlay->geometry().right());
    EXPECT_EQ(button->geometry().bottom(), overlay->geometry().bottom());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(cancels, 1);

    // Another task's progress keeps the line but not the button.
    overlay->showProgress("Importing", 0.5);
    overlay->showProgress("Exporting", 1.0);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(button->isVisible());
    overlay->showProgress("Exporting", 0.1);
    EXPECT_FALSE(button->isVisible()) << "the offer ended with the task";
}

}  // namespace
}  // namespace ridgemere
