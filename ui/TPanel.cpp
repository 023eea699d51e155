#include "TPanel.h"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace {

// A label's accessible name is its text unless it is given one; a panel with
// a name keeps its caption as its value, so that both are read.
class PanelAccessible : public QAccessibleWidget {
  public:
    explicit PanelAccessible(TPanel* panel) : QAccessibleWidget(panel, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        const auto* panel = static_cast<const TPanel*>(widget());
        if (t == QAccessible::Value) return panel->text();
        if (t == QAccessible::Name && panel->accessibleName().isEmpty()) return panel->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* PanelAccessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("TPanel") && object->isWidgetType()) {
        return new PanelAccessible(static_cast<TPanel*>(object));
    }
    return nullptr;
}

}  // namespace

TPanel::TPanel(QWidget* parent) : QLabel(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(PanelAccessibleFactory);
        return true;
    }();
    (void)installed;
}

QString TPanel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize TPanel::sizeHint() const {
    // The caption's height counts; its width is whatever the window gives.
    return {0, QLabel::sizeHint().height()};
}

QSize TPanel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

bool TPanel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The whole caption, but only where the panel had to cut it.
        const auto* help = static_cast<QHelpEvent*>(event);
        if (shownText() != text()) {
            QToolTip::showText(help->globalPos(), text(), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QLabel::event(event);
}

void TPanel::paintEvent(QPaintEvent*) {
    // QLabel paints its whole text and clips it at both ends; the frame is
    // the label's, the caption is painted here.
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                          shownText(), foregroundRole());
}
