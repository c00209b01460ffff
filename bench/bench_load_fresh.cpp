// Loading 1 GiB in a process that has never loaded anything, as a user's first Open is: each
// iteration starts this program again, the child times one load and reports it. Beside it
// its two floors (the fill on every core into ordinary pages only, into huge pages only)
// and the same steps with the buffer filled on one thread only. Figures: docs/performance.md.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "Bench_big_file.h"
#include "document/Byte_buffer.h"
#include "document/Message_box.h"
#include "document/TDump_document.h"
#include "document/file/File_descriptor.h"
#include "document/file/File_io.h"
#include "document/file/Fill_from_file.h"

namespace {

constexpr const char* Load_path = "/tmp/quorvel-bench-load-1gib.bin";

// Untimed wait before each child. A virtual machine with free page reporting hands memory
// that was freed back to its host about 2 s later; only after that does the next child's
// memory cost what a user's first Open pays (the host backing it again).
constexpr std::chrono::seconds Settle_time{4};

// Set in the child: "all:<path>" loads through Load_file, "one:<path>" does Load_file's
// steps with the fill held to one thread, "ordinary:<path>" and "huge:<path>" do them with
// the fill on every core into a buffer of that page size only (the two floors),
// "first:<path>" populates the whole buffer on the cores first and then reads the file in
// one go (the read() then timed apart).
constexpr const char* Child_variable = "QUORVEL_BENCH_LOAD_FRESH";

class Quiet_box : public Message_box {
public:
    void Show(const std::string& text, const std::string& title) override
    {
        std::fprintf(stderr, "box: %s | %s\n", text.c_str(), title.c_str());
    }
};

// The whole buffer populated on two threads, a half each, then the file read in one go, as
// the load did before it filled piece by piece. `read_time` is the read()'s part.
bool Populate_first(const std::string& path, std::chrono::nanoseconds& read_time)
{
    const File_descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file.Valid() || ::fstat(file.Get(), &status) != 0)
        return false;
    const auto length = static_cast<std::size_t>(status.st_size);
    Byte_buffer buffer(length + 1);
    const std::size_t half = buffer.Size() / 2 & ~((std::size_t{2} << 20) - 1);
    bool populated = true;
    {
        std::jthread other([&] { populated = buffer.Populate(half, buffer.Size() - half); });
        if (!buffer.Populate(0, half))
            return false;
    }
    const auto reading = std::chrono::steady_clock::now();
    const bool read = populated && Read_exactly_at(file.Get(), buffer.Data(), length, 0);
    read_time = std::chrono::steady_clock::now() - reading;
    benchmark::DoNotOptimize(buffer.Data());
    return read;
}

// In the child: one timed load, its nanoseconds printed, and out before any benchmark runs.
// The release of the memory at exit is not timed.
const bool Fresh_load_child = [] {
    const char* request = std::getenv(Child_variable);
    if (!request)
        return false;
    const std::string_view text(request);
    const std::size_t colon = text.find(':');
    const std::string_view mode = text.substr(0, colon + 1);
    const std::string path(text.substr(colon + 1));
    TDump_document document;
    Quiet_box boxes;
    std::chrono::nanoseconds read_time{-1};
    const auto start = std::chrono::steady_clock::now();
    const auto loaded = [&] {
        if (mode == "all:")
            return document.Load_file(path, boxes);
        if (mode == "first:")
            return Populate_first(path, read_time);
        if (mode == "ordinary:" || mode == "huge:")
            return bench::Load_by_steps(path, mode == "huge:" ? Pages::Huge : Pages::Ordinary, 0);
        return bench::Load_by_steps(path, Pages::Huge_once_filled, 1);
    }();
    const std::chrono::nanoseconds took = std::chrono::steady_clock::now() - start;
    std::printf("%lld %lld\n", static_cast<long long>(took.count()), static_cast<long long>(read_time.count()));
    std::fflush(stdout);
    std::_Exit(loaded ? 0 : 1);
}();

const bench::Big_file& The_load_file()
{
    static const bench::Big_file file(Load_path);
    return file;
}

void Run_fresh_loads(benchmark::State& state, const char* mode)
{
    const bench::Big_file& file = The_load_file();
    double read_total = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(Settle_time);
        const auto out = bench::Output_of_child(Child_variable, std::string(mode) + ":" + file.Path());
        long long nanoseconds = 0;
        long long read_nanoseconds = 0;
        if (!out || std::sscanf(out->c_str(), "%lld %lld", &nanoseconds, &read_nanoseconds) != 2) {
            state.SkipWithError("child failed");
            break;
        }
        state.SetIterationTime(static_cast<double>(nanoseconds) * 1e-9);
        if (read_nanoseconds >= 0)
            read_total += static_cast<double>(read_nanoseconds) * 1e-6;
    }
    if (read_total > 0)
        state.counters["read_ms"] = benchmark::Counter(read_total / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench::Big_file_bytes));
}

void BM_Load_file_fresh_process(benchmark::State& state)
{
    Run_fresh_loads(state, "all");
}

void BM_Load_file_fresh_process_one_thread(benchmark::State& state)
{
    Run_fresh_loads(state, "one");
}

// The two floors of the first Open: Load_file's steps with the fill on every core into
// ordinary pages only, and into huge pages only. Load_file is judged against the better.
void BM_Load_file_fresh_process_floor_ordinary(benchmark::State& state)
{
    Run_fresh_loads(state, "ordinary");
}

void BM_Load_file_fresh_process_floor_huge(benchmark::State& state)
{
    Run_fresh_loads(state, "huge");
}

// The buffer populated on the cores first and the file read after, with the read() timed
// apart: what filling piece by piece gains.
void BM_Load_file_fresh_process_populate_first(benchmark::State& state)
{
    Run_fresh_loads(state, "first");
}

// Beside the warm BM_Load_file (bench_document.cpp), in this process: Load_file's steps
// with the fill on one thread, to show what the threads change once memory is warm.
void BM_Load_file_warm_one_thread(benchmark::State& state)
{
    const bench::Big_file& file = The_load_file();
    // One untimed load first, as BM_Load_file does, so that the memory is warm.
    if (!bench::Load_by_steps(file.Path(), Pages::Huge_once_filled, 1))
        state.SkipWithError("load failed");
    for (auto _ : state)
        if (!bench::Load_by_steps(file.Path(), Pages::Huge_once_filled, 1)) {
            state.SkipWithError("load failed");
            break;
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench::Big_file_bytes));
}

BENCHMARK(BM_Load_file_fresh_process)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Load_file_fresh_process_floor_ordinary)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Load_file_fresh_process_floor_huge)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Load_file_fresh_process_one_thread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Load_file_fresh_process_populate_first)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Load_file_warm_one_thread)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
