/*
 * Supplies Qt's accessibility layer with an interface for TextBlock. Once the factory is
 * installed, Qt calls it with an object, and a TextBlock gets an adapter that reads text and buddy
 * live from the widget, keeping no copy.
 */
#include "editor/ui/widgets/TextBlockAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "editor/ui/widgets/TextBlock.h"

namespace ridgemere {
namespace {

class TextBlockAccessible : public QAccessibleWidget {
  public:
    // Roles such as "h1" and "h2" start with an h and become headings; "p" and "label" become
    // static text.
    explicit TextBlockAccessible(TextBlock* block)
        : QAccessibleWidget(block, block->role().startsWith('h') ? QAccessible::Heading
                                                                 : QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return block()->text();
        }
        return QAccessibleWidget::text(kind);
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        if ((match & QAccessible::Labelled) && block()->buddy()) {
            // A buddy without an accessible interface adds no relation.
            if (QAccessibleInterface* buddy =
                    QAccessible::queryAccessibleInterface(block()->buddy())) {
                found.append({buddy, QAccessible::Labelled});
            }
        }
        return found;
    }

  private:
    TextBlock* block() const { return static_cast<TextBlock*>(widget()); }
};

QAccessibleInterface* textBlockInterface(const QString&, QObject* object) {
    if (auto* block = qobject_cast<TextBlock*>(object)) {
        return new TextBlockAccessible(block);
    }
    // Null tells Qt that this factory does not handle the object, leaving it to others.
    return nullptr;
}

}  // namespace

void installTextBlockAccessibility() {
    // The static's initialiser runs on the first call only, so every TextBlock constructor can
    // call this without registering the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(textBlockInterface);
        return true;
    }();
    (void)installed;
}

}  // namespace ridgemere
