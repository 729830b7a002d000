#include "editor/io/export/SaveDialog.h"

namespace ridgemere {

QString filterEntry(const FileFilter& filter) {
    QStringList patterns;
    for (const QString& e : filter.extensions) {
        patterns << QStringLiteral("*.") + e;
    }
    return QStringLiteral("%1 (%2)").arg(filter.name, patterns.join(u' '));
}

}  // namespace ridgemere
