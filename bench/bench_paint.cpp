// Painting one full page of the dump (512 bytes) in the main window, offscreen, for a
// small file and for the last full page of a 1 GiB file: only the page's bytes count, so
// both should cost the same.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "Quorvel_windows.h"
#include "document/Message_box.h"

namespace {

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "quorvel_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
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

void BM_Paint_page(benchmark::State& state)
{
    Application();
    const std::int64_t size = state.range(0);
    Quorvel_windows windows;
    TForm1& form = windows.Form1;
    {
        const Bench_file file(size);
        Refusing_boxes boxes;
        form.Document.File_loaded = true;
        if (!form.Document.Load_file(file.Path(), boxes)) {
            state.SkipWithError("the file was not read");
            return;
        }
    }
    form.ScrollBar1->setRange(0, form.Document.File_size);
    form.ScrollBar1->setValue(form.Document.File_size - 512);  // the last full page

    QImage image(700, 466, QImage::Format_ARGB32_Premultiplied);
    const QRegion dump_area(0, 0, 700, 466);
    for (auto _ : state) {
        form.render(&image, QPoint(), dump_area, QWidget::DrawWindowBackground);
        benchmark::DoNotOptimize(image.constBits());
    }
}

}  // namespace

BENCHMARK(BM_Paint_page)->Arg(1024)->Arg(std::int64_t{1} << 30)->Unit(benchmark::kMicrosecond);
