/*
 * Tells Qt the accessible role of two kinds of top-level widget, chosen by the class name it
 * passes as the key.
 */
#include "access/WindowAccessible.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

QAccessibleInterface* WindowAccessibleFactory(const QString& key, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (key == QLatin1String("TForm1")) return new QAccessibleWidget(widget, QAccessible::Window);
    if (key == QLatin1String("FindBox")) return new QAccessibleWidget(widget, QAccessible::Dialog);
    // Null lets Qt ask the other factories, then try again with the base class's name.
    return nullptr;
}

}  // namespace

void InstallWindowAccessibility() { QAccessible::installFactory(WindowAccessibleFactory); }
