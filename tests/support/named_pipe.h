// A named pipe standing where a file is expected. An open that waits for the
// pipe's other end would hang the test for ever: while the pipe stands, a
// small shell keeps opening and closing both of its ends, so that such an
// open comes back (and the test fails on what it got) instead of hanging. A
// process rather than a thread, so the tests that use it start no thread.
#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace qv_test {

class NamedPipe {
public:
    explicit NamedPipe(std::string path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0)
            return;
        made_ = true;
        // Opening both ends at once never waits, and ends any open that does.
        const char* script = "while [ -p \"$0\" ]; do exec 3<>\"$0\"; exec 3<&-; sleep 0.02; done";
        char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                        const_cast<char*>(script), path_.data(), nullptr};
        if (::posix_spawn(&unblocker_, "/bin/sh", nullptr, nullptr, argv, environ) != 0)
            unblocker_ = -1;
    }
    ~NamedPipe() {
        if (unblocker_ > 0) {
            ::kill(unblocker_, SIGKILL);
            int status = 0;
            ::waitpid(unblocker_, &status, 0);
        }
    }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    bool made() const { return made_ && unblocker_ > 0; }
    // True while a named pipe (not a file written over it) stands at the path.
    bool still_there() const {
        struct stat st {};
        return ::lstat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

private:
    std::string path_;
    bool made_ = false;
    pid_t unblocker_ = -1;
};

} // namespace qv_test
