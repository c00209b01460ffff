#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// A plain widget that is a window of its own (no parent) reads as a window (AT-SPI "frame"), not as a filler, so
// that a screen reader names it by its caption. Installed with QAccessible::installFactory.
QAccessibleInterface* Window_accessible_factory(const QString& class_name, QObject* object);
