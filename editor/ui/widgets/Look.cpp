/*
 * Supplies the style sheet text and adjusts fonts to the editor's way of drawing. The two font
 * functions take a copy, change it and return it, so they can be chained and the caller's font
 * stays as it was. The style sheet is read and filled in anew on each call.
 */
#include "editor/ui/widgets/Look.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

#include <algorithm>

#include "assets/AssetTable.h"
#include "editor/base/Log.h"

namespace ridgemere {

QString editorStyleSheet() {
    const auto bytes = assetBytes(kStyleSheetPath);
    if (!bytes) {
        logError(std::string("The style sheet ") + kStyleSheetPath +
                 " is missing from the asset table; the editor falls back to the platform look");
        return QString();
    }
    QString sheet = QString::fromUtf8(*bytes);
    // Style sheets have no keyword for the system font, so its family is named at run time.
    const QString systemFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    sheet.replace(QStringLiteral("@system-ui@"), systemFamily);
    return sheet;
}

QFont withEditorTextRendering(QFont font) {
    // The flags are added to the existing strategy, so one set earlier, such as NoFontMerging,
    // survives.
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferAntialias |
                                               QFont::NoSubpixelAntialias));
    font.setKerning(true);
    return font;
}

QFont withoutSynthesis(QFont font) {
    // QFontInfo gives the family Qt really matched, which can differ from the requested one when
    // that is not installed.
    const QString family = QFontInfo(font).family();
    const QStringList styles = QFontDatabase::styles(family);
    if (styles.isEmpty()) {
        return font;
    }
    int heaviest = 0;
    bool hasItalic = false;
    for (const QString& style : styles) {
        heaviest = std::max(heaviest, QFontDatabase::weight(family, style));
        hasItalic = hasItalic || QFontDatabase::italic(family, style);
    }
    // Qt emboldens a face lighter than semi-bold when semi-bold or more is asked for.
    if (font.weight() >= QFont::DemiBold && heaviest > 0 && heaviest < QFont::DemiBold) {
        font.setWeight(QFont::Weight(heaviest));
    }
    if (!hasItalic) {
        font.setItalic(false);
    }
    return font;
}

}  // namespace ridgemere
