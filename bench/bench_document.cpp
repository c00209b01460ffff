// Benchmarks of the byte document: loading a 1 GiB file and searching 1 GiB of bytes,
// each beside the baseline it is measured against. Figures and commands: docs/performance.md.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Bench_big_file.h"
#include "document/Message_box.h"
#include "document/TDump_document.h"
#include "document/file/File_descriptor.h"
#include "document/scan/Adversarial_texts.h"

extern char** environ;

namespace {

constexpr std::size_t File_bytes = std::size_t{1} << 30;

// The only place the letters occur in the file: its last bytes. Searches for the last 1, 4
// or 16 of them each find one match, ending on the file's last byte.
constexpr std::string_view Needle_letters = "QuorvelNeedleXyz";

// Kept in /tmp while the benchmarks run, removed when they end; QUORVEL_BENCH_KEEP_FILE=1
// keeps it for the next run.
constexpr const char* Bench_file_path = "/tmp/quorvel-bench-1gib.bin";

class Quiet_box : public Message_box {
public:
    void Show(const std::string& text, const std::string& title) override
    {
        std::fprintf(stderr, "box: %s | %s\n", text.c_str(), title.c_str());
    }
};

std::uint64_t Split_mix(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

bool File_is_ready(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || static_cast<std::size_t>(status.st_size) != File_bytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(File_bytes - Needle_letters.size()));
    std::string tail(Needle_letters.size(), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    return in && tail == Needle_letters;
}

// 1 GiB of pseudo-random bytes in 0x80 ... 0xFF ending with the needle's letters, written
// once and synced, so that it sits clean in the page cache.
class Bench_file {
public:
    Bench_file()
    {
        if (File_is_ready(Bench_file_path))
            return;
        const File_descriptor file(::open(Bench_file_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!file.Valid()) {
            std::perror(Bench_file_path);
            std::exit(1);
        }
        std::vector<std::uint64_t> block((std::size_t{1} << 20) / sizeof(std::uint64_t));
        std::uint64_t state = 2024;
        for (std::size_t done = 0; done < File_bytes;) {
            for (std::uint64_t& word : block)
                word = Split_mix(state) | 0x8080808080808080u;
            auto* bytes = reinterpret_cast<char*>(block.data());
            const std::size_t count = std::min(block.size() * sizeof(std::uint64_t), File_bytes - done);
            if (done + count == File_bytes)
                std::memcpy(bytes + count - Needle_letters.size(), Needle_letters.data(), Needle_letters.size());
            if (::write(file.Get(), bytes, count) != static_cast<ssize_t>(count)) {
                std::perror(Bench_file_path);
                std::exit(1);
            }
            done += count;
        }
        (void)::fdatasync(file.Get());
    }
    ~Bench_file()
    {
        const char* keep = std::getenv("QUORVEL_BENCH_KEEP_FILE");
        if (!keep || std::string_view(keep) != "1")
            (void)::unlink(Bench_file_path);
    }
    Bench_file(const Bench_file&) = delete;
    Bench_file& operator=(const Bench_file&) = delete;
    const char* Path() const { return Bench_file_path; }
};

const Bench_file& The_file()
{
    static const Bench_file file;
    return file;
}

long Peak_resident_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// In the child that BM_Load_file_peak_memory starts: load the file once (or nothing, for the
// baseline), print the peak resident memory before and after, and leave before any
// benchmark runs.
const bool Load_once_child = [] {
    const char* path = std::getenv("QUORVEL_BENCH_LOAD_ONCE");
    if (!path)
        return false;
    const long before = Peak_resident_kib();
    bool loaded = true;
    {
        TDump_document document;
        Quiet_box boxes;
        if (*path)
            loaded = document.Load_file(path, boxes);
        std::printf("%ld %ld %d\n", before, Peak_resident_kib(), loaded ? 1 : 0);
    }
    std::fflush(stdout);
    std::_Exit(loaded ? 0 : 1);
}();

// ---- Loading

// Memory the process never touched costs far more the first time on a virtual machine (the
// host backs it then); one load before the first measurement keeps that out of the figures.
void Warm_up_once()
{
    static const bool warmed = [] {
        TDump_document document;
        Quiet_box boxes;
        return document.Load_file(The_file().Path(), boxes);
    }();
    benchmark::DoNotOptimize(warmed);
}

void BM_Load_file(benchmark::State& state)
{
    const Bench_file& file = The_file();
    Warm_up_once();
    Quiet_box boxes;
    for (auto _ : state) {
        TDump_document document;
        if (!document.Load_file(file.Path(), boxes)) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(document.File_buffer.Data());
        // The release belongs to whatever comes next (another load, the end).
        state.PauseTiming();
        document = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File_bytes));
}

// The two floors of the warm load, beside it: Load_file's steps with the fill on every core
// into ordinary pages only, and into huge pages only.
void Run_warm_floor(benchmark::State& state, Pages pages)
{
    const Bench_file& file = The_file();
    Warm_up_once();
    for (auto _ : state)
        if (!bench::Load_by_steps(file.Path(), pages, 0)) {
            state.SkipWithError("load failed");
            break;
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File_bytes));
}

void BM_Load_file_warm_floor_ordinary(benchmark::State& state)
{
    Run_warm_floor(state, Pages::Ordinary);
}

void BM_Load_file_warm_floor_huge(benchmark::State& state)
{
    Run_warm_floor(state, Pages::Huge);
}

// The plain way: a fresh malloc'ed buffer of the file's size, one read.
void BM_read_baseline(benchmark::State& state)
{
    const Bench_file& file = The_file();
    Warm_up_once();
    for (auto _ : state) {
        const File_descriptor fd(::open(file.Path(), O_RDONLY | O_CLOEXEC));
        std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::malloc(File_bytes + 1)), &std::free);
        std::size_t done = 0;
        ssize_t got = 0;
        while (done < File_bytes && (got = ::read(fd.Get(), buffer.get() + done, File_bytes - done)) > 0)
            done += static_cast<std::size_t>(got);
        if (done != File_bytes) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buffer.get());
        state.PauseTiming();
        buffer.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File_bytes));
}

