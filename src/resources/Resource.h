// The maker's resource library: typed resources handed out by a type string,
// a name (as a rule a data path) and an options text.
//
// A `ResourceLoader` registered under a type makes the resource; a chain of
// `PathLocalizer`s may redirect the name to a localised path first. Resources
// are held by shared pointers and live while any holder keeps them. A
// `FileWatch` lets a handle notice that one of its source files changed.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tavik::resources {

class Resource {
public:
    Resource() = default;
    Resource(std::string name, std::string options)
        : name(std::move(name)), options(std::move(options)) {}
    virtual ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // Bytes of the payload.
    virtual uint32_t memory_size() const { return 0; }
    // The handle holds no payload (its file was not readable).
    virtual bool is_empty() const { return false; }
    // The payload is shared beyond the handle.
    virtual bool is_in_use() const { return false; }
    // Reloads the payload when one of its source files changed.
    virtual void check_reload() {}

    // Calls every reload listener in key order.
    void notify_reloaded();

    // The name the resource was loaded from (after localisation).
    std::string name;
    std::string options;

protected:
    std::map<std::string, std::function<void()>> reload_listeners;
};

// Watches one source file's last-write time. The time is read from the disk
// the way the pak layer's disk fallback finds the file ("\" as "/", path
// components matched ignoring case); a file that lies only in a pak reads as
// time 0 every time and so never fires.
class FileWatch {
public:
    void set_callback(std::function<void()> callback) { callback_ = std::move(callback); }
    // Stores the path and, when it is not empty, its current time.
    void set_path(const std::string& path);
    // Calls the callback once when the file's time differs from the stored one.
    void check();

    const std::string& path() const { return path_; }

private:
    std::function<void()> callback_;
    std::string path_;
    uint64_t time_ = 0;
};

class ResourceLoader {
public:
    virtual ~ResourceLoader();
    // Makes the resource; may return an empty one (is_empty) for an
    // unreadable file, or raise.
    virtual std::shared_ptr<Resource> load(const std::string& name, const std::string& options) = 0;
};

class PathLocalizer {
public:
    virtual ~PathLocalizer();
    // The localised form of the path; the same text when nothing changes.
    virtual std::string localize(const std::string& path) = 0;
};

} // namespace tavik::resources
