#pragma once

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <utility>

// Drives the modal windows that a command brings up, in order: each step waits for the
// next visible modal window of its type and acts on it (types into it, accepts it...).
// A modal window that no step expects is closed and noted, so a test never hangs on it.
// The script made last drives alone; an earlier one waits until it is gone.
class Modal_script {
public:
    Modal_script() : previous_(Driving())
    {
        Driving() = this;
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    // Adds a step for the next modal window of type T.
    template <typename T>
    Modal_script& Then(std::function<void(T&)> act)
    {
        return Add<T>(std::move(act), false);
    }

    // The same for a window that stays up after the step, on purpose (a progress window
    // that goes when its work ends): it is not taken for an unexpected one until it is
    // shown again.
    template <typename T>
    Modal_script& Then_left_up(std::function<void(T&)> act)
    {
        return Add<T>(std::move(act), true);
    }

    // Adds a step that reads a message box's text, title and icon, then presses OK.
    Modal_script& Then_box(QString& text, QString& title, QMessageBox::Icon* icon = nullptr)
    {
        return Then<QMessageBox>([&text, &title, icon](QMessageBox& box) {
            text = box.text();
            title = box.windowTitle();
            if (icon)
                *icon = box.icon();
            box.accept();
        });
    }

    ~Modal_script() { Driving() = previous_; }
    Modal_script(const Modal_script&) = delete;
    Modal_script& operator=(const Modal_script&) = delete;

    bool Done() const { return steps_.empty(); }
    // The modal windows that came up unexpected, by class and title.
    const QStringList& Unexpected() const { return unexpected_; }

private:
    struct Step {
        std::function<bool(QWidget&)> act;
        bool left_up;
    };

    // Forgets the window left up once it is shown again.
    class Left_up final : public QObject {
    public:
        QPointer<QWidget> window;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == window && event->type() == QEvent::Show)
                window = nullptr;
            return false;
        }
    };

    template <typename T>
    Modal_script& Add(std::function<void(T&)> act, bool left_up)
    {
        steps_.push_back({[act = std::move(act)](QWidget& window) {
                              T* typed = qobject_cast<T*>(&window);
                              if (!typed)
                                  return false;
                              act(*typed);
                              return true;
                          },
                          left_up});
        return *this;
    }

    static Modal_script*& Driving()
    {
        static Modal_script* driving = nullptr;
        return driving;
    }

    void Poll()
    {
        if (Driving() != this)
            return;
        QWidget* window = QApplication::activeModalWidget();
        if (!window || !window->isVisible() || window == acting_ || window == left_up_.window)
            return;
        acting_ = window;
        if (steps_.empty() || !steps_.front().act(*window)) {
            unexpected_ << QString::fromLatin1(window->metaObject()->className()) + u' ' + window->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(window))
                box->accept();
            else if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->done(QDialog::Rejected);
            else
                window->close();
        } else {
            if (steps_.front().left_up && acting_) {
                left_up_.window = window;
                window->installEventFilter(&left_up_);
            }
            steps_.pop_front();
        }
        acting_ = nullptr;
    }

    Modal_script* previous_;
    QTimer timer_;
    std::deque<Step> steps_;
    QStringList unexpected_;
    QPointer<QWidget> acting_;
    Left_up left_up_;
};

// Runs a dialog modally; `act` runs once it is up as the active modal window. Returns
// exec()'s result, or -1 when the dialog did not come up so.
inline int Run_modal(QDialog& dialog, const std::function<void()>& act)
{
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        if (QApplication::activeModalWidget() != &dialog || !QTest::qWaitForWindowActive(&dialog)) {
            dialog.done(-1);
            return;
        }
        act();
    });
    return dialog.exec();
}

// A key press as the user makes it: to the widget that has the keyboard focus, else to
// the window.
inline void Press_key(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : &window, key, modifiers);
}
