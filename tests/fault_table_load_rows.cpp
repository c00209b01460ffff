// The fault table's loads: each row prepares a real file or a real failure, opens it in a
// document that holds an edited file, and checks what the user is shown, that the document
// keeps its bytes unless a read completed, and that nothing was done to the file. The rows
// are listed, with what each shows, in docs/reliability.md.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "Child_process.h"
#include "File_state.h"
#include "Memory_group.h"
#include "Recording_box.h"
#include "Save_scene.h"
#include "Special_files.h"
#include "Temp_folder.h"
#include "document/Message_box.h"
#include "document/TDump_document.h"
#include "document/file/Load_file.h"

namespace {

// Strings through a pipe: each as its length, a colon and its bytes.
void Put(std::string& out, const std::string& field)
{
    out += std::to_string(field.size()) + ":" + field;
}

std::string Take(const std::string& in, std::size_t& at)
{
    const std::size_t colon = in.find(':', at);
    if (colon == std::string::npos)
        return {};
    const std::size_t length = std::stoul(in.substr(at, colon - at));
    at = colon + 1 + length;
    return in.substr(colon + 1, length);
}

// What a load ended with: what the user saw and what the document holds.
struct Load_outcome {
    bool returned = false;
    std::vector<Shown_box> boxes;
    std::string error;          // the text of an error that went to the error report
    std::string bytes;          // the document's File_size bytes
    bool buffer_sound = false;  // File_size + 1 bytes, the last one zero
    std::optional<std::int64_t> search_resume;
};

std::string Encoded(const Load_outcome& outcome)
{
    std::string out;
    Put(out, outcome.returned ? "1" : "0");
    Put(out, outcome.error);
    Put(out, outcome.bytes);
    Put(out, outcome.buffer_sound ? "1" : "0");
    Put(out, outcome.search_resume ? std::to_string(*outcome.search_resume) : "none");
    for (const Shown_box& box : outcome.boxes) {
        Put(out, box.text);
        Put(out, box.title);
    }
    return out;
}

Load_outcome Decoded(const std::string& in)
{
    Load_outcome outcome;
    std::size_t at = 0;
    outcome.returned = Take(in, at) == "1";
    outcome.error = Take(in, at);
    outcome.bytes = Take(in, at);
    outcome.buffer_sound = Take(in, at) == "1";
    if (const std::string resume = Take(in, at); resume != "none" && !resume.empty())
        outcome.search_resume = std::stoll(resume);
    while (at < in.size()) {
        std::string text = Take(in, at);
        outcome.boxes.push_back({text, Take(in, at)});
    }
    return outcome;
}

Load_outcome Load(TDump_document& document, const std::string& path, const std::function<void()>& between)
{
    Load_outcome outcome;
    Recording_box boxes;
    try {
        outcome.returned = between ? Load_file_into(document, path, boxes, between) : document.Load_file(path, boxes);
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    outcome.boxes = boxes.shown;
    const Document_bytes& buffer = document.File_buffer;
    outcome.buffer_sound = !buffer.Empty() && document.File_size >= 0 &&
                           buffer.Size() == static_cast<std::size_t>(document.File_size) + 1 &&
                           buffer.Data()[document.File_size] == 0;
    if (outcome.buffer_sound)
        outcome.bytes.assign(reinterpret_cast<const char*>(buffer.Data()),
                             static_cast<std::size_t>(document.File_size));
    outcome.search_resume = document.Search_resume;
    return outcome;
}

const std::string Old_document_bytes("OLD\x01 bytes\x00kept", 15);

struct Load_row {
    const char* name;
    bool needs_root = false;
    uid_t user = 0;  // 0: this process; another: a child process running as that user
    // Makes the fixture in the folder and returns the path to load.
    std::function<std::string(const Temp_folder&)> make;
    // What another program does to the file between the sizing and the reading, or none.
    std::function<void(const std::string& path)> change = {};
    bool returns = false;
    std::vector<Shown_box> boxes = {};     // "<path>" stands for the loaded path
    const char* error = "";                // the error report's text, "<path>" as above
    const char* document_holds = nullptr;  // null: the bytes it held before
};

void PrintTo(const Load_row& row, std::ostream* out)
{
    *out << row.name;
}

std::string With_path(std::string text, const std::string& path)
{
    const std::string mark = "<path>";
    if (const std::size_t at = text.find(mark); at != std::string::npos)
        text.replace(at, mark.size(), path);
    return text;
}

const std::string Grown_from = "0123456789abcdefghij";

std::vector<Load_row> Load_rows()
{
    const auto folder = [](const Temp_folder& f) {
        EXPECT_EQ(::mkdir(f.File("folder").c_str(), 0755), 0);
        return f.File("folder");
    };
    const auto fifo = [](const Temp_folder& f) {
        EXPECT_EQ(::mkfifo(f.File("fifo").c_str(), 0644), 0);
        return f.File("fifo");
    };
    const auto socket = [](const Temp_folder& f) {
        EXPECT_EQ(Make_socket_file(f.File("socket")), 0);
        return f.File("socket");
    };
    const auto link_loop = [](const Temp_folder& f) {
        EXPECT_EQ(::symlink("loop-b", f.File("loop-a").c_str()), 0);
        EXPECT_EQ(::symlink("loop-a", f.File("loop-b").c_str()), 0);
        return f.File("loop-a");
    };
    const auto sparse_2_gib = [](const Temp_folder& f) {
        EXPECT_EQ(Make_sparse_file(f.File("2gib.bin"), off_t{1} << 31), 0);
        return f.File("2gib.bin");
    };
    const auto changing = [](const Temp_folder& f) { return f.Write("changing.bin", Grown_from); };
    const auto not_readable = [](const Temp_folder& f) {
        // Others may reach the file but not read it.
        EXPECT_EQ(::chmod(f.Path().c_str(), 0755), 0);
        const std::string path = f.Write("private.bin", "root's own bytes");
        EXPECT_EQ(::chmod(path.c_str(), 0600), 0);
        return path;
    };
    const Shown_box read_error{"Erreur de lecture", "Quorvel"};
    const Shown_box not_opened{"Erreur de lecture du fichier :\"<path>\"", "Quorvel"};
    return {
        {.name = "MissingFile", .make = [](const Temp_folder& f) { return f.File("missing.bin"); }},
        {.name = "Folder", .make = folder},
        {.name = "FifoWithoutWriter", .make = fifo, .boxes = {read_error}},
        {.name = "DevZero", .make = [](const Temp_folder&) { return std::string("/dev/zero"); }, .boxes = {read_error}},
        {.name = "Socket", .make = socket, .boxes = {{"Erreur de lecture du fichier :\"<path>\"", "Quorvel"}}},
        {.name = "SymbolicLinkLoop", .make = link_loop, .boxes = {not_opened}},
        {.name = "NameTooLong",
         .make = [](const Temp_folder& f) { return f.File(std::string(300, 'n')); },
         .boxes = {not_opened}},
        {.name = "PathThroughAFile", .make = [](const Temp_folder& f) { return f.Write("plain", "abc") + "/inner"; }},
        {.name = "EmptyFile",
         .make = [](const Temp_folder& f) { return f.Write("empty.bin", ""); },
         .returns = true,
         .document_holds = ""},
        {.name = "TwoGibibytesRefused",
         .make = sparse_2_gib,
         .boxes = {{"Fichier trop volumineux :\"<path>\"", "Quorvel"}}},
        {.name = "ShrinksWhileRead",
         .make = changing,
         .change = [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 7), 0); },
         .error = "Erreur de lecture du flux"},
        {.name = "GrowsWhileRead",
         .make = changing,
         .change = [](const std::string& p) { std::ofstream(p, std::ios::app | std::ios::binary) << "MORE"; },
         .returns = true,
         .document_holds = "0123456789abcdefghij"},
        // What was sized is what is read: the name may go or lead elsewhere meanwhile.
        {.name = "RemovedWhileRead",
         .make = changing,
         .change = [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); },
         .returns = true,
         .document_holds = "0123456789abcdefghij"},
        {.name = "SwappedForALinkToDevZeroWhileRead",
         .make = changing,
         .change =
             [](const std::string& p) {
                 ASSERT_EQ(::symlink("/dev/zero", (p + ".new").c_str()), 0);
                 ASSERT_EQ(::rename((p + ".new").c_str(), p.c_str()), 0);
             },
         .returns = true,
         .document_holds = "0123456789abcdefghij"},
        {.name = "InAFolderThatCannotBeSearched",
         .needs_root = true,
         .user = Other_user,
         .make =
             [](const Temp_folder& f) {
                 EXPECT_EQ(::chmod(f.Path().c_str(), 0755), 0);
                 EXPECT_EQ(::mkdir(f.File("closed").c_str(), 0700), 0);
                 return f.Write("closed/file.bin", "behind a closed folder");
             },
         .boxes = {not_opened}},
        {.name = "NoPermissionToRead",
         .needs_root = true,
         .user = Other_user,
         .make = not_readable,
         .boxes = {{"Erreur de lecture du fichier :\"<path>\"", "Quorvel"}}},
    };
}

