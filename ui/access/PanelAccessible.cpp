#include "access/PanelAccessible.h"

#include <QAccessibleWidget>

#include "windows/TPanel.h"

namespace {

// A label's accessible name is its text unless it is given one; a panel with
// a name keeps its caption as its value, so that both are read. The value
// alone reaches no screen reader on Linux (AT-SPI carries only numbers as
// values), so the caption is its read-only text as well, as a label's is.
class PanelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit PanelAccessible(TPanel* panel) : QAccessibleWidget(panel, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Caption();
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return Caption();
        return QAccessibleWidget::text(t);
    }

    // The text interface: the whole caption, which nobody can select.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString all = Caption();
        start = qBound(0, start, int(all.size()));
        end = end < 0 ? int(all.size()) : qBound(start, end, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(Caption().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        (void)offset;
        return {};
    }

  private:
    QString Caption() const { return static_cast<const TPanel*>(widget())->text(); }
};

QAccessibleInterface* PanelAccessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("TPanel") && object->isWidgetType()) {
        return new PanelAccessible(static_cast<TPanel*>(object));
    }
    return nullptr;
}

}  // namespace

void InstallPanelAccessibility() { QAccessible::installFactory(PanelAccessibleFactory); }
