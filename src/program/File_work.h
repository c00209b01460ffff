#pragma once

#include <QString>

class Message_box;
class QWidget;
struct TDump_document;

// The document's Open and Save, run off the window's thread (Run_off_thread) with the file
// side's own rules: what they read, write and show is what Load_file and Save_file do.

// Reads the file at `path` into a document of its own; a complete read then takes the
// place of `document`'s bytes. The boxes the read shows come up here once it is over.
// False when nothing was read, or the read was given up: `document` is then as it was.
bool Load_off_thread(QWidget& window, TDump_document& document, const QString& path, Message_box& boxes);

// Writes `document`'s bytes to `path`; they are not to change meanwhile. Given up while the
// thread still reads them, the document keeps a copy and the thread the bytes it reads,
// until it ends. True when every byte went to disk.
bool Save_off_thread(QWidget& window, TDump_document& document, const QString& path);