class Load_fault : public testing::TestWithParam<Load_row> {};

TEST_P(Load_fault, ShowsWhatHappenedAndLosesNothing)
{
    const Load_row& row = GetParam();
    if (row.needs_root && ::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    if (row.user != 0 && !Others_can_reach_temp_folders())
        GTEST_SKIP() << "another user cannot reach the temporary folder on this machine";
    Temp_folder folder;
    // A document that holds a file, every field away from its start-up value.
    TDump_document document;
    {
        Recording_box boxes;
        ASSERT_TRUE(document.Load_file(folder.Write("old.bin", Old_document_bytes), boxes));
    }
    document.File_loaded = true;
    document.File_modified = true;
    document.Search_resume = 3;
    const std::string path = row.make(folder);
    File_state file_before = State_of(path);
    std::set<std::string> names_before = Names_under(folder.Path());

    std::function<void()> between;
    if (row.change)
        between = [&] {
            row.change(path);
            // What the other program left is what must stay.
            file_before = State_of(path);
            names_before = Names_under(folder.Path());
        };
    const Load_outcome outcome = row.user == 0 ? Load(document, path, between) : Decoded(Output_of_child([&] {
        if (!Become(row.user))
            return std::string("cannot become the user");
        return Encoded(Load(document, path, between));
    }));

    // What the user sees.
    EXPECT_EQ(outcome.returned, row.returns);
    std::vector<Shown_box> expected_boxes;
    for (const Shown_box& box : row.boxes)
        expected_boxes.push_back({With_path(box.text, path), box.title});
    EXPECT_EQ(outcome.boxes, expected_boxes);
    EXPECT_EQ(outcome.error, With_path(row.error, path));
    // What the document holds: the old bytes unless a read completed.
    EXPECT_TRUE(outcome.buffer_sound);
    EXPECT_EQ(outcome.bytes, row.document_holds ? std::string(row.document_holds) : Old_document_bytes);
    EXPECT_EQ(outcome.search_resume, std::optional<std::int64_t>(3)) << "only the window clears it";
    // Nothing was done to the file.
    EXPECT_EQ(State_of(path), file_before);
    EXPECT_EQ(Names_under(folder.Path()), names_before);
}

INSTANTIATE_TEST_SUITE_P(Fault_table, Load_fault, testing::ValuesIn(Load_rows()),
                         [](const testing::TestParamInfo<Load_row>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Loads past the memory this process may take. The document holds an edited file; then a
// child process under a real limit opens a file bigger than what the limit leaves. Past a
// control group's limit the kernel gives the memory and ends the process that fills it.

enum class Memory_limit { Group_v1, Group_v2, Address_space };

struct Memory_row {
    const char* name;
    Memory_limit limit;
};

void PrintTo(const Memory_row& row, std::ostream* out)
{
    *out << row.name;
}

// The file opened; each limit leaves less than it needs.
constexpr std::uint64_t Big_file = std::uint64_t{256} << 20;

std::uint64_t Address_space_in_use()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;
    return 0;
}

class Load_memory_fault : public testing::TestWithParam<Memory_row> {};

TEST_P(Load_memory_fault, ShowsTheMemoryBoxAndKeepsTheEditedDocument)
{
    const Memory_row& row = GetParam();
    std::optional<Memory_group> group;
    if (row.limit != Memory_limit::Address_space) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root";
        // Half the file: the buffer could never be filled.
        group.emplace(row.limit == Memory_limit::Group_v2 ? Cgroup_version::V2 : Cgroup_version::V1, Big_file / 2);
        if (!group->Cannot_run().empty())
            GTEST_SKIP() << group->Cannot_run();
    }
    Temp_folder folder;
    TDump_document document;
    {
        Recording_box boxes;
        ASSERT_TRUE(document.Load_file(folder.Write("old.bin", Old_document_bytes), boxes));
    }
    document.File_loaded = true;
    document.Replace_byte(0, 'N');
    document.Search_resume = 3;
    std::string edited = Old_document_bytes;
    edited[0] = 'N';
    const std::string path = folder.File("big.bin");
    ASSERT_EQ(Make_sparse_file(path, static_cast<off_t>(Big_file)), 0);

    const Load_outcome outcome = Decoded(Output_of_child([&] {
        Load_outcome cannot;
        if (group && !group->Join()) {
            cannot.error = "cannot join the control group";
            return Encoded(cannot);
        }
        if (!group) {
            // Room for the buffer itself, not for the threads that fill it nor anything after.
            const rlim_t limit = Address_space_in_use() + Big_file + (rlim_t{8} << 20);
            const rlimit address_space{limit, limit};
            if (::setrlimit(RLIMIT_AS, &address_space) != 0) {
                cannot.error = "cannot limit the address space";
                return Encoded(cannot);
            }
        }
        try {
            return Encoded(Load(document, path, {}));
        } catch (const std::bad_alloc&) {
            // What a load that took the last of the memory leaves for anything after it.
            cannot.error = "no memory left after the load";
            return Encoded(cannot);
        }
    }));

    EXPECT_EQ(outcome.boxes, (std::vector<Shown_box>{{"Mémoire insuffisante", "0"}}));
    EXPECT_FALSE(outcome.returned);
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(outcome.buffer_sound);
    EXPECT_EQ(outcome.bytes, edited);
    EXPECT_EQ(outcome.search_resume, std::optional<std::int64_t>(3));
    if (group) {
        EXPECT_EQ(group->Kills(), 0u) << "the kernel ended a process of the group for memory";
    }
}

INSTANTIATE_TEST_SUITE_P(Fault_table, Load_memory_fault,
                         testing::Values(Memory_row{"ControlGroupV1SmallerThanTheFile", Memory_limit::Group_v1},
                                         Memory_row{"ControlGroupV2SmallerThanTheFile", Memory_limit::Group_v2},
                                         Memory_row{"AddressSpaceLeftHoldsOnlyTheBuffer", Memory_limit::Address_space}),
                         [](const testing::TestParamInfo<Memory_row>& info) { return std::string(info.param.name); });

}  // namespace
