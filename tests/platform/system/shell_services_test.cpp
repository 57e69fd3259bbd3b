// Registry file, single-instance lock and notify socket, shell open and the
// command line, each driven through the calls the application makes.
#include <gtest/gtest.h>
#include <SDL.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/registry.h"
#include "platform/files/safe_write.h"
#include "platform/system/diagnostic.h"
#include "platform/system/shell.h"
#include "platform/system/single_instance.h"
#include "platform/system/system.h"
#include "platform/window/window.h"
#include "support/xml_shapes.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty configuration folder, found through XDG_CONFIG_HOME. The key
// SOFTWARE\Tav\Prod is kept there in Tav/Prod/registry.xml, so tests can compare what the registry
// calls report with what is on disk.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        home = ::testing::TempDir() + "qv_registry_" + std::to_string(::getpid());
        // The name depends only on the pid, so tests run in one process share the folder and each
        // must start by emptying it.
        fs::remove_all(home);
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        file = home + "/Tav/Prod/registry.xml";
    }
    void TearDown() override {
        // A test may end with a hook still set that makes every rename fail; left in place it
        // would break the registry writes of later tests.
        platform::set_safe_write_hook(nullptr);
        fs::remove_all(home);
    }
    // Opens the key, creating it if missing, and hands ownership to the caller. Changes reach the
    // file when the key is closed, so a test must call RegCloseKey before it looks at the disk. A
    // failure is reported but does not stop the test.
    HKEY create(const wchar_t* sub, DWORD* disposition = nullptr) {
        HKEY k = nullptr;
        DWORD d = 0;
        EXPECT_EQ(platform::RegCreateKeyExW(HKEY_CURRENT_USER, sub, 0, L"", REG_OPTION_NON_VOLATILE,
                                            KEY_ALL_ACCESS, nullptr, &k, &d),
                  ERROR_SUCCESS);
        if (disposition)
            *disposition = d;
        return k;
    }
    // Reads in binary so that comparisons are byte for byte. A missing file reads as an empty
    // string, the same as an empty file.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string home, file;
};

