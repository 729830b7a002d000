/*
 * Loads the icon font from the asset table and turns icon names into text for it. iconFont builds
 * on the family that iconFontFamily registers, while iconText only looks up a code point, so its
 * result has to be drawn with that font.
 */
#include "editor/ui/widgets/Icons.h"

#include <QFontDatabase>
#include <QStringList>

#include "assets/AssetTable.h"
#include "assets/IconGlyphs.h"
#include "editor/base/Log.h"
#include "editor/ui/widgets/Look.h"

namespace ridgemere {

QString iconFontFamily() {
    static const QString family = [] {
        const auto bytes = assetBytes(kIconFontPath);
        if (!bytes) {
            logError("The icon font " + std::string(kIconFontPath) +
                     " is missing from the asset table; toolbar and section icons stay blank");
            return QString();
        }
        const int id = QFontDatabase::addApplicationFontFromData(*bytes);
        // A failed load gives id -1, which has no families, so the check below covers that case
        // too.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            logError("The icon font " + std::string(kIconFontPath) +
                     " could not be read as a font; toolbar and section icons stay blank");
            return QString();
        }
        return families.front();
    }();
    return family;
}

QFont iconFont(int pixelSize) {
    QFont font(iconFontFamily());
    font.setPixelSize(pixelSize);
    // Keeps Qt from borrowing a missing glyph from another font. It comes before
    // withEditorTextRendering, which adds its flags to those already set.
    font.setStyleStrategy(QFont::NoFontMerging);
    return withEditorTextRendering(font);
}

QString iconText(std::string_view name) {
    const auto codePoint = iconGlyph(name);
    if (!codePoint) {
        return QString();
    }
    const char32_t ucs4[] = {*codePoint};
    return QString::fromUcs4(ucs4, 1);
}

}  // namespace ridgemere