// What copying the file out of the page cache costs at best: through one reused 1 MiB buffer
// that stays in the cache.
void BM_copy_limit(benchmark::State& state)
{
    const Bench_file& file = The_file();
    std::vector<char> buffer(std::size_t{1} << 20);
    for (auto _ : state) {
        const File_descriptor fd(::open(file.Path(), O_RDONLY | O_CLOEXEC));
        std::size_t done = 0;
        ssize_t got = 0;
        while ((got = ::read(fd.Get(), buffer.data(), buffer.size())) > 0)
            done += static_cast<std::size_t>(got);
        if (done != File_bytes) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File_bytes));
}

// Runs the child above twice, with and without a load, and reports the peak resident memory
// of a process that loads the file once, against the file's size.
void BM_Load_file_peak_memory(benchmark::State& state)
{
    const Bench_file& file = The_file();
    const auto run_child = [&](const std::string& load) -> std::optional<std::pair<long, long>> {
        const std::optional<std::string> out = bench::Output_of_child("QUORVEL_BENCH_LOAD_ONCE", load);
        long before = 0, after = 0;
        int loaded = 0;
        if (!out || std::sscanf(out->c_str(), "%ld %ld %d", &before, &after, &loaded) != 3)
            return std::nullopt;
        return std::make_pair(before, after);
    };
    for (auto _ : state) {
        const auto baseline = run_child("");
        const auto loading = run_child(file.Path());
        if (!baseline || !loading) {
            state.SkipWithError("child failed");
            break;
        }
        const double mib = 1024.0;
        state.counters["baseline_peak_MiB"] = static_cast<double>(baseline->second) / mib;
        state.counters["load_peak_MiB"] = static_cast<double>(loading->second) / mib;
        state.counters["file_MiB"] = static_cast<double>(File_bytes >> 20);
        state.counters["peak_over_file_MiB"] = static_cast<double>(loading->second) / mib -
                                               static_cast<double>(File_bytes >> 20);
        state.counters["load_growth_MiB"] = static_cast<double>(loading->second - loading->first) / mib;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File_bytes));
}

BENCHMARK(BM_Load_file)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Load_file_warm_floor_ordinary)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Load_file_warm_floor_huge)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_read_baseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_copy_limit)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Load_file_peak_memory)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- Searching. One big document at a time: taking one releases the other.

class Big_document {
public:
    // The bench file loaded through Load_file.
    static TDump_document& From_file()
    {
        Big_document& big = Instance();
        if (!big.from_file_) {
            big.Release();
            Quiet_box boxes;
            if (!big.document_.Load_file(The_file().Path(), boxes))
                std::exit(1);
            big.from_file_ = true;
        }
        return big.document_;
    }
    // 1 GiB of `unit` repeated, built in memory.
    static TDump_document& Repeating(const std::string& unit)
    {
        Big_document& big = Instance();
        if (big.unit_ != unit) {
            big.Release();
            Byte_buffer bytes(File_bytes + 1);
            for (std::size_t k = 0; k < File_bytes; k += unit.size())
                std::memcpy(bytes.Data() + k, unit.data(), std::min(unit.size(), File_bytes - k));
            bytes.Filled();  // as a loaded document's
            big.document_.File_buffer = Document_bytes(std::move(bytes));
            big.document_.File_size = static_cast<std::int32_t>(File_bytes);
            big.unit_ = unit;
        }
        return big.document_;
    }

private:
    static Big_document& Instance()
    {
        static Big_document big;
        return big;
    }
    void Release()
    {
        document_ = {};
        from_file_ = false;
        unit_.reset();
    }
    TDump_document document_;
    bool from_file_ = false;
    std::optional<std::string> unit_;  // what a repeating document repeats
};

