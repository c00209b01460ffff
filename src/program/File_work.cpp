/*
 * Runs a load or a save on another thread while the window waits. What the thread writes its
 * results to lives in a shared block that its closure also owns, so work given up can go on after
 * the caller has returned. The caller's document changes only on the window's side: after a
 * complete read, or when a save is given up and its buffer is handed over.
 */
#include "program/File_work.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "document/TDump_document.h"
#include "document/file/Save_file.h"
#include "document/file/Save_way.h"
#include "program/Off_thread_run.h"
#include "program/Recorded_boxes.h"

namespace {

std::string File_name(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString Shown_name(const QString& path)
{
    return QFileInfo(path).fileName();
}

// A copy of the bytes, for the document, when a save given up still reads its own.
Document_bytes Copy_of(const Document_bytes& bytes)
{
    if (bytes.Empty())
        return {};
    Byte_buffer copy(bytes.Size());
    std::memcpy(copy.Data(), bytes.Data(), bytes.Size());
    copy.Filled();
    // Same bytes, so what was known of their zero-free part holds for the copy.
    return Document_bytes(std::move(copy), bytes.Zero_free_before());
}

}  // namespace

bool Load_off_thread(QWidget& window, TDump_document& document, const QString& path, Message_box& boxes)
{
    struct Read {
        TDump_document document;
        Recorded_boxes boxes;
        bool read = false;
    };
    // The thread fills this document and these recorded boxes, not the caller's.
    auto read = std::make_shared<Read>();
    const Run_end end = Run_off_thread(window, QStringLiteral("Lecture de %1…").arg(Shown_name(path)),
                                       [read, name = File_name(path)](Work_progress& progress) {
                                           read->read = read->document.Load_file(name, read->boxes, progress);
                                       });
    // Tested first: the thread may still be writing to the shared block.
    if (end == Run_end::Given_up)
        return false;
    // Shown before the result is tested, so that a failed read shows its boxes too.
    read->boxes.Show_to(boxes);
    if (!read->read)
        return false;
    document.File_buffer = std::move(read->document.File_buffer);
    document.File_size = read->document.File_size;
    return true;
}

bool Save_off_thread(QWidget& window, TDump_document& document, const QString& path)
{
    struct Write {
        bool whole = false;
        Document_bytes still_read;  // the bytes a save given up may still be reading
    };
    auto write = std::make_shared<Write>();
    // In the last closure the copy is made before the exchange: if memory runs out, the document
    // keeps its buffer and the wait goes on.
    const Run_end end = Run_off_thread(
        window, QStringLiteral("Enregistrement de %1…").arg(Shown_name(path)),
        [write, bytes = Bytes_to_save(document), name = File_name(path)](Work_progress& progress) {
            In_place_reason in_place = In_place_reason::None;
            write->whole = Save_bytes(bytes, name, in_place, progress);
        },
        [write, &document] { write->still_read = std::exchange(document.File_buffer, Copy_of(document.File_buffer)); });
    // The order matters: after giving up, the thread may still be setting whole.
    return end == Run_end::Done && write->whole;
}
