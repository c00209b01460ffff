#include "widgets/Window_accessible.h"

#include <QAccessibleWidget>
#include <QWidget>

QAccessibleInterface* Window_accessible_factory(const QString& class_name, QObject* object)
{
    // Qt asks for each class from the most derived: a subclass of its own (a dialog, say) has
    // been answered before the plain QWidget is asked for.
    if (class_name != QLatin1String("QWidget") || !object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (!widget->isWindow() || widget->parentWidget())
        return nullptr;  // a popup or a part of a dialog is no window of the program's
    return new QAccessibleWidget(widget, QAccessible::Window);  // Qt's accessibility cache owns it
}
