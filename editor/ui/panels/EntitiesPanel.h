/*
 * Declares a panel of texts that keeps a pointer to its heading and the language subscription
 * through which that heading is retranslated.
 */
#pragma once

#include "editor/ui/panels/PropertyPanel.h"

namespace ridgemere {

class TextBlock;

// Placeholder for entity placement.
class EntitiesPanel : public PropertyPanel {
    Q_OBJECT

  public:
    explicit EntitiesPanel(Stores& stores, QWidget* parent = nullptr);
    QStringList texts() const;

  private:
    void retranslate();
    TextBlock* heading_;
    Subscription languageSubscription_;
};

}  // namespace ridgemere
