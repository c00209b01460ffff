#pragma once

#include <QString>

#include <functional>

class QWidget;
class Work_progress;

// Runs long work (an Open's read, a Save's write) on a thread of its own and waits for it
// while the window goes on painting and answering: the keys and the wheel that only look
// at the shown bytes work, nothing that starts a command does, and the window shows the
// wait cursor. Once the work has run for a while, the progress window shows `text`, how
// far it is, and Annuler.
//
// Annuler asks the work to stop. It is then given up: at once when it stops, else after a
// short wait, when `let_go` is run first, so that what the work still reads is no longer
// the window's (where `let_go` finds no memory for that, the wait goes on until the work
// ends). Closing the window gives the work up in the same way. An abandoned work's thread
// ends when the system lets it, and frees what the work held (whatever `work` captured)
// then; nothing waits for it, not even the program's end.
//
// Done when the work ended without being given up; an exception it threw is thrown again
// here, on the window's thread.
enum class Run_end { Done, Given_up };
Run_end Run_off_thread(QWidget& window, const QString& text, std::function<void(Work_progress&)> work,
                       std::function<void()> let_go = {});

// How many works' threads, given up or not, have not ended yet.
int Works_still_running();
