#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string_view>
#include <vector>

#include "editor/document/EditorStores.h"

class QVBoxLayout;

namespace ridgemere {

// Base of the side panel's property panels: a column of a header and sections, 16 px apart.
// A panel keeps no state of its own: it shows the stores and calls their setters.
class PropertyPanel : public QWidget {
    Q_OBJECT

  public:
    PropertyPanel(Stores& stores, QWidget* parent);

  protected:
    QVBoxLayout* column() const { return column_; }
    // Texts of the TextBlock children in order.
    QStringList childTexts() const;
    // The text under a dotted key in the current language.
    QString textOf(std::string_view key) const;
    // A field title with its value and unit, in the current language.
    QString labelOf(std::string_view key, double value, std::string_view unit) const;
    // Calls `refresh` whenever anything in `store` changes.
    template <class Store>
    static void watchWholeStore(std::vector<Subscription>& subscriptions, Store& store,
                                std::function<void()> refresh) {
        subscriptions.push_back(store.subscribe(
            [refresh = std::move(refresh)](const auto&, const auto&) { refresh(); }));
    }
    Stores& stores_;

  private:
    QVBoxLayout* column_;
};

}  // namespace ridgemere
