#pragma once

#include "editor/ui/panels/PropertyPanel.h"

namespace ridgemere {

class TextBlock;

// Placeholder for texture painting: a heading and literal paragraphs.
class TexturesPanel : public PropertyPanel {
    Q_OBJECT

  public:
    explicit TexturesPanel(Stores& stores, QWidget* parent = nullptr);
    // Heading, then the literal texts in order.
    QStringList texts() const;

  private:
    void retranslate();
    TextBlock* heading_;
    Subscription languageSubscription_;
};

}  // namespace ridgemere
