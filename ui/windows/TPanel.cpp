#include "windows/TPanel.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

TPanel::TPanel(QWidget* parent) : QLabel(parent) {}

void TPanel::setText(const QString& text) {
    const QString before = QLabel::text();
    if (text == before) return;
    QLabel::setText(text);
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent update(this, 0, before, text);
        QAccessible::updateAccessibility(&update);
        QAccessibleValueChangeEvent value(this, text);
        QAccessible::updateAccessibility(&value);
    }
    emit captionChanged(text);
}

QString TPanel::ShownText() const {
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
        if (ShownText() != text()) {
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
                          ShownText(), foregroundRole());
}
