/*
 * Checks that Qt's own button texts follow the language setting while a QtTranslations object
 * lives and fall back to English after its destruction, by looking one string up through
 * QCoreApplication.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "editor/document/EditorStores.h"
#include "host/QtTranslations.h"

namespace ridgemere {
namespace {

QString dialogCancel() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

// Qt's file dialogs and message boxes word their buttons through these translations.
TEST(QtTranslations, FollowTheEditorsLanguage) {
    Stores stores(nullptr);
    stores.settings.set(&SettingsState::language, "fi");
    QtTranslations translations(stores.settings);
    EXPECT_EQ(dialogCancel(), "Peru");

    stores.settings.set(&SettingsState::language, "en");
    EXPECT_EQ(dialogCancel(), "Cancel");
    stores.settings.set(&SettingsState::language, "fi");
    EXPECT_EQ(dialogCancel(), "Peru");
}

TEST(QtTranslations, LeaveQtEnglishOnceGone) {
    Stores stores(nullptr);
    // Finnish stays selected, so the English answer below shows that the translations left with
    // the object.
    stores.settings.set(&SettingsState::language, "fi");
    { QtTranslations translations(stores.settings); }
    EXPECT_EQ(dialogCancel(), "Cancel");
}

}  // namespace
}  // namespace ridgemere
