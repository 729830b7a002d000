#pragma once

#include <QTranslator>

#include "editor/state/Stores.h"

namespace ridgemere {

// Keeps Qt's own texts (the buttons and labels of its file dialogs and message boxes) in the
// editor's language, from the translations Qt ships; English needs none.
class QtTranslations {
  public:
    explicit QtTranslations(SettingsStore& settings);
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

  private:
    void apply(const std::string& language);

    QTranslator translator_;
    bool installed_ = false;
    Subscription languageSubscription_;
};

}  // namespace ridgemere
