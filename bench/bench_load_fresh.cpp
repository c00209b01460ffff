// Loading 1 GiB in a process that has never loaded anything, as a user's first Open is: each
// iteration starts this program again, the child times one load and reports it. Beside it
// its two floors (the fill on every core into ordinary pages only, into huge pages only)
// and the same steps with the buffer filled on one thread only; and the Open followed by a
// first search, beside its floors. Figures: docs/performance.md.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// Untimed wait before each child, after the one before freed its memory. A virtual machine
// with free page reporting hands freed memory back to its host bit by bit, so that the
// longer the wait, the more of the next child's memory the host must back again and the
// dearer its load, until all of it was handed back (bench/host_takes_memory_back.sh shows
// how it grows where it runs). Every case waits the same, so that they compare;
// QUORVEL_BENCH_SETTLE_SECONDS sets the wait (a person's first Open on an idle machine is
// the wait past which the load grows no more).
const std::chrono::milliseconds Settle_time = [] {
    const char* seconds = std::getenv("QUORVEL_BENCH_SETTLE_SECONDS");
    const double wanted = seconds ? std::atof(seconds) : 4.0;
    return std::chrono::milliseconds(static_cast<long long>(std::max(wanted, 0.0) * 1000));
}();

// QUORVEL_BENCH_QUICK=1: one child per case and no wait, to check that the cases run (the
// times then mean nothing).
const bool Quick_run = [] {
    const char* quick = std::getenv("QUORVEL_BENCH_QUICK");
    return quick && std::string_view(quick) == "1";
}();

// Set in the child: "all:<path>" loads through Load_file, "one:<path>" does Load_file's
// steps with the fill held to one thread, "ordinary:<path>" and "huge:<path>" do them with
// the fill on every core into a buffer of that page size only (the two floors),
// "first:<path>" populates the whole buffer on the cores first and then reads the file in
// one go (the read() then timed apart), "search:<path>", "search_floor_huge:<path>" and
// "search_floor_ordinary:<path>" load and then search once (Open_then_search).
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
    const bool read = populated && Read_exactly_at(file.Get(), buffer.Data(), length, 0) == 0;
    read_time = std::chrono::steady_clock::now() - reading;
    benchmark::DoNotOptimize(buffer.Data());
    return read;
}

// A text the file cannot hold: its bytes are all 0x80 and over.
constexpr std::string_view Absent_text = "Quorvel";

// What a child measured, in nanoseconds; -1 where it did not measure that.
struct Child_figures {
    long long total = -1;          // what the benchmark reports
    long long read = -1;           // "first:": the read() after the populate
    long long search = -1;         // "search:" and the floors: the first pass after the load
    long long second_search = -1;  // "search:": the same search again, untimed
    long long huge = -1;           // 1 where the buffer was filled on huge pages, 0 if not
};

long long Nanoseconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::nanoseconds(std::chrono::steady_clock::now() - start).count();
}

// "search:": Load_file, then one Find_first of an absent text, as a user's Open then
// Rechercher; "search_floor_huge:" and "search_floor_ordinary:": the fill on every core into
// one page size, then one memchr pass for a byte the file does not hold.
bool Open_then_search(std::string_view mode, const std::string& path, Child_figures& figures)
{
    const auto start = std::chrono::steady_clock::now();
    if (mode == "search:") {
        TDump_document document;
        Quiet_box boxes;
        if (!document.Load_file(path, boxes))
            return false;
        const auto searching = std::chrono::steady_clock::now();
        const bool absent = !document.Find_first(Absent_text);
        figures.total = Nanoseconds_since(start);
        figures.search = Nanoseconds_since(searching);
        const auto again = std::chrono::steady_clock::now();
        const bool still_absent = !document.Find_first(Absent_text);
        figures.second_search = Nanoseconds_since(again);
        figures.huge = document.File_buffer.Kind() == Pages::Huge;
        return absent && still_absent;
    }
    const std::optional<Byte_buffer> buffer = bench::Loaded_by_steps(
        path, mode == "search_floor_huge:" ? Pages::Huge : Pages::Ordinary, 0);
    if (!buffer)
        return false;
    const auto searching = std::chrono::steady_clock::now();
    const void* found = std::memchr(buffer->Data(), 0x01, buffer->Size() - 1);
    benchmark::DoNotOptimize(found);
    figures.total = Nanoseconds_since(start);
    figures.search = Nanoseconds_since(searching);
    return found == nullptr;
}