// This thread's CPU time, in seconds: on a machine shared with other work, what a pass costs
// whatever the waits between its slices.
double Thread_seconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One pass over the buffer before a search benchmark's timing starts, so that whatever the
// first touch of its pages costs falls on no benchmark run.
void Touch(const std::uint8_t* bytes)
{
    benchmark::DoNotOptimize(std::memchr(bytes, 0x01, File_bytes));
}

// Runs `search` in every iteration and, untimed for the benchmark, memchr over the same
// buffer right after it, for a byte the bytes do not hold: the counter x_memchr is the
// search's speed as a fraction of memchr's on the same memory at the same moment (whatever
// pages lie under it count for both), by this thread's CPU time. `search` says whether its
// answer was right.
template <typename Search>
void Search_beside_memchr(benchmark::State& state, const std::uint8_t* bytes, Search search)
{
    Touch(bytes);
    double searching = 0;
    double scanning = 0;
    for (auto _ : state) {
        const double start = Thread_seconds();
        if (!search()) {
            state.SkipWithError("wrong answer");
            return;
        }
        searching += Thread_seconds() - start;
        state.PauseTiming();
        const double scan_start = Thread_seconds();
        benchmark::DoNotOptimize(std::memchr(bytes, 0x01, File_bytes));
        scanning += Thread_seconds() - scan_start;
        state.ResumeTiming();
    }
    state.counters["x_memchr"] = scanning / searching;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File_bytes));
}

std::string Needle_of_length(std::int64_t length)
{
    return std::string(Needle_letters.substr(Needle_letters.size() - static_cast<std::size_t>(length)));
}

void BM_Find_first(benchmark::State& state)
{
    TDump_document& document = Big_document::From_file();
    const std::string needle = Needle_of_length(state.range(0));
    const auto expected = static_cast<std::int64_t>(File_bytes - needle.size());
    Search_beside_memchr(state, document.Bytes(), [&] { return document.Find_first(needle) == expected; });
}

// The C library's fastest pass over the same bytes: memchr for a byte they do not hold.
void BM_memchr_baseline(benchmark::State& state)
{
    const TDump_document& document = Big_document::From_file();
    Touch(document.Bytes());
    for (auto _ : state) {
        const void* found = std::memchr(document.File_buffer.Data(), 0x01, File_bytes);
        benchmark::DoNotOptimize(found);
        if (found) {
            state.SkipWithError("byte found");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File_bytes));
}

// The search as first written: at each position up to the first zero byte, compare the text
// byte by byte.
void BM_Naive_scan(benchmark::State& state)
{
    const TDump_document& document = Big_document::From_file();
    const std::string needle = Needle_of_length(state.range(0));
    const std::uint8_t* bytes = document.File_buffer.Data();
    Touch(document.Bytes());
    const auto match_at = [&](std::size_t p) {
        for (std::size_t k = 0; k < needle.size(); ++k)
            if (bytes[p + k] != static_cast<std::uint8_t>(needle[k]))
                return false;
        return true;
    };
    for (auto _ : state) {
        std::optional<std::size_t> found;
        for (std::size_t p = 0; bytes[p] != 0; ++p)
            if (match_at(p)) {
                found = p;
                break;
            }
        if (found != File_bytes - needle.size()) {
            state.SkipWithError("wrong match");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File_bytes));
}

BENCHMARK(BM_Find_first)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memchr_baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Naive_scan)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// The scan's worst cases (src/document/scan/Adversarial_texts.h, which says what each one
// attacks), by their index in that table: each text is absent from 1 GiB of its unit.
void BM_Find_first_adversarial(benchmark::State& state)
{
    const scan::Adversarial_text c = scan::Adversarial_texts()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.name);
    TDump_document& document = Big_document::Repeating(c.unit);
    Search_beside_memchr(state, document.Bytes(), [&] { return !document.Find_first(c.text); });
}

BENCHMARK(BM_Find_first_adversarial)
    ->DenseRange(0, static_cast<int>(scan::Adversarial_texts().size()) - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
