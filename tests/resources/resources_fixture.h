// Small resources and loaders of the tests' own, a folder per test, the log
// text, and a builder of description files.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log_fixture.h"
#include "description_bytes.h"
#include "src/resources/GroupResourceManager.h"
#include "src/resources/MemoryStatus.h"

namespace rt {

using tavik::resources::Resource;

// Names of the resources destroyed, in order.
struct Destructions {
    // Resources can be destroyed on the manager's threads while the test reads the list, so add
    // and list both take this lock.
    std::mutex lock;
    std::vector<std::string> names;
    void add(const std::string& name) {
        std::lock_guard guard(lock);
        names.push_back(name);
    }
    // Returns a copy made under the lock, so the caller can walk it while later destructions are
    // still being added.
    std::vector<std::string> list() {
        std::lock_guard guard(lock);
        return names;
    }
};

class TestResource : public Resource {
public:
    TestResource(std::string name, uint32_t size, bool empty = false,
                 Destructions* destructions = nullptr)
        : Resource(std::move(name), ""), size_(size), empty_(empty), destructions_(destructions) {}
    // The name belongs to the base class, so it is still alive while this body runs. The
    // Destructions object must outlive every resource that points to it.
    ~TestResource() override {
        if (destructions_)
            destructions_->add(name);
    }
    uint32_t memory_size() const override { return size_; }
    bool is_empty() const override { return empty_; }
    bool is_in_use() const override { return in_use; }
    void check_reload() override {
        if (on_check)
            on_check(*this);
    }

    // Atomic because a test may switch it while a manager thread reads it through is_in_use.
    std::atomic<bool> in_use{false};
    std::function<void(TestResource&)> on_check;

private:
    uint32_t size_;
    bool empty_;
    // Not owned; null means that the destruction is not recorded.
    Destructions* destructions_;
};

// A loader whose answer a function gives; it records every call.
class TestLoader : public tavik::resources::ResourceLoader {
public:
    using Make = std::function<std::shared_ptr<Resource>(const std::string& name)>;
    explicit TestLoader(Make make) : make_(std::move(make)) {}

    // The lock covers only the recording. The make function runs after it is released, because it
    // may ask the manager for further resources and so lead back into load, where a second lock of
    // the same mutex would deadlock.
    std::shared_ptr<Resource> load(const std::string& name, const std::string& options) override {
        {
            std::lock_guard guard(lock_);
            // A name "a.png" with options "x" is recorded as "a.png|x", and without options as
            // "a.png".
            calls_.push_back(name + (options.empty() ? "" : "|" + options));
            // Pushed under the same lock as the call, so entry i of both lists describes the same
            // load.
            threads_.push_back(std::this_thread::get_id());
        }
        return make_(name);
    }
    std::vector<std::string> calls() {
        std::lock_guard guard(lock_);
        return calls_;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard guard(lock_);
        return threads_;
    }

private:
    Make make_;
    std::mutex lock_;
    std::vector<std::string> calls_;
    std::vector<std::thread::id> threads_;
};

inline std::shared_ptr<TestLoader> sized_loader(uint32_t size, Destructions* d = nullptr) {
    // Size and pointer are captured by value because the function outlives this call inside the
    // loader.
    return std::make_shared<TestLoader>([size, d](const std::string& name) {
        return std::make_shared<TestResource>(name, size, false, d);
    });
}


class ResourcesTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        // Read before the folder changes, since TearDown has to return to it.
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        // Clears any memory texts, so that those set by one test do not reach the next.
        tavik::resources::set_proc_texts_for_tests(std::nullopt, std::nullopt);
    }
    // Undoes SetUp in reverse order, leaving the test's folder before the base class tears down.
    void TearDown() override {
        tavik::resources::set_proc_texts_for_tests(std::nullopt, std::nullopt);
        std::filesystem::current_path(old_cwd_);
        LogTest::TearDown();
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Takes a full path, such as path() gives, and replaces an existing file. The stream is a
    // temporary that closes at the end of its statement, so the bytes can be read back once this
    // returns.
    void write(const std::string& p, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    std::filesystem::path old_cwd_;
};

} // namespace rt
