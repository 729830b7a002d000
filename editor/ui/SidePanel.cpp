#include "editor/ui/SidePanel.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "editor/input/HotkeyBinding.h"
#include "editor/ui/panels/EntitiesPanel.h"
#include "editor/ui/panels/GeometryPanel.h"
#include "editor/ui/panels/ImportExportPanel.h"
#include "editor/ui/panels/InformationPanel.h"
#include "editor/ui/panels/SaveLoadPanel.h"
#include "editor/ui/panels/ScenePanel.h"
#include "editor/ui/panels/SettingsPanel.h"
#include "editor/ui/panels/TexturesPanel.h"
#include "editor/ui/widgets/PageHeader.h"
#include "editor/ui/widgets/PanelPattern.h"
#include "editor/ui/widgets/WheelGuard.h"

namespace ridgemere {
namespace {

using PanelFactory = std::function<QWidget*(Stores&, DocumentStore&)>;

template <class Panel>
PanelFactory make() {
    return [](Stores& stores, DocumentStore&) { return new Panel(stores); };
}

// Which panel each property shows; properties without an entry show nothing.
const std::map<std::string, PanelFactory, std::less<>>& panelTable() {
    static const std::map<std::string, PanelFactory, std::less<>> table{
        {"information",
         [](Stores& stores, DocumentStore& document) {
             return new InformationPanel(stores, document);
         }},
        {"geometry", make<GeometryPanel>()},
        {"textures", make<TexturesPanel>()},
        {"entities", make<EntitiesPanel>()},
        {"importExport", make<ImportExportPanel>()},
        {"settings", make<SettingsPanel>()},
        {"scene", make<ScenePanel>()},
        {"saveLoad", make<SaveLoadPanel>()},
    };
    return table;
}

}  // namespace

SidePanel::SidePanel(Stores& stores, DocumentStore& document, QWidget* parent)
    : QWidget(parent), stores_(stores), document_(document) {
    setAttribute(Qt::WA_StyledBackground);
    // The left pixel is the style sheet's border; pattern and content stay right of it.
    setContentsMargins(1, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("sidePanelScroll"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    // Transparent, so that the pattern and the header's glow show beneath the content.
    scrollArea_->setAutoFillBackground(false);
    scrollArea_->viewport()->setAutoFillBackground(false);
    layout->addWidget(scrollArea_);

    column_ = new QWidget;
    column_->setObjectName(QStringLiteral("sidePanelColumn"));
    column_->setAutoFillBackground(false);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(8, 8, 8, 8);
    columnLayout_->setSpacing(16);
    columnLayout_->addStretch(1);
    scrollArea_->setWidget(column_);
    // The wheel scrolls the panel; it changes only a control that has the keyboard focus.
    new WheelGuard(this);
    // The glow is painted here, beneath the scrolled content, so it moves with the scroll.
    connect(scrollArea_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            qOverload<>(&QWidget::update));

    new HotkeyBinding(this, EditorCommand::ToggleFlatShading, [this] {
        stores_.settings.setFlatShading(!stores_.settings.state().flatShading);
    });
    new HotkeyBinding(this, EditorCommand::ToggleWireframe, [this] {
        stores_.settings.setWireframe(!stores_.settings.state().wireframe);
    });

    showPanel(stores_.panel.state().property);
    propertySubscription_ = stores_.panel.observe(
        &PanelState::property, [this](const std::string& property) { showPanel(property); });
}

SidePanel::~SidePanel() = default;

int SidePanel::widthFor(int windowWidth) {
    return std::max(384, int(std::lround(windowWidth * 0.16)));
}

void SidePanel::setPatternOpacity(qreal opacity) {
    patternOpacity_ = opacity;
    update();
}

void SidePanel::showPanel(const std::string& property) {
    if (panel_) {
        // Its bindings end at once; the panel itself is deleted later, as the switch may have
        // been started from inside it.
        QWidget* old = panel_;
        panel_ = nullptr;
        qDeleteAll(old->findChildren<HotkeyBinding*>());
        old->hide();
        columnLayout_->removeWidget(old);
        old->setParent(nullptr);
        old->deleteLater();
    }
    const auto& table = panelTable();
    if (const auto entry = table.find(property); entry != table.end()) {
        QWidget* panel = entry->second(stores_, document_);
        panel_ = panel;
        columnLayout_->insertWidget(0, panel, 0, Qt::AlignTop);
        for (PageHeader* header : panel->findChildren<PageHeader*>()) {
            connect(header, &PageHeader::glowChanged, this, qOverload<>(&QWidget::update));
        }
        if (auto* importExport = qobject_cast<ImportExportPanel*>(panel)) {
            connect(importExport, &ImportExportPanel::importRequested, this,
                    &SidePanel::importRequested);
            connect(importExport, &ImportExportPanel::exportRequested, this,
                    &SidePanel::exportRequested);
            connect(importExport, &ImportExportPanel::heightmapExportChosen, this,
                    &SidePanel::heightmapExportChosen);
            connect(importExport, &ImportExportPanel::heightmapImportChosen, this,
                    &SidePanel::heightmapImportChosen);
        }
        if (auto* saveLoad = qobject_cast<SaveLoadPanel*>(panel)) {
            connect(saveLoad, &SaveLoadPanel::saveRequested, this, &SidePanel::saveRequested);
            connect(saveLoad, &SaveLoadPanel::saveAsRequested, this, &SidePanel::saveAsRequested);
            connect(saveLoad, &SaveLoadPanel::openRequested, this, &SidePanel::openRequested);
        }
        panel->show();
    }
    scrollArea_->verticalScrollBar()->setValue(0);
    update();
    emit panelChanged(panel_);
}

void SidePanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect area = contentsRect();
    if (patternTile_.isNull()) {
        patternTile_ = sidePanelPatternTile();
    }
    // The pattern stays put: it belongs to the panel, not to the scrolled column.
    painter.setOpacity(patternOpacity_);
    QBrush pattern(patternTile_);
    pattern.setTransform(QTransform::fromTranslate(area.left(), area.top()));
    painter.fillRect(area, pattern);
    painter.setOpacity(1);

    if (panel_) {
        const QRect viewport(scrollArea_->viewport()->mapTo(this, QPoint(0, 0)),
                             scrollArea_->viewport()->size());
        painter.setClipRect(viewport);
        for (PageHeader* header : panel_->findChildren<PageHeader*>()) {
            if (header->isVisible()) {
                header->paintGlow(painter, header->mapTo(this, QPoint(0, 0)));
            }
        }
    }
}

}  // namespace ridgemere
