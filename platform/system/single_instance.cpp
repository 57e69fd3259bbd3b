/*
 * Makes a process the only holder of a named lock, and lets a later process that was refused pass
 * a registered message to that holder. CreateMutexW ends in one of two states: g_holder is set,
 * with a bound socket where possible, or g_refused_socket remembers where the holder listens. From
 * the refused side, notify_earlier_instance sends one datagram and parks its socket in
 * g_answer_fd, which earlier_instance_answered then waits on. On the holder's side
 * poll_notifications drains the socket, posts each message and replies. The shared globals are
 * touched only under g_mutex, which is released before polling or sending.
 */
#include "platform/system/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/system/syserror.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"

namespace platform {
namespace {

// The object behind a HANDLE, for holder and refused process alike. In a refused process lock_fd
// is open but carries no lock, and socket_fd stays -1.
struct Mutex {
    int lock_fd = -1;
    int socket_fd = -1;
    std::string socket_path;
};

// Guards the three globals below between threads of this process; exclusion between processes
// comes from flock.
std::mutex g_mutex;
Mutex* g_holder = nullptr;       // the mutex this process holds
std::string g_refused_socket;    // the holder's socket when this process was refused
int g_answer_fd = -1;            // where the holder's answer to our broadcast comes

bool socket_address(const std::string& path, sockaddr_un* a) {
    std::memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    // The terminating zero must fit too, so a path exactly as long as sun_path is refused.
    if (path.size() >= sizeof a->sun_path)
        return false;
    std::memcpy(a->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Low byte first: 0x0102 in 4 bytes becomes 02 01 00 00. get_le reverses it.
void put_le(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

uint64_t get_le(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}

} // namespace

std::string runtime_file(const std::string& name, const std::string& suffix) {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    // An empty variable counts as unset. Then "app" with ".lock" for user 1000 becomes
    // /tmp/app.1000.lock.
    if (dir && *dir)
        return std::string(dir) + "/" + name + suffix;
    return "/tmp/" + name + "." + std::to_string(getuid()) + suffix;
}

HANDLE CreateMutexW(void*, BOOL, const wchar_t* name) {
    set_last_error(0);
    std::string n = wide_to_utf8(name ? name : L"");
    // The name becomes part of a file name, so a slash would point into another folder. A null
    // name arrives here as empty.
    if (n.empty() || n.find('/') != std::string::npos)
        return nullptr;
    auto* m = new Mutex;
    std::string lock_path = runtime_file(n, ".lock");
    m->lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m->lock_fd < 0) {
        delete m;
        return nullptr;
    }
    m->socket_path = runtime_file(n, ".sock");
    // flock belongs to the opened file, not the process, so a second call with the same name in
    // this process is refused as well.
    if (flock(m->lock_fd, LOCK_EX | LOCK_NB) != 0) {
        std::lock_guard lock(g_mutex);
        g_refused_socket = m->socket_path;
        set_last_error(ERROR_ALREADY_EXISTS);
        return m;
    }
    // Under the lock a socket file left by a killed holder is stale.
    ::unlink(m->socket_path.c_str());
    // The socket is optional: when the path is too long or bind fails, the mutex is still held and
    // poll_notifications finds nothing to read.
    sockaddr_un a;
    if (socket_address(m->socket_path, &a)) {
        m->socket_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // bind creates the file with 0777 less the umask, hence 0600. The umask applies to the
        // whole process, so it is put back straight after.
        mode_t old = ::umask(0177);
        if (m->socket_fd >= 0 && ::bind(m->socket_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(m->socket_fd);
            m->socket_fd = -1;
        }
        ::umask(old);
    }
    std::lock_guard lock(g_mutex);
    g_holder = m;
    // The calls above can leave their own errno, such as unlink finding no file, which
    // GetLastError would otherwise report.
    set_last_error(0);
    return m;
}

BOOL CloseHandle(HANDLE handle) {
    if (!handle)
        return 0;
    auto* m = static_cast<Mutex*>(handle);
    std::lock_guard lock(g_mutex);
    if (g_holder == m) {
        // The socket file goes while the lock is still held; after lock_fd closes, the path may
        // already belong to a new holder. The lock file itself stays on disk.
        if (m->socket_fd >= 0) {
            ::close(m->socket_fd);
            ::unlink(m->socket_path.c_str());
        }
        g_holder = nullptr;
    } else if (g_refused_socket == m->socket_path) {
        g_refused_socket.clear();
    }
    ::close(m->lock_fd);
    delete m;
    return 1;
}

// Reads errno, so the result of CreateMutexW lasts only until another call on this thread changes
// it.
DWORD GetLastError() { return last_error(); }

void ExitProcess(UINT code) { std::exit(int(code)); }

bool earlier_instance_answered(int timeout_ms) {
    int fd;
    {
        // Taking the descriptor out makes this call its owner, so a second call for the same
        // broadcast answers false.
        std::lock_guard lock(g_mutex);
        fd = g_answer_fd;
        g_answer_fd = -1;
    }
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    int ready;
    // After a signal the wait starts over with the full timeout_ms.
    do
        ready = ::poll(&p, 1, timeout_ms);
    while (ready < 0 && errno == EINTR);
    uint8_t answer = 0;
    const bool answered = ready > 0 && ::recv(fd, &answer, 1, MSG_DONTWAIT) == 1;
    ::close(fd);
    return answered;
}

namespace detail {

void notify_earlier_instance(UINT message, WPARAM w, LPARAM l) {
    std::string target;
    {
        std::lock_guard lock(g_mutex);
        target = g_refused_socket;
    }
    std::string name = registered_message_name(message);
    sockaddr_un a;
    if (target.empty() || name.empty() || !socket_address(target, &a))
        return;
    std::vector<uint8_t> d;
    // GCC 12 at -O3 reports a write past the end of the vector's fresh storage
    // here, which cannot happen (a false positive of that compiler): silenced
    // for these lines only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
    put_le(d, name.size(), 4);
    d.insert(d.end(), name.begin(), name.end());
#pragma GCC diagnostic pop
    // These two values make the fixed 16-byte tail: a 5-byte name gives a datagram of 4 + 5 + 16 =
    // 25 bytes.
    put_le(d, uint64_t(w), 8);
    put_le(d, uint64_t(int64_t(l)), 8);
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // An address of its own (chosen by the kernel), so that the holder can
    // answer.
    sockaddr_un own{};
    own.sun_family = AF_UNIX;
    // Passing only the family's size makes Linux pick an abstract address, which leaves no file to
    // remove.
    const bool answerable = ::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof(sa_family_t)) == 0;
    if (::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 ||
        !answerable) {
        ::close(fd);
        return;
    }
    std::lock_guard lock(g_mutex);
    // Only the latest broadcast's socket is kept for the answer.
    if (g_answer_fd >= 0)
        ::close(g_answer_fd);
    g_answer_fd = fd;
}

void poll_notifications() {
    int fd;
    {
        std::lock_guard lock(g_mutex);
        fd = g_holder ? g_holder->socket_fd : -1;
    }
    if (fd < 0)
        return;
    uint8_t buf[1024];
    for (;;) {
        sockaddr_un from{};
        socklen_t from_size = sizeof from;
        ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
        // The socket is non-blocking, so an empty queue ends the loop here.
        if (n < 0)
            return;
        if (n < 4)
            continue;
        uint64_t len = get_le(buf, 4);
        // This check keeps the reads below inside the received bytes. A datagram longer than buf
        // is cut to 1024 and fails it, so names reach at most 1004 bytes.
        if (uint64_t(n) != 4 + len + 16)
            continue; // a datagram of the wrong size
        UINT id = registered_message_id(std::string(reinterpret_cast<char*>(buf + 4), size_t(len)));
        if (id == 0)
            continue; // a name this process never registered
        post_to_own_windows(id, WPARAM(get_le(buf + 4 + len, 8)),
                            LPARAM(int64_t(get_le(buf + 12 + len, 8))));
        // The sender waits for a sign that this process still runs its loop.
        if (from_size > sizeof(sa_family_t)) {
            // A sender without an address of its own cannot be answered. MSG_DONTWAIT keeps a full
            // queue on its side from stalling this loop.
            const uint8_t answer = 1;
            ::sendto(fd, &answer, 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), from_size);
        }
    }
}

} // namespace detail
} // namespace platform
