#include "program/Off_thread_run.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "document/file/Work_progress.h"
#include "widgets/Progress_window.h"

namespace {

// Work that ends sooner shows nothing: it looks as it always did.
constexpr std::chrono::milliseconds Progress_after{500};
constexpr std::chrono::milliseconds Progress_refresh{100};
// How long work asked to stop is waited for before it is given up: most stop within a piece.
constexpr std::chrono::milliseconds Stop_wait{250};

std::atomic<int> still_running{0};

// What the window and the work's thread share: it lives as long as either needs it.
struct Shared_work {
    Work_progress progress;
    std::function<void(Work_progress&)> work;  // run, then dropped, on the work's thread
    std::exception_ptr error;                  // set before `ended`
    std::mutex lock;
    std::condition_variable end;
    bool ended = false;            // under lock
    QEventLoop* waiter = nullptr;  // under lock: the loop told when the work ends

    bool Ended()
    {
        const std::lock_guard held(lock);
        return ended;
    }
};

// Throws std::system_error when no thread can be made.
void Start(const std::shared_ptr<Shared_work>& shared)
{
    ++still_running;
    try {
        std::thread([shared] {
            try {
                shared->work(shared->progress);
            } catch (...) {
                shared->error = std::current_exception();
            }
            shared->work = nullptr;  // what an abandoned work held goes now
            const std::lock_guard held(shared->lock);
            shared->ended = true;
            --still_running;
            shared->end.notify_all();
            if (shared->waiter)
                QMetaObject::invokeMethod(shared->waiter, "quit", Qt::QueuedConnection);
        }).detach();
    } catch (...) {
        --still_running;
        throw;
    }
}

// The window shows the wait; the progress window keeps its own pointer.
class Window_wait_cursor {
public:
    explicit Window_wait_cursor(QWidget& window)
        : window_(window), had_(window.testAttribute(Qt::WA_SetCursor)), before_(window.cursor())
    {
        window_.setCursor(Qt::WaitCursor);
    }
    ~Window_wait_cursor()
    {
        if (had_)
            window_.setCursor(before_);
        else
            window_.unsetCursor();
    }
    Window_wait_cursor(const Window_wait_cursor&) = delete;
    Window_wait_cursor& operator=(const Window_wait_cursor&) = delete;

private:
    QWidget& window_;
    bool had_;
    QCursor before_;
};

// The wait for one work: the window's events go on, those that would start a command are
// held off, and the progress window comes and goes.
class Waiting final : public QObject {
public:
    Waiting(QWidget& window, QString text, std::shared_ptr<Shared_work> shared, std::function<void()> let_go)
        : window_(window), text_(std::move(text)), shared_(std::move(shared)), let_go_(std::move(let_go))
    {
        show_timer_.setSingleShot(true);
        connect(&show_timer_, &QTimer::timeout, this, [this] { Show_progress_window(); });
        connect(&refresh_timer_, &QTimer::timeout, this, [this] { Refresh(); });
        stop_timer_.setSingleShot(true);
        connect(&stop_timer_, &QTimer::timeout, this, [this] { Give_up(); });
    }

    Run_end Wait()
    {
        {
            const std::lock_guard held(shared_->lock);
            shared_->waiter = &loop_;
        }
        const Window_wait_cursor wait(window_);
        qApp->installEventFilter(this);
        show_timer_.start(Progress_after);
        if (!shared_->Ended())
            loop_.exec();
        qApp->removeEventFilter(this);
        progress_window_.reset();
        bool ended = false;
        {
            const std::lock_guard held(shared_->lock);
            shared_->waiter = nullptr;
            ended = shared_->ended;
        }
        if (!ended && !given_up_)
            Program_ends();
        if (given_up_ || stop_asked_)
            return Run_end::Given_up;
        if (shared_->error)
            std::rethrow_exception(shared_->error);
        return Run_end::Done;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != &window_)
            return false;
        switch (event->type()) {
        case QEvent::Close:
            if (watched != &window_)
                return false;
            if (shared_->progress.Ask_to_stop() && Give_up())
                return false;  // the window closes, the program may end
            event->ignore();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return !qobject_cast<QScrollBar*>(watched);
        case QEvent::Shortcut:
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
            case Qt::Key_Select:
                return true;  // they press buttons and change bytes
            default:
                return false;
            }
        default:
            return false;
        }
    }

private:
    void Show_progress_window()
    {
        progress_window_ = std::make_unique<Progress_window>(&window_, text_);
        connect(progress_window_.get(), &Progress_window::Annuler_pressed, this, [this] { Annuler(); });
        Refresh();
        progress_window_->show();
        refresh_timer_.start(Progress_refresh);
    }

    void Refresh()
    {
        if (!progress_window_)
            return;
        progress_window_->Show_progress(shared_->progress.Done(), shared_->progress.Total());
        if (shared_->progress.Unstoppable())
            progress_window_->Can_no_longer_stop();
    }

    void Annuler()
    {
        if (stop_asked_)
            return;
        if (!shared_->progress.Ask_to_stop()) {
            Refresh();
            return;
        }
        stop_asked_ = true;
        progress_window_->Stopping();
        stop_timer_.start(Stop_wait);
    }

    // False when the work still reads what the window holds and nothing could take its
    // place: the wait then goes on until the work ends.
    bool Give_up()
    {
        if (let_go_ && !shared_->Ended()) {
            try {
                let_go_();
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        given_up_ = true;
        loop_.quit();
        return true;
    }

    // The program is ending (its loop was told to leave) while the work runs: work that may
    // stop is given up; work that may no longer is let end, so that it leaves no file half
    // written.
    void Program_ends()
    {
        if (shared_->progress.Ask_to_stop() && Give_up())
            return;
        std::unique_lock held(shared_->lock);
        shared_->end.wait(held, [this] { return shared_->ended; });
    }

    QWidget& window_;
    QString text_;
    std::shared_ptr<Shared_work> shared_;
    std::function<void()> let_go_;
    QEventLoop loop_;
    QTimer show_timer_;
    QTimer refresh_timer_;
    QTimer stop_timer_;
    std::unique_ptr<Progress_window> progress_window_;
    bool stop_asked_ = false;
    bool given_up_ = false;
};

}  // namespace

Run_end Run_off_thread(QWidget& window, const QString& text, std::function<void(Work_progress&)> work,
                       std::function<void()> let_go)
{
    auto shared = std::make_shared<Shared_work>();
    shared->work = std::move(work);
    try {
        Start(shared);
    } catch (const std::system_error&) {
        // No thread to be had: the work is done here, as it always was.
        shared->work(shared->progress);
        return Run_end::Done;
    }
    Waiting waiting(window, text, shared, std::move(let_go));
    return waiting.Wait();
}

int Works_still_running()
{
    return still_running.load();
}
