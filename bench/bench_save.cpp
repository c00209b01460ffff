// Saving 1 GiB with one byte changed, as a user's Save does, beside the floor: the same bytes
// written to a new file in the same folder, synced and renamed, without any of our code.
// Figures and commands: docs/performance.md.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "Bench_big_file.h"
#include "document/TDump_document.h"
#include "document/file/File_descriptor.h"

namespace {

// A folder of its own for each run, so that two runs never share files; /tmp lies on the
// same disk as the project here.
const std::string& Save_folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/quorvel-bench-save-XXXXXX";
        if (!::mkdtemp(name)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        return std::string(name);
    }();
    return folder;
}

class Save_folder_files {
public:
    Save_folder_files()
    {
        Byte_buffer bytes(bench::Big_file_bytes + 1);
        bench::Fill_random(bytes.Data(), bench::Big_file_bytes, 7);
        document_.File_buffer = Document_bytes(std::move(bytes));
        document_.File_size = static_cast<std::int32_t>(bench::Big_file_bytes);
        // The targets exist before the first save, as a file the user opened does.
        for (const std::string& path : {Replaced(), Floor(), Linked()})
            if (!document_.Save_file(path))
                std::exit(1);
        (void)::unlink(Second_link().c_str());
        if (::link(Linked().c_str(), Second_link().c_str()) != 0) {
            std::perror("link");
            std::exit(1);
        }
        ::sync();
    }
    ~Save_folder_files()
    {
        for (const std::string& path : {Replaced(), Floor(), Floor_new(), Linked(), Second_link()})
            (void)::unlink(path.c_str());
        (void)::rmdir(Save_folder().c_str());
    }
    Save_folder_files(const Save_folder_files&) = delete;
    Save_folder_files& operator=(const Save_folder_files&) = delete;

    TDump_document& Document() { return document_; }
    static std::string Replaced() { return Save_folder() + "/replaced.bin"; }
    static std::string Floor() { return Save_folder() + "/floor.bin"; }
    static std::string Floor_new() { return Save_folder() + "/floor.new"; }
    static std::string Linked() { return Save_folder() + "/linked.bin"; }
    static std::string Second_link() { return Save_folder() + "/linked-too.bin"; }

private:
    TDump_document document_;
};

Save_folder_files& The_files()
{
    static Save_folder_files files;
    return files;
}

// One changed byte, somewhere new each time, then the save.
void Save_changed(benchmark::State& state, const std::string& path)
{
    TDump_document& document = The_files().Document();
    std::int64_t position = 0;
    for (auto _ : state) {
        position = (position + 104729) % document.File_size;
        document.Replace_byte(position, static_cast<std::uint8_t>(position));
        if (!document.Save_file(path)) {
            state.SkipWithError("save failed");
            break;
        }
        // Every save syncs its own bytes; the old file's release and anything else still
        // dirty must not fall on whatever runs next.
        state.PauseTiming();
        ::sync();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench::Big_file_bytes));
}

void BM_Save_file(benchmark::State& state)
{
    Save_changed(state, Save_folder_files::Replaced());
}

void BM_Save_file_in_place(benchmark::State& state)
{
    Save_changed(state, Save_folder_files::Linked());
}

// The floor: a new file, one write of everything, fsync, rename over the old one.
void BM_write_floor(benchmark::State& state)
{
    TDump_document& document = The_files().Document();
    const std::uint8_t* bytes = document.File_buffer.Data();
    const std::size_t count = bench::Big_file_bytes;
    const std::string fresh = Save_folder_files::Floor_new();
    for (auto _ : state) {
        const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            state.SkipWithError("open failed");
            break;
        }
        const File_descriptor file(fd);
        std::size_t done = 0;
        ssize_t went = 0;
        while (done < count && (went = ::write(fd, bytes + done, count - done)) > 0)
            done += static_cast<std::size_t>(went);
        if (done != count || ::fsync(fd) != 0 || ::rename(fresh.c_str(), Save_folder_files::Floor().c_str()) != 0) {
            state.SkipWithError("write failed");
            break;
        }
        state.PauseTiming();
        ::sync();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bench::Big_file_bytes));
}

BENCHMARK(BM_Save_file)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_write_floor)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Save_file_in_place)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
