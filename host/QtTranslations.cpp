/*
 * Swaps a single translator in and out of the application, once at construction and again on
 * language changes. installed_ records whether it is registered, so apply and the destructor
 * remove only what was added.
 */
#include "host/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include "editor/base/Log.h"

namespace ridgemere {

QtTranslations::QtTranslations(SettingsStore& settings) {
    apply(settings.state().language);
    languageSubscription_ = settings.observe(
        &SettingsState::language,
        std::function<void(const std::string&)>([this](const std::string& v) { apply(v); }));
}

QtTranslations::~QtTranslations() {
    if (installed_) {
        QCoreApplication::removeTranslator(&translator_);
    }
}

void QtTranslations::apply(const std::string& language) {
    // The old translator goes first, so English or a failed load leaves Qt's built-in texts, not
    // the previous language.
    if (installed_) {
        QCoreApplication::removeTranslator(&translator_);
        installed_ = false;
    }
    if (language == "en") {
        return;
    }
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // For "de" this looks for qtbase_de in Qt's translations folder.
    if (!translator_.load(QLocale(QString::fromStdString(language)), "qtbase", "_", folder)) {
        logWarning("Qt's own texts stay English: no qtbase translation for \"" + language +
                   "\" in " + folder.toStdString());
        return;
    }
    installed_ = QCoreApplication::installTranslator(&translator_);
}

}  // namespace ridgemere
