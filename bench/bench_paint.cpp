// Painting one full page of the dump (512 bytes) in the main window's dump view, offscreen,
// for a small file and for the last full page of a 1 GiB file: only the page's bytes count,
// so both should cost the same. Beside it, the same page painted by a bare widget as the
// main window painted it before the dump had a widget of its own, and one scroll step of
// the dump: what it costs when no screen reader listens (nothing is built) and when one
// does. The platform is offscreen unless QT_QPA_PLATFORM names another (to measure with a
// real accessibility bridge, run under Xvfb with QT_QPA_PLATFORM=xcb and
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1).
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "Quorvel_windows.h"
#include "document/Message_box.h"
#include "program/Error_report.h"
#include "view/Dump_painter.h"
#include "widgets/Window_look.h"

namespace {

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "quorvel_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);  // lives until the program ends
    }();
    return *application;
}

class Refusing_boxes final : public Message_box {
public:
    void Show(const std::string& text, const std::string&) override { throw std::runtime_error(text); }
};

// A file of `size` bytes under /tmp, sparse but for its last KiB of letters, deleted at the end.
class Bench_file {
public:
    explicit Bench_file(std::int64_t size) : path_("/tmp/quorvel-bench-XXXXXX")
    {
        const int fd = ::mkstemp(path_.data());
        if (fd < 0)
            throw std::runtime_error("mkstemp");
        std::string tail;
        for (int i = 0; i < 1024; ++i)
            tail += static_cast<char>(' ' + 1 + i % 94);
        const bool made = ::ftruncate(fd, size) == 0 &&
                          ::pwrite(fd, tail.data(), tail.size(), size - 1024) == static_cast<ssize_t>(tail.size());
        ::close(fd);
        if (!made)
            throw std::runtime_error("cannot make " + path_);
    }
    ~Bench_file() { ::unlink(path_.c_str()); }
    Bench_file(const Bench_file&) = delete;
    Bench_file& operator=(const Bench_file&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Reads a file of `size` bytes into the main window's document and shows its last full page.
bool Read_into(TForm1& form, std::int64_t size)
{
    const Bench_file file(size);
    Refusing_boxes boxes;
    form.Document.File_loaded = true;
    if (!form.Document.Load_file(file.Path(), boxes))
        return false;
    form.ScrollBar1->setRange(0, form.Document.File_size);
    form.ScrollBar1->setSingleStep(16);
    form.ScrollBar1->setValue(form.Document.File_size - 512);  // the last full page
    return true;
}

// Renders the dump area of `widget` again and again: the benchmarks' timed loop.
void Render_dump_area(benchmark::State& state, QWidget& widget)
{
    QImage image(700, 466, QImage::Format_ARGB32_Premultiplied);
    const QRegion dump_area(0, 0, 700, 466);
    for (auto _ : state) {
        widget.render(&image, QPoint(), dump_area, QWidget::DrawWindowBackground);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Reads a file of the benchmark's size into a new main window, then hands it to `paint`.
template <typename Paint>
void With_file_read(benchmark::State& state, Paint paint)
{
    Application();
    Quorvel_windows windows;
    if (!Read_into(windows.Form1, state.range(0))) {
        state.SkipWithError("the file was not read");
        return;
    }
    paint(windows.Form1);
}

void BM_Paint_page(benchmark::State& state)
{
    With_file_read(state, [&state](TForm1& form) { Render_dump_area(state, *form.Dump); });
}

// The dump painted as the main window's own paint handler painted it, before the dump view.
class Window_painting_the_dump : public QWidget {
public:
    Window_painting_the_dump(const TDump_document& document, const QScrollBar& scroll_bar)
        : document_(document), scroll_bar_(scroll_bar), painter_(Window_font())
    {
        setFixedSize(838, 466);
        Give_window_look(*this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        Run_command([this] {
            QPainter canvas(this);
            painter_.Paint(canvas, document_, scroll_bar_.value());
        });
    }

private:
    const TDump_document& document_;
    const QScrollBar& scroll_bar_;
    Dump_painter painter_;
};

void BM_Paint_page_by_the_window(benchmark::State& state)
{
    With_file_read(state, [&state](TForm1& form) {
        Window_painting_the_dump window(form.Document, *form.ScrollBar1);
        Render_dump_area(state, window);
    });
}

// One line down and back up by the scroll bar, as an arrow or the wheel moves it, without
// the paint: the dump's own work for a screen reader. Argument 0: whoever listens as Qt
// says (none offscreen); 1: events are made as for a listener and handed to a sink that
// reads their texts, as a bridge does.
void BM_Scroll_step(benchmark::State& state)
{
    Application();
    Quorvel_windows windows;
    TForm1& form = windows.Form1;
    form.show();  // first: showing sets the start-up state
    QCoreApplication::processEvents();
    if (!Read_into(form, 1024 * 1024)) {
        state.SkipWithError("the file was not read");
        return;
    }
    std::int64_t characters = 0;
    if (state.range(0) == 1) {
        form.Dump->Reading().Screen_reader_listening = [] { return true; };
        form.Dump->Reading().Notify_screen_reader = [&characters](QAccessibleEvent& event) {
            if (event.type() == QAccessible::TextUpdated) {
                auto& update = static_cast<QAccessibleTextUpdateEvent&>(event);
                characters += update.textRemoved().size() + update.textInserted().size();
            }
        };
    }
    const int top = form.ScrollBar1->value();
    for (auto _ : state) {
        form.ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        form.ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepSub);
        // At a person's pace: a bus flooded with events drops the program's connection, after
        // which sending costs nothing.
        state.PauseTiming();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(characters);
    state.counters["listening"] = QAccessible::isActive() || state.range(0) == 1;
    state.SetItemsProcessed(2 * state.iterations());  // steps
    form.ScrollBar1->setValue(top);
}

}  // namespace

BENCHMARK(BM_Paint_page)->Arg(1024)->Arg(std::int64_t{1} << 30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Paint_page_by_the_window)->Arg(1024)->Arg(std::int64_t{1} << 30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scroll_step)->Arg(0)->Arg(1)->Iterations(1000)->Unit(benchmark::kMicrosecond);