// In the child: one timed load, its figures printed, and out before any benchmark runs.
// The release of the memory at exit is not timed.
const bool Fresh_load_child = [] {
    const char* request = std::getenv(Child_variable);
    if (!request)
        return false;
    const std::string_view text(request);
    const std::size_t colon = text.find(':');
    const std::string_view mode = text.substr(0, colon + 1);
    const std::string path(text.substr(colon + 1));
    Child_figures figures;
    const auto loaded = [&] {
        if (mode.starts_with("search"))
            return Open_then_search(mode, path, figures);
        const auto start = std::chrono::steady_clock::now();
        TDump_document document;
        Quiet_box boxes;
        std::chrono::nanoseconds read_time{-1};
        const bool done = [&] {
            if (mode == "all:")
                return document.Load_file(path, boxes);
            if (mode == "first:")
                return Populate_first(path, read_time);
            if (mode == "ordinary:" || mode == "huge:")
                return bench::Load_by_steps(path, mode == "huge:" ? Pages::Huge : Pages::Ordinary, 0);
            return bench::Load_by_steps(path, Pages::Huge_once_filled, 1);
        }();
        figures.total = Nanoseconds_since(start);
        figures.read = read_time.count();
        if (mode == "all:")
            figures.huge = document.File_buffer.Kind() == Pages::Huge;
        return done;
    }();
    std::printf("%lld %lld %lld %lld %lld\n", figures.total, figures.read, figures.search, figures.second_search,
                figures.huge);
    std::fflush(stdout);
    std::_Exit(loaded ? 0 : 1);
}();

const bench::Big_file& The_load_file()
{
    static const bench::Big_file file(Load_path);
    return file;
}

// One fresh child per iteration, asked for `mode` (see Child_variable).
void BM_Load_file_fresh_process(benchmark::State& state, const char* mode)
{
    const bench::Big_file& file = The_load_file();
    // Sums in milliseconds, and how many children measured each.
    double sums[4] = {};
    long long counts[4] = {};
    for (auto _ : state) {
        if (!Quick_run)
            std::this_thread::sleep_for(Settle_time);
        const auto out = bench::Output_of_child(Child_variable, std::string(mode) + ":" + file.Path());
        Child_figures f;
        if (!out || std::sscanf(out->c_str(), "%lld %lld %lld %lld %lld", &f.total, &f.read, &f.search,
                                &f.second_search, &f.huge) != 5) {
            state.SkipWithError("child failed");
            break;
        }
        state.SetIterationTime(static_cast<double>(f.total) * 1e-9);
        const long long parts[4] = {f.read, f.search, f.second_search, f.huge};
        for (int k = 0; k < 4; ++k)
            if (parts[k] >= 0) {
                sums[k] += k == 3 ? static_cast<double>(parts[k]) : static_cast<double>(parts[k]) * 1e-6;
                ++counts[k];
            }
    }
    // read_ms: the read() of "first:"; search_ms, second_search_ms: the first search after
    // the load and the same again; huge: the fraction of loads that chose huge pages.
    const char* names[4] = {"read_ms", "search_ms", "second_search_ms", "huge"};
    for (int k = 0; k < 4; ++k)
        if (counts[k] > 0)
            state.counters[names[k]] = benchmark::Counter(sums[k] / static_cast<double>(counts[k]));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench::Big_file_bytes));
}

// A user's Open of 1 GiB then one search of a text it does not hold, in a fresh process: the
// same children, asked for the search after the load.
constexpr auto BM_Open_then_first_search = BM_Load_file_fresh_process;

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

// Every fresh-process case: milliseconds, the children's own times, three children.
void Fresh_runs(benchmark::internal::Benchmark* case_)
{
    case_->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Quick_run ? 1 : 3);
}

// The program's own Open, and its two floors: Load_file's steps with the fill on every core
// into ordinary pages only, and into huge pages only; the Open is judged against the better.
// Beside them the fill held to one thread, and the buffer populated on the cores first and
// the file read after (the read() timed apart): what filling piece by piece gains.
BENCHMARK_CAPTURE(BM_Load_file_fresh_process, quorvel, "all")->Apply(Fresh_runs);
BENCHMARK_CAPTURE(BM_Load_file_fresh_process, floor_ordinary, "ordinary")->Apply(Fresh_runs);
BENCHMARK_CAPTURE(BM_Load_file_fresh_process, floor_huge, "huge")->Apply(Fresh_runs);
BENCHMARK_CAPTURE(BM_Load_file_fresh_process, one_thread, "one")->Apply(Fresh_runs);
BENCHMARK_CAPTURE(BM_Load_file_fresh_process, populate_first, "first")->Apply(Fresh_runs);
// The Open then Find_first, and its floors: the fill on every core into one page size, then
// one memchr pass.
BENCHMARK_CAPTURE(BM_Open_then_first_search, quorvel, "search")->Apply(Fresh_runs);
BENCHMARK_CAPTURE(BM_Open_then_first_search, floor_huge, "search_floor_huge")->Apply(Fresh_runs);
BENCHMARK_CAPTURE(BM_Open_then_first_search, floor_ordinary, "search_floor_ordinary")->Apply(Fresh_runs);
BENCHMARK(BM_Load_file_warm_one_thread)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