TEST_F(Registry, ValuesKeepTypeAndBytesAcrossTheFile) {
    DWORD disposition = 0;
    HKEY k = create(L"SOFTWARE\\Tav\\Prod", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // A REG_DWORD is passed as its four raw bytes; with all bits set, a conversion through a
    // signed or narrower number would show.
    const uint8_t minus_one[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(platform::RegSetValueExW(k, L"PreferredX", 0, REG_DWORD, minus_one, 4), ERROR_SUCCESS);
    // Length 3 counts the closing zero of "ab", length 2 below leaves it out. Both must come back
    // as given: the store neither adds nor strips a terminator.
    EXPECT_EQ(platform::RegSetValueExW(k, L"WithZero", 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>("ab"), 3),
              ERROR_SUCCESS);
    EXPECT_EQ(platform::RegSetValueExW(k, L"NoZero", 0, REG_SZ, reinterpret_cast<const BYTE*>("ab"), 2),
              ERROR_SUCCESS);
    EXPECT_EQ(platform::RegCloseKey(k), ERROR_SUCCESS);
    ASSERT_TRUE(fs::exists(file));

    HKEY r = nullptr;
    ASSERT_EQ(platform::RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tav\\Prod", 0, KEY_READ, &r),
              ERROR_SUCCESS);
    // On the way in the length is the size of the buffer, on the way out the size of the value. It
    // is therefore set again before each query that depends on it.
    DWORD type = 0, length = 4;
    uint8_t bytes[8] = {};
    // The value was stored as PreferredX: names are matched without regard to case.
    EXPECT_EQ(platform::RegQueryValueExW(r, L"preferredx", nullptr, &type, bytes, &length), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(bytes[0], 0xFF);
    length = 8;
    EXPECT_EQ(platform::RegQueryValueExW(r, L"WithZero", nullptr, &type, bytes, &length), ERROR_SUCCESS);
    EXPECT_EQ(length, 3u);
    length = 8;
    EXPECT_EQ(platform::RegQueryValueExW(r, L"NoZero", nullptr, &type, bytes, &length), ERROR_SUCCESS);
    EXPECT_EQ(length, 2u);
    // One byte is too small for the three stored, so the call fails but still reports the 3 bytes
    // needed, which lets a caller retry with a larger buffer.
    length = 1;
    EXPECT_EQ(platform::RegQueryValueExW(r, L"WithZero", nullptr, &type, bytes, &length), ERROR_MORE_DATA);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(platform::RegQueryValueExW(r, L"Missing", nullptr, &type, bytes, &length),
              ERROR_FILE_NOT_FOUND);
    platform::RegCloseKey(r);

    // Sub keys live in the same file; other trees do not exist.
    DWORD d2 = 0;
    platform::RegCloseKey(create(L"SOFTWARE\\Tav\\Prod\\Test3D", &d2));
    EXPECT_EQ(d2, REG_CREATED_NEW_KEY);
    // The first create was closed at once without setting a value; the key must exist all the
    // same.
    platform::RegCloseKey(create(L"SOFTWARE\\Tav\\Prod\\Test3D", &d2));
    EXPECT_EQ(d2, REG_OPENED_EXISTING_KEY);
    HKEY other = nullptr;
    EXPECT_EQ(platform::RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft", 0, L"", 0,
                                        KEY_ALL_ACCESS, nullptr, &other, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(platform::RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tav\\Other", 0, KEY_READ, &other),
              ERROR_FILE_NOT_FOUND);
}

// Kept in memory (a playback): a key opened again reads what was set, and
// the file stays byte for byte, also for a tree first opened afterwards.
TEST_F(Registry, ChangesKeptInMemoryAreReadBackAndNeverWritten) {
    const uint8_t one[4] = {1, 0, 0, 0}, two[4] = {2, 0, 0, 0};
    HKEY k = create(L"SOFTWARE\\Tav\\Prod");
    EXPECT_EQ(platform::RegSetValueExW(k, L"A", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
    EXPECT_EQ(platform::RegCloseKey(k), ERROR_SUCCESS);
    // Taken after the close, which wrote the file, so it is the state that the changes in memory
    // must leave alone.
    const std::string before = read(file);

    platform::keep_registry_in_memory(true);
    // The first change goes to a tree that already has a file, the second to one that has none;
    // neither may touch the disk.
    k = create(L"SOFTWARE\\Tav\\Prod\\Sub");
    EXPECT_EQ(platform::RegSetValueExW(k, L"A", 0, REG_DWORD, two, 4), ERROR_SUCCESS);
    EXPECT_EQ(platform::RegCloseKey(k), ERROR_SUCCESS);
    k = create(L"SOFTWARE\\Tav\\Other");
    EXPECT_EQ(platform::RegSetValueExW(k, L"A", 0, REG_DWORD, two, 4), ERROR_SUCCESS);
    EXPECT_EQ(platform::RegCloseKey(k), ERROR_SUCCESS);
    // The key was closed above and has no file, so the 2 read here can only come from memory.
    HKEY r = nullptr;
    ASSERT_EQ(platform::RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tav\\Other", 0, KEY_READ, &r),
              ERROR_SUCCESS);
    DWORD type = 0, length = 4;
    uint8_t bytes[4] = {};
    EXPECT_EQ(platform::RegQueryValueExW(r, L"A", nullptr, &type, bytes, &length), ERROR_SUCCESS);
    EXPECT_EQ(bytes[0], 2);
    platform::RegCloseKey(r);
    // The switch is not tied to a key or a test; left on, later tests would find no file after a
    // close.
    platform::keep_registry_in_memory(false);

    EXPECT_EQ(read(file), before);
    EXPECT_FALSE(fs::exists(home + "/Tav/Other/registry.xml"));
}

TEST_F(Registry, DamagedFileIsSetAsideAndWritesCanFail) {
    // The damaged files are written directly, without the registry calls that would make the
    // folder.
    fs::create_directories(home + "/Tav/Prod");
    struct Bad {
        const char* name;
        std::string text;
        // The middle of the diagnostic: the path of the file comes before it, the path of the kept
        // copy after it.
        const char* told;
    } bad[] = {
        {"not well-formed", "<registry><key path=\"\">", "is damaged; set aside as "},
        {"bad type", "<registry><key path=\"\"><value name=\"A\" type=\"9\" bytes=\"00\"/></key></registry>",
         "is damaged; set aside as "},
        {"bad bytes", "<registry><key path=\"\"><value name=\"A\" type=\"4\" bytes=\"0g\"/></key></registry>",
         "is damaged; set aside as "},
        // Well-formed, and under the size limit, but past the bounds every
        // outside XML file keeps.
        {"nested too deeply", qv_test::nested_xml("registry", 75000),
         "is damaged: Elements nested too deeply (more than 128 levels); set aside as "},
        {"too many elements", qv_test::wide_xml("registry", 60000),
         "is damaged: Too many elements (more than 50000); set aside as "},
    };
    std::vector<std::string> told;
    platform::set_diagnostic_sink(
        [&told](platform::DiagnosticLevel, const std::string& line) { told.push_back(line); });
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        // With an earlier copy still there, the next damaged file would be kept under another
        // name, .bad.1.
        fs::remove(file + ".bad");
        // The stream is a temporary, closed at the end of the statement, so the whole text is on
        // disk before the key is opened.
        std::ofstream(file) << b.text;
        told.clear();
        HKEY k = nullptr;
        // To the caller a damaged file looks like a missing one. The damage is told only through
        // the diagnostic, and the text survives unchanged in the .bad copy.
        EXPECT_EQ(platform::RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tav\\Prod", 0, KEY_READ, &k),
                  ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(read(file + ".bad"), b.text);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(told.empty() ? "" : told.back(),
                  "Registry file " + file + " " + b.told + file + ".bad");
    }
    // The sink refers to the local vector and must not outlive it.
    platform::set_diagnostic_sink({});

    // A good tree followed by zeros past the limit (sparse: nothing of it is
    // written) is damage too, set aside whole and unread.
    fs::remove(file + ".bad");
    std::ofstream(file) << "<registry><key path=\"\"><value name=\"A\" type=\"4\" "
                           "bytes=\"01000000\"/></key></registry>";
    // One byte past the limit, the smallest size that is refused. The tree at the front is valid,
    // so only the size can be the cause.
    fs::resize_file(file, platform::kRegistryFileSizeLimit + 1);
    HKEY huge = nullptr;
    EXPECT_EQ(
        platform::RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tav\\Prod", 0, KEY_READ, &huge),
        ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(fs::exists(file + ".bad"));
    // The full size shows that the file was moved as it was, not cut to the limit.
    EXPECT_EQ(fs::file_size(file + ".bad"), platform::kRegistryFileSizeLimit + 1);
    EXPECT_FALSE(fs::exists(file));

    // The file is written by the safe writer, step by step; a rename that
    // fails keeps the last good file and leaves no temporary one.
    HKEY k = create(L"SOFTWARE\\Tav\\Prod");
    const uint8_t v[4] = {1, 0, 0, 0};
    EXPECT_EQ(platform::RegSetValueExW(k, L"A", 0, REG_DWORD, v, 4), ERROR_SUCCESS);
    std::vector<platform::SafeWriteStep> steps;
    // Called before each step with the path of the final file, not of the temporary one. Returning
    // false lets the step go ahead, returning true makes it fail.
    platform::set_safe_write_hook([&](platform::SafeWriteStep step, const std::string& path) {
        EXPECT_EQ(path, file);
        steps.push_back(step);
        return false;
    });
    EXPECT_EQ(platform::RegCloseKey(k), ERROR_SUCCESS);
    // The order is what protects the data: the temporary file is synced before the rename, so the
    // new name never points at unwritten content, and the folder is synced last so that the rename
    // itself lasts.
    EXPECT_EQ(steps, (std::vector<platform::SafeWriteStep>{
                         platform::SafeWriteStep::write_temporary,
                         platform::SafeWriteStep::sync_temporary, platform::SafeWriteStep::rename,
                         platform::SafeWriteStep::sync_folder}));
    const std::string good = read(file);
    platform::set_safe_write_hook([](platform::SafeWriteStep step, const std::string&) {
        return step == platform::SafeWriteStep::rename;
    });
    k = create(L"SOFTWARE\\Tav\\Prod");
    EXPECT_EQ(platform::RegSetValueExW(k, L"B", 0, REG_DWORD, v, 4), ERROR_SUCCESS);
    // Setting the value succeeded; the failure shows only here, because the close does the
    // writing. Callers that must know whether a change was saved have to check this result.
    EXPECT_EQ(platform::RegCloseKey(k), ERROR_WRITE_FAULT);
    EXPECT_EQ(read(file), good);
    EXPECT_FALSE(fs::exists(file + ".tmp"));
}

// A full disk (a file size limit makes the temporary file's write fail part
// way) leaves the old file and no temporary; the program hears of it once. A
// file that cannot be read is left as it is and never written over; a second
// damaged file is kept beside the first kept one.
TEST_F(Registry, FailedWritesLeaveNoTemporaryAndUnreadableFilesStay) {
    // A product of its own: a failed write is told once a process.
    const std::string file = home + "/Tav/Full/registry.xml";
    std::vector<std::string> told;
    // Each entry is the event number, the file and the kept copy. In this test 0 is a damaged
    // file, 1 one that could not be read and 2 a failed write. The copy is empty unless the file
    // was set aside, hence the trailing space in some expected strings.
    platform::set_registry_file_sink([&told](platform::RegistryFileEvent event,
                                             const std::string& path, const std::string& kept) {
        told.push_back(std::to_string(static_cast<int>(event)) + " " + path + " " + kept);
    });
    const uint8_t v[4] = {1, 0, 0, 0};
    HKEY k = create(L"SOFTWARE\\Tav\\Full");
    EXPECT_EQ(platform::RegSetValueExW(k, L"A", 0, REG_DWORD, v, 4), ERROR_SUCCESS);
    ASSERT_EQ(platform::RegCloseKey(k), ERROR_SUCCESS);
    std::ifstream in(file);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The limit below is 20 bytes, so a file of more than 40 is sure to be cut off part way.
    ASSERT_GT(good.size(), 40u);

    // Passing the size limit raises SIGXFSZ, which by default ends the process. Ignored, it leaves
    // write to fail with an error, as on a full disk.
    void (*old_handler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old_limit {};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit full = old_limit;
    // Only the soft limit is lowered; a process may raise that again up to the hard limit, which
    // the restore below relies on.
    full.rlim_cur = 20;
    ::setrlimit(RLIMIT_FSIZE, &full);
    k = create(L"SOFTWARE\\Tav\\Full");
    platform::RegSetValueExW(k, L"B", 0, REG_DWORD, v, 4);
    // Kept for later instead of checked here: the limit holds for every file the process writes,
    // so test output sent to a file could be cut too.
    const long closed = platform::RegCloseKey(k);
    // A second failed write in the same process; the single entry expected below shows that it is
    // not told again.
    k = create(L"SOFTWARE\\Tav\\Full");
    platform::RegSetValueExW(k, L"C", 0, REG_DWORD, v, 4);
    platform::RegCloseKey(k);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(closed, ERROR_WRITE_FAULT);
    EXPECT_FALSE(fs::exists(file + ".tmp"));
    std::ifstream again(file);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()),
              good);
    EXPECT_EQ(told, std::vector<std::string>{"2 " + file + " "});

    // No permission to read it (as root nothing is refused: the platform's
    // open refuses the folder's files instead).
    told.clear();
    // Stands in for missing permissions, which root would not be refused.
    platform::set_failing_open_folders({home + "/Tav/Full"});
    k = create(L"SOFTWARE\\Tav\\Full");
    platform::RegSetValueExW(k, L"D", 0, REG_DWORD, v, 4);
    // The content could not be read, so writing now would replace it with only the new value. The
    // close must fail instead, and the file is not set aside as damaged either.
    EXPECT_NE(platform::RegCloseKey(k), ERROR_SUCCESS);
    platform::set_failing_open_folders({});
    std::ifstream kept(file);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()),
              good);
    EXPECT_FALSE(fs::exists(file + ".bad"));
    EXPECT_EQ(told, std::vector<std::string>{"1 " + file + " "});

    // Damaged twice: the first kept copy stays.
    told.clear();
    // The texts differ so that the two kept copies can be told apart.
    for (const char* text : {"<registry>", "<registry><key>"}) {
        std::ofstream(file) << text;
        HKEY r = nullptr;
        platform::RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Tav\\Full", 0, KEY_READ, &r);
    }
    std::ifstream first(file + ".bad"), second(file + ".bad.1");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>()),
              "<registry>");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(second)), std::istreambuf_iterator<char>()),
              "<registry><key>");
    EXPECT_EQ(told, (std::vector<std::string>{"0 " + file + " " + file + ".bad",
                                             "0 " + file + " " + file + ".bad.1"}));
    platform::set_registry_file_sink(nullptr);
}

