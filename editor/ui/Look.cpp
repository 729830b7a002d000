#include "editor/ui/Look.h"

#include <QFontDatabase>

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

}  // namespace ridgemere
