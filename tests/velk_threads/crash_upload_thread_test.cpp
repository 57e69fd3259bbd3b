// The crash helper on its own: given a dump and the application's message on
// its pipe, it writes crash.txt, and with a report server and a script it
// uploads the report, retries or gives up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "t/Minidump.h"
#include "tests/support/build_paths.h"
#include "velk/crash/crash_support.h"
#include "velk/crash/CrashReport.h"
#include "velk/crash/CrashUpload.h"
#include "velk_threads/loopback_server.h"

namespace {

using qv_crash::CrashFolder;
using qv_test::LoopbackServer;

// Runs the crash helper as a real child process and judges it by its exit code, the crash.txt and
// error output it leaves, and the requests a loopback server received. sample_dump makes the dump
// bytes, app_message encodes the application's side, and run_helper feeds both to the child and
// returns once it has ended. The server has to exist before the helper starts, because its port
// goes into the child's environment. The last test calls the text functions directly, without a
// child.
std::string sample_dump() {
    auto c = std::make_unique<tavik::CrashCapture>();
    c->signal = SIGSEGV;
    c->code = 0xC0000005;
    c->tid = 0x1234;
    c->regs[tavik::kRegRip] = 0xdead;
    const std::string path = ::testing::TempDir() + "helper_sample_" + std::to_string(::getpid()) + ".dmp";
    tavik::write_minidump(path, c.get());
    std::string bytes = qv_crash::read_file(path);
    std::remove(path.c_str());
    return bytes;
}

// exitCode stays -1 for a child that did not exit by itself, so a helper killed by a signal
// matches neither the 0 nor the 1 the tests expect.
struct HelperRun {
    int exitCode = -1;
    std::string crashText;
    std::string output;
};

// Runs the helper in `folder` on `dumpBytes`, with `message` on its pipe
// (none: the pipe closes empty).
HelperRun run_helper(const CrashFolder& folder, const std::string& dumpBytes, const std::string& message,
                     const std::vector<std::string>& env) {
    const std::string dumpPath = (folder.path() / "x.dmp").string();
    {
        std::FILE* f = std::fopen(dumpPath.c_str(), "wb");
        std::fwrite(dumpBytes.data(), 1, dumpBytes.size(), f);
        std::fclose(f);
    }
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    // These entries and the test's own come before the copied environment: a lookup takes the
    // first match, so they win over a variable of the same name set outside.
    std::vector<std::string> envTexts{"QV_HEADLESS=1", "ASAN_OPTIONS=detect_leaks=0", qv_crash::helper_wait_entry()};
    envTexts.insert(envTexts.end(), env.begin(), env.end());
    for (char** e = environ; *e; ++e)
        envTexts.push_back(*e);
    // Pointers are taken only once envTexts is complete; a later push_back could move the strings
    // and leave them dangling.
    std::vector<char*> envp;
    for (std::string& t : envTexts)
        envp.push_back(t.data());
    envp.push_back(nullptr);
    std::string exe = QV_CRASH_HELPER_EXE, pid = "0", fd = std::to_string(fds[0]);
    std::string dumpArg = dumpPath;
    char* argv[] = {exe.data(), dumpArg.data(), pid.data(), fd.data(), nullptr};
    const std::string outPath = (folder.path() / "output.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    // Descriptor 2 is the child's error output; the tests search it for messages and print it when
    // a check fails.
    posix_spawn_file_actions_addopen(&actions, 2, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    HelperRun run;
    EXPECT_EQ(::posix_spawn(&child, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    // Written after the spawn, so that a running child can drain the pipe. Closing the write end
    // afterwards marks the end of the message.
    if (!message.empty()) {
        EXPECT_EQ(::write(fds[1], message.data(), message.size()), ssize_t(message.size()));
    }
    ::close(fds[1]);
    // The files are read only after the child has ended; before that they could be missing or half
    // written.
    int status = 0;
    ::waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.crashText = qv_crash::read_file((folder.path() / "crash.txt").string());
    run.output = qv_crash::read_file(outPath);
    return run;
}

std::string app_message(const std::string& recordingPath) {
    Velk::CrashAppMessage m;
    m.application = true;
    m.productName = "Quorvanel";
    m.productVersion = "1.030";
    // The product line is what the tests look for in crash.txt to tell whether the message got
    // there.
    m.info = "Product: Quorvanel\r\nVersion: 1.030\r\n";
    m.recordingPath = recordingPath;
    return Velk::EncodeCrashAppMessage(m);
}

// The value of a form part in `body`, or "<none>".
std::string part(const std::string& body, const std::string& header) {
    const std::size_t at = body.find(header);
    if (at == std::string::npos)
        return "<none>";
    // The four bytes skipped are the blank line after the part's headers. For an empty value the
    // delimiter follows at once, so start equals end and the result is "".
    const std::size_t start = body.find("\r\n\r\n", at) + 4;
    // The search includes the line end before the boundary, which belongs to the delimiter and not
    // to the value.
    const std::size_t end = body.find(std::string("\r\n--") + Velk::kCrashUploadBoundary, start);
    return body.substr(start, end - start);
}

TEST(CrashUploadThread, TheReportGoesUpAsOneMultipartRequest) {
    LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    CrashFolder folder("upload");
    // The explicit length 8 keeps the zero bytes inside the literal. Zeros and a line end in the
    // data show up any step that treats the recording as text.
    const std::string recording = std::string("DMO\0\r\n\0x", 8) + std::string(300, '\0');
    const std::string recordingPath = (folder.path() / "velkapp.dmo").string();
    {
        std::FILE* f = std::fopen(recordingPath.c_str(), "wb");
        std::fwrite(recording.data(), 1, recording.size(), f);
        std::fclose(f);
    }
    const HelperRun run =
        run_helper(folder, sample_dump(), app_message(recordingPath),
                   {"QV_CRASH_REPORT_HOST=127.0.0.1:" + std::to_string(server.port()),
                    "QV_CRASH_UI_SCRIPT=send;continue:;close"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(server.requestCount(), 1) << run.output;
    const std::string request = server.request();
    EXPECT_EQ(request.rfind("POST /dumps/dump.php HTTP/1.1\r\n", 0), 0u);
    const std::size_t head = request.find("\r\n\r\n");
    ASSERT_NE(head, std::string::npos);
    const std::string body = request.substr(head + 4);
    EXPECT_NE(request.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    const std::string d = std::string("--") + Velk::kCrashUploadBoundary;
    EXPECT_EQ(body.rfind(d + "\r\n", 0), 0u);
    // The closing delimiter is d followed by two dashes and a line end, four bytes more than d.
    EXPECT_EQ(body.substr(body.size() - d.size() - 4), d + "--\r\n");
    // The parts in their order.
    std::size_t last = 0;
    for (const char* name : {"prod", "version", "usertext", "errortitle", "errortext", "demofile"}) {
        const std::size_t at = body.find(std::string("name=\"") + name + "\"");
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, last) << name;
        last = at;
    }
    EXPECT_EQ(part(body, "name=\"prod\""), "Quorvanel");
    EXPECT_EQ(part(body, "name=\"version\""), "1.030");
    EXPECT_EQ(part(body, "name=\"usertext\""), "");
    EXPECT_EQ(part(body, "name=\"errortitle\""), "Exception at 0000:00000000");
    // part stops before the line end in front of the boundary, so it is put back here to compare
    // with the whole of crash.txt.
    EXPECT_EQ(part(body, "name=\"errortext\"") + "\r\n", run.crashText);
    EXPECT_EQ(part(body, "filename=\"error.dmo\""), recording);
    EXPECT_EQ(body.find("dumpfile"), std::string::npos);
}

// The server takes two connections and answers both with 404, so the scripted send and the retry
// both fail before the cancel.
TEST(CrashUploadThread, AFailedUploadIsRetriedWholeOrGivenUp) {
    LoopbackServer server("HTTP/1.1 404 Not Found\r\n\r\n", false, 2);
    CrashFolder folder("retry");
    const HelperRun run = run_helper(folder, sample_dump(), app_message("/nonexistent/velkapp.dmo"),
                                     {"QV_CRASH_REPORT_HOST=127.0.0.1:" + std::to_string(server.port()),
                                      "QV_CRASH_UI_SCRIPT=send;continue:it broke;retry;cancel"});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(server.requestCount(), 2) << run.output;
    // Equal requests show that the retry repeats the full body, the user's text included.
    EXPECT_EQ(server.request(0), server.request(1));
    // The unreadable recording went as an empty part.
    EXPECT_EQ(part(server.request(0), "filename=\"error.dmo\""), "");
    EXPECT_EQ(part(server.request(0), "name=\"usertext\""), "it broke");
    std::size_t failures = 0;
    for (std::size_t at = run.output.find("Connection Failed"); at != std::string::npos;
         at = run.output.find("Connection Failed", at + 1))
        ++failures;
    EXPECT_EQ(failures, 2u);
}

TEST(CrashUploadThread, NoHostOrNoApplicationSendsNothing) {
    LoopbackServer server("HTTP/1.1 200 OK\r\n\r\n");
    const std::string host = "QV_CRASH_REPORT_HOST=127.0.0.1:" + std::to_string(server.port());
    CrashFolder a("nohost"), b("noapp");
    run_helper(a, sample_dump(), app_message(""), {"QV_CRASH_REPORT_HOST=", "QV_CRASH_UI_SCRIPT=send;continue:x"});
    // Host and script are both set here, so the empty message alone must keep the report from
    // going out.
    const HelperRun noApp = run_helper(b, sample_dump(), "", {host, "QV_CRASH_UI_SCRIPT=send;continue:x"});
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(noApp.crashText.find("Product:"), std::string::npos);
}

TEST(CrashHelperThread, DamagedDumps) {
    const std::string dump = sample_dump();
    // The cuts give an empty file, two short beginnings and a dump lacking just its last byte, so
    // damage at the very end has to be noticed too.
    for (std::size_t cut : {std::size_t(0), std::size_t(7), std::size_t(40), dump.size() - 1}) {
        CrashFolder folder("damaged");
        const HelperRun run = run_helper(folder, dump.substr(0, cut), "", {});
        EXPECT_EQ(run.exitCode, 1) << cut;
        EXPECT_NE(run.output.find("damaged dump"), std::string::npos) << run.output;
        EXPECT_TRUE(run.crashText.empty());
    }
    // With the application's message the report is still written.
    CrashFolder folder("damaged_app");
    const HelperRun run = run_helper(folder, dump.substr(0, 40), app_message(""), {});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.crashText.find("Product: Quorvanel\r\n"), std::string::npos) << run.output;
}

TEST(CrashUpload, ProgressLineAndDescriptionCut) {
    // The count adds dots, three for 3, but does not grow without end: at 10 the line is bare
    // again.
    EXPECT_EQ(Velk::CrashProgressLine(0), "Please Wait");
    EXPECT_EQ(Velk::CrashProgressLine(3), "Please Wait . . .");
    EXPECT_EQ(Velk::CrashProgressLine(10), "Please Wait");
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    // The limit is 8191 bytes. These 8190 letters plus the three-byte sign make 8193, and a plain
    // cut at 8191 would keep one byte of the sign, so the whole sign has to go.
    std::string text(8190, 'a');
    text += euro;
    EXPECT_EQ(Velk::CutCrashUserText(text), std::string(8190, 'a'));
    EXPECT_EQ(Velk::CutCrashUserText("short"), "short");
    EXPECT_EQ(Velk::CutCrashUserText(std::string(9000, 'b')).size(), 8191u);
}

} // namespace