TEST(SingleInstance, SecondHolderIsRefusedAndNotifiesTheFirst) {
    // The lock's socket is made in XDG_RUNTIME_DIR, so a folder of its own keeps this test away
    // from a running instance.
    std::string run = ::testing::TempDir() + "qv_run_" + std::to_string(::getpid());
    fs::create_directories(run);
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    HWND window = nullptr;
    {
        WNDCLASSEXW wc{};
        wc.lpfnWndProc = platform::DefWindowProcW;
        wc.lpszClassName = L"SingleInstanceTest";
        platform::RegisterClassExW(&wc);
        // A broadcast needs a window to arrive at; this one stands for the main window of the
        // instance that holds the lock.
        window = platform::CreateWindowExW(0, L"SingleInstanceTest", L"", 0, 0, 0, 0, 0, nullptr,
                                           nullptr, nullptr, nullptr);
    }
    UINT notify = platform::RegisterWindowMessageW(L"NotifyProd");

    HANDLE first = platform::CreateMutexW(nullptr, 1, L"ProdMutex");
    ASSERT_NE(first, nullptr);
    // CreateMutexW gives a handle whether or not the name was taken; only the last error tells,
    // with 0 for a new holder and ERROR_ALREADY_EXISTS for a later one.
    EXPECT_EQ(platform::GetLastError(), 0u);
    // Only the owner may read or write the socket, so other users cannot send it messages.
    EXPECT_EQ(fs::status(run + "/ProdMutex.sock").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Made in the same process, this handle plays the part of a second start.
    HANDLE second = platform::CreateMutexW(nullptr, 1, L"ProdMutex");
    EXPECT_EQ(platform::GetLastError(), ERROR_ALREADY_EXISTS);

    // Odd datagrams are dropped: a wrong size, and a name never registered.
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s/ProdMutex.sock", run.c_str());
    const uint8_t short_one[3] = {1, 2, 3};
    ::sendto(fd, short_one, 3, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::string name = "Unknown";
    // Laid out as a four-byte length with the low byte first, the name, then 16 more bytes: 4 + 7
    // + 16 = 27 for "Unknown". The size is right, so only the unregistered name can get it
    // dropped.
    std::string d(4, '\0');
    d[0] = char(name.size());
    d += name + std::string(16, '\0');
    ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(fd);

    // The negative value checks that the sign survives the trip through the socket.
    platform::PostMessageW(HWND_BROADCAST, notify, 5, -6); // reaches the holder too
    MSG m;
    int seen = 0;
    // Both odd datagrams were sent before the broadcast; had either been accepted, it would show
    // here as a wrong message or raise the count.
    while (platform::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        EXPECT_EQ(m.message, notify);
        EXPECT_EQ(m.wParam, 5u);
        EXPECT_EQ(m.lParam, -6);
        ++seen;
    }
    EXPECT_EQ(seen, 2); // our own broadcast, and the datagram
    // The holder answers as its message loop reads a broadcast; one whose
    // loop does not run (hung) leaves the sender unanswered.
    EXPECT_TRUE(platform::earlier_instance_answered(5000));
    EXPECT_FALSE(platform::earlier_instance_answered(10)); // nothing sent since
    platform::PostMessageW(HWND_BROADCAST, notify, 0, 0);
    // The holder's loop runs on this same thread and is not pumped during the wait, so it cannot
    // answer: this is the hung case.
    EXPECT_FALSE(platform::earlier_instance_answered(50));
    // Empties the queue so that the last broadcast does not reach a later test.
    while (platform::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    // The second handle never held the lock; closing the first is what frees it.
    platform::CloseHandle(second);
    platform::CloseHandle(first);
    // Released: the next start holds the lock.
    HANDLE again = platform::CreateMutexW(nullptr, 1, L"ProdMutex");
    EXPECT_EQ(platform::GetLastError(), 0u);
    platform::CloseHandle(again);
    platform::DestroyWindow(window);
    fs::remove_all(run);
}

TEST(ShellThreads, OpensWithAnArgumentVectorNeverAShell) {
    // The true command accepts any argument and exits with success, so nothing is really opened.
    platform::shell::testing::set_opener("true");
    EXPECT_EQ(platform::ShellExecuteW(nullptr, L"open", L"https://example.org/a b;rm -rf x", nullptr,
                                      nullptr, 1),
              42);
    // The space and the semicolon arrive unchanged within one argument; a shell would have split
    // the text there and run the rest as a command.
    EXPECT_EQ(platform::shell::testing::last_argument(), "https://example.org/a b;rm -rf x");
    const std::string url_dir = ::testing::TempDir() + "qv_shell_" + std::to_string(::getpid());
    std::filesystem::create_directories(url_dir);
    std::string url_file = url_dir + "/homepage.url";
    std::ofstream(url_file) << "[InternetShortcut]\r\nURL=https://example.org/q?x=1&y=2\r\n";
    // Widening character by character is correct only for ASCII, which the test path is expected
    // to be.
    std::wstring wide(url_file.begin(), url_file.end());
    EXPECT_EQ(platform::ShellExecuteW(nullptr, nullptr, wide.c_str(), nullptr, nullptr, 1), 42);
    // For a .url file the opener gets the address inside it, not the path, and without the
    // carriage return that ends the line.
    EXPECT_EQ(platform::shell::testing::last_argument(), "https://example.org/q?x=1&y=2");
    std::filesystem::remove_all(url_dir);
    platform::shell::testing::set_opener("/nonexistent/opener");
    // An opener that cannot be started gives 2, which a caller can tell from success because
    // Windows reports success with values above 32.
    EXPECT_EQ(platform::ShellExecuteW(nullptr, L"open", L"x", nullptr, nullptr, 1), 2);
    platform::shell::testing::set_opener("");
}

TEST(System, CommandLineAndProcessQueries) {
    platform::set_command_line({"/p/quorvanel", "-demofile=/d/a b.dmo", "-play"});
    // The program path is quoted even without a space, while an argument is quoted only when it
    // contains one, so -play stays bare.
    EXPECT_EQ(platform::GetCommandLineW(), L"\"/p/quorvanel\" \"-demofile=/d/a b.dmo\" -play");
    PROCESS_MEMORY_COUNTERS c{};
    ASSERT_TRUE(platform::GetProcessMemoryInfo(&c));
    EXPECT_GT(c.WorkingSetSize, 0u);
    EXPECT_GE(c.PeakWorkingSetSize, c.WorkingSetSize);
    // On Linux the thread id of the main thread equals the pid, so this holds only while the test
    // runs on that thread.
    EXPECT_EQ(platform::GetCurrentThreadId(), DWORD(::getpid())); // the main thread
}

} // namespace
