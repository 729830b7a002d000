#pragma once

#include <QWidget>

class QVBoxLayout;

namespace ridgemere {

// A group of fields and paragraphs in a thin rounded frame.
class InfoBox : public QWidget {
    Q_OBJECT

  public:
    explicit InfoBox(QWidget* parent = nullptr);
    void addWidget(QWidget* widget);

  private:
    QVBoxLayout* layout_;
};

}  // namespace ridgemere
