#include <QAbstractButton>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>

#include <algorithm>

#include "editor/state/Texts.h"
#include "editor/ui/panels/ScenePanel.h"
#include "editor/ui/widgets/TextBlock.h"
#include "tests/ui/UiTestSupport.h"

namespace ridgemere::testing {
namespace {

// Texts that are the same in every language: the chunk count's prefix, the matcap names and
// the placeholder panels' texts.
QStringList sharedLiterals() {
    QStringList literals{"Chunks:",
                         "pl Satellite texture",
                         "Pick and define the satellite texture that can be seen afar.",
                         "pl Materials",
                         "Define the materials.",
                         "pl Painting",
                         "Paint the close-up ground texture materials.",
                         "pl Paint Entities",
                         "Place entities to the terrain."};
    for (const TextTable* table : textTables()) {
        literals << QString::fromUtf8(table->name().data(), qsizetype(table->name().size()));
    }
    for (const MatcapImage& image : matcapImages()) {
        literals << QString::fromLatin1(image.name);
    }
    return literals;
}

// Every text a user can see or hear in the window: text blocks, button captions, tooltips,
// every entry of every list, labels, and accessible names and descriptions.
QStringList shownTexts(QWidget* window) {
    QStringList texts;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window)) {
            continue;
        }
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
        if (auto* block = qobject_cast<TextBlock*>(widget)) {
            texts << block->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            texts << button->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < list->count(); ++i) {
                texts << list->itemText(i);
            }
        }
    }
    texts.removeAll(QString());
    return texts;
}

// What is left of `shown` once the table's texts, the shared literals, numbers with their
// units and the hotkey letters are taken out: empty, or punctuation, for a text built from the
// tables.
QString unexplained(QString shown, const TextTable& table) {
    QStringList known = sharedLiterals();
    for (const TextEntry& entry : table.entries()) {
        known << QString::fromUtf8(entry.text.data(), qsizetype(entry.text.size()));
    }
    // The longest first, so that a text is not eaten by a shorter one inside it.
    std::sort(known.begin(), known.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& text : known) {
        shown.replace(text, QStringLiteral(" "));
    }
    static const QRegularExpression numbers(QStringLiteral("\\d+(\\.\\d+)?(m|%|x)?"));
    static const QRegularExpression times(QStringLiteral("(^|\\s)x(\\s|$)"));
    static const QRegularExpression hotkeyLetter(QStringLiteral(": [a-z]\\)"));
    shown.replace(numbers, QStringLiteral(" "));
    shown.replace(times, QStringLiteral(" "));
    shown.replace(hotkeyLetter, QStringLiteral(" "));
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    return shown.contains(letter) ? shown.simplified() : QString();
}

class ScreenTexts : public EditorFixture, public ::testing::WithParamInterface<const char*> {};

// Every panel in the language: nothing on screen is worded outside the language's table.
TEST_P(ScreenTexts, ComeFromTheTableOfTheLanguage) {
    const std::string language = GetParam();
    stores->settings.setLanguage(language);
    for (const char* property :
         {"information", "geometry", "textures", "entities", "scene", "importExport", "settings"}) {
        select(property);
        if (std::string(property) == "scene") {
            stores->scene.setMaterialType("matcap");  // shows the matcap list too
        }
        for (const QString& shown : shownTexts(window.get())) {
            EXPECT_EQ(unexplained(shown, textTable(language)), QString())
                << property << ": \"" << shown.toStdString() << "\"";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenTexts, ::testing::Values("en", "fi"),
                         [](const auto& info) { return std::string(info.param); });

// Qt's translation function would show English in every language: texts come from the tables.
TEST(SourceTexts, NothingIsWordedThroughQtsTranslationFunction) {
    static const QRegularExpression translated(QStringLiteral("\\btr(Utf8)?\\s*\\(\\s*\""));
    int scanned = 0;
    for (const char* folder : {"editor", "host"}) {
        QDirIterator files(QStringLiteral(RIDGEMERE_SOURCE_DIR "/") + folder,
                           {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            ++scanned;
            const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                EXPECT_FALSE(lines[i].contains(translated))
                    << file.fileName().toStdString() << ":" << i + 1 << ": "
                    << lines[i].trimmed().toStdString();
            }
        }
    }
    EXPECT_GT(scanned, 0);
}

}  // namespace
}  // namespace ridgemere::testing
