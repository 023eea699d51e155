// What screen readers are told of the string grid.
#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// The accessible table of a TStringGrid: the grid's whole table, so that
// column 0 is the number column headed by the "№" corner and row 0 is the
// header row, where Qt's own table would leave the corner a nameless pane.
// For QAccessible::installFactory; null for any other object.
QAccessibleInterface* GridAccessibleFactory(const QString& key, QObject* object);
