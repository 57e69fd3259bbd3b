/*
 * Carries what one run learned into the next: load times, the resources and delays of each group,
 * and memory sizes. init reads the stored description before it starts any thread, and save writes
 * the same fields in the same order, so a change to one of the two needs the matching change in
 * the other. The group table has no lock of its own, while the stack of current groups, the load
 * times and the memory sizes are each used under theirs. Every group handed out here comes from
 * one table, so a name stands for one shared Group until a new description replaces the table.
 */
#include "src/resources/GroupResourceManager.h"

#include <sstream>

#include "paklib/PakIFStream.h"
#include "paklib/PakInterface.h"
#include "src/resources/MemoryStatus.h"
#include "t/File.h"
#include "t/FileStream.h"
#include "t/Log.h"
#include "t/SafeWrite.h"

namespace tavik::resources {
namespace {

constexpr int32_t kGroupVersion = 1;
constexpr int32_t kDescVersion = 0;

// Older versions pass, and the caller uses the number to skip fields they lack. A newer one
// raises, which read_description turns into false.
void read_version(io::IStream& in, int32_t& version, const char* block, int32_t newest) {
    io::read_int32(in, version);
    if (version > newest)
        throw io::IOVersionException(version, block, newest);
}

// A count bounded by the bytes left, each entry taking at least `units`.
int32_t read_count(io::IStream& in, int64_t units) {
    int32_t count = 0;
    io::read_int32(in, count);
    in.check_count(count, units);
    return count;
}

uint64_t read_ms(io::IStream& in) {
    uint64_t ms = 0;
    io::read_binary_8(in, &ms);
    return ms;
}

void write_ms(io::OStream& out, uint64_t ms) {
    io::write_binary_8(out, &ms);
}

void write_count(io::OStream& out, std::size_t count) {
    io::write_int32(out, static_cast<int32_t>(count));
}

} // namespace

GroupResourceManager::GroupResourceManager() {
    // Baseline for the memory floor, taken before probe_memory so that it leaves out whatever the
    // probe itself uses.
    start_used_ = MemoryStatus().used();
    probe_memory();
}

GroupResourceManager::~GroupResourceManager() {
    // The threads must end here: the work signal and its lock are declared after threads_, so they
    // would be destroyed before the jthread destructors could join.
    report_unreleased();
}

std::shared_ptr<Group> GroupResourceManager::find_group(const std::string& name) {
    // Never gives null: an unknown name adds an empty slot that is filled at once, so merely
    // asking for a group creates it and save will store it.
    auto& slot = groups_[name];
    if (!slot)
        slot = std::make_shared<Group>(name);
    return slot;
}

void GroupResourceManager::push_current_group(const std::string& name) {
    std::shared_ptr<Group> group = find_group(name);
    std::lock_guard guard(group_stack_lock_);
    group_stack_.push_back(group);
    // current_group_ mirrors the top of the stack and changes under the same lock, so
    // current_group never sees the two disagree.
    current_group_ = std::move(group);
}

void GroupResourceManager::pop_current_group() {
    std::lock_guard guard(group_stack_lock_);
    // Popping an empty stack does nothing and leaves the current group null.
    if (!group_stack_.empty())
        group_stack_.pop_back();
    current_group_ = group_stack_.empty() ? nullptr : group_stack_.back();
}

std::shared_ptr<Group> GroupResourceManager::current_group() {
    std::lock_guard guard(group_stack_lock_);
    return current_group_;
}

bool GroupResourceManager::read_description(const std::string& path) {
    try {
        wendle::PakIFStream in(path.c_str());
        if (!in.is_open())
            return true; // nothing there to read
        in.exceptions(io::Stream::program_mask);

        int32_t version = 0;
        read_version(in, version, "grm_version", kVersion);
        int32_t stamp = 0;
        if (version >= 1)
            io::read_int32(in, stamp);
        // Another stamp means the data does not apply; the tables stay untouched and the file
        // still counts as good, so init does not set it aside. Version 0 has no stamp field and
        // compares as 0.
        if (stamp != stamp_)
            return true;

        {
            std::lock_guard guard(known_load_times_lock_);
            known_load_times_.clear();
        }
        // A key and 8 bytes of milliseconds.
        for (int32_t n = read_count(in, 12); n > 0; --n) {
            std::string key;
            io::read_string(in, key);
            const uint64_t ms = read_ms(in);
            std::lock_guard guard(known_load_times_lock_);
            known_load_times_[key] = ms;
        }

        groups_.clear();
        // A name and a group record of at least five fields.
        for (int32_t n = read_count(in, 20); n > 0; --n) {
            std::string name;
            io::read_string(in, name);
            int32_t group_version = 0;
            read_version(in, group_version, "grm_group", kGroupVersion);
            std::string stored_name;
            // The record repeats the group's name. It has to be read to reach the resources, but
            // the Group is built from the outer name.
            io::read_string(in, stored_name);
            std::set<ResourceDesc> resources;
            for (int32_t r = read_count(in, 16); r > 0; --r) {
                int32_t desc_version = 0;
                read_version(in, desc_version, "grm_group_resource_desc", kDescVersion);
                std::string type, resource, options;
                io::read_string(in, type);
                io::read_string(in, resource);
                io::read_string(in, options);
                resources.insert(ResourceDesc(type, resource, options));
            }
            std::map<std::string, uint64_t> delays;
            // Version 0 records end after the resources; reading delays from them would consume
            // the next group's bytes.
            if (group_version >= 1) {
                for (int32_t d = read_count(in, 12); d > 0; --d) {
                    std::string key;
                    io::read_string(in, key);
                    delays[key] = read_ms(in);
                }
            }
            auto group = std::make_shared<Group>(name);
            group->restore(std::move(resources), std::move(delays));
            groups_[name] = std::move(group);
        }

        if (version >= 2) {
            std::unique_lock guard(known_memory_lock_);
            known_memory_.clear();
            // Released while the stream is read and taken again for each entry, so users of the
            // table wait only for single inserts.
            guard.unlock();
            for (int32_t n = read_count(in, 8); n > 0; --n) {
                std::string key;
                io::read_string(in, key);
                int32_t bytes = 0;
                io::read_int32(in, bytes);
                guard.lock();
                known_memory_[key] = bytes;
                guard.unlock();
            }
        }
        return true;
    } catch (...) {
        // Tables filled before the error stay. A file cut off in its third group still leaves the
        // load times and two groups.
        return false;
    }
}

void GroupResourceManager::init(const std::string& user_path, const std::string& default_path,
                                int32_t stamp) {
    main_thread_id_ = std::this_thread::get_id();
    // Set before any description is read, since read_description compares the file's stamp with
    // it.
    stamp_ = stamp;
    user_path_ = user_path;

    // Kept aside before anything can write over it.
    if (file_exists(user_path) && !read_description(user_path))
        set_aside_bad_file(user_path);
    // Reached when the user file is missing, has another stamp or broke before its first group.
    // Groups saved from a damaged file are enough to skip the default.
    if (groups_.empty() && !default_path.empty() && paklib::pak_file_exists(default_path.c_str()))
        read_description(default_path);

    // The catch-all group is in place before any thread can record into it.
    not_load_group_ = find_group(kNotLoadGroup);
    not_load_group_->clear_resources();
    push_current_group("");

    if (run_threads_) {
        // std::jthread passes its own stop token to the lambda, so a stop requested on the thread
        // reaches the loop.
        threads_.emplace_back([this](std::stop_token stop) { ruler_func(stop); });
        for (int32_t i = 0; i < loader_thread_count_; ++i)
            threads_.emplace_back([this](std::stop_token stop) { loader_func(stop); });
    }
    add_job(kNotLoadGroup, 0, 0);
}

void GroupResourceManager::save() {
    // The catch-all's resources belong to this run only, so the group is stored without them.
    if (not_load_group_)
        not_load_group_->clear_resources();
    if (user_path_.empty())
        return;
    // The whole description is built in memory first, so an error while composing it returns
    // before the disk is touched.
    std::stringbuf file(std::ios::out | std::ios::binary);
    try {
        io::OStream out;
        out.attach(&file);
        out.exceptions(io::Stream::program_mask);
        out.write_header();
        io::write_int32(out, kVersion);
        io::write_int32(out, stamp_);

        std::map<std::string, uint64_t> load_times;
        {
            std::shared_lock run_guard(load_times_lock_);
            std::lock_guard guard(known_load_times_lock_);
            // This run's times replace the stored ones and other keys keep theirs: with a=40, b=10
            // known and a=25 measured, a=25, b=10 is written. The copy lets both locks go before
            // the writing starts.
            for (const auto& [key, ms] : run_load_times_)
                known_load_times_[key] = ms;
            load_times = known_load_times_;
        }
        write_count(out, load_times.size());
        for (const auto& [key, ms] : load_times) {
            io::write_string(out, key);
            write_ms(out, ms);
        }

        write_count(out, groups_.size());
        for (const auto& [name, group] : groups_) {
            io::write_string(out, name);
            io::write_int32(out, kGroupVersion);
            io::write_string(out, group->name());
            // Count and entries come from one copy, so they agree even if the group changes
            // meanwhile.
            const std::set<ResourceDesc> resources = group->resources();
            write_count(out, resources.size());
            for (const ResourceDesc& d : resources) {
                io::write_int32(out, kDescVersion);
                io::write_string(out, d.type);
                io::write_string(out, d.name);
                io::write_string(out, d.options);
            }
            const std::map<std::string, uint64_t> delays = group->delays();
            write_count(out, delays.size());
            for (const auto& [key, ms] : delays) {
                io::write_string(out, key);
                write_ms(out, ms);
            }
        }

        std::map<std::string, int32_t> memory;
        {
            std::shared_lock guard(known_memory_lock_);
            memory = known_memory_;
        }
        write_count(out, memory.size());
        for (const auto& [key, bytes] : memory) {
            io::write_string(out, key);
            io::write_int32(out, bytes);
        }

        out.detach();
    } catch (...) {
        return;
    }
    create_parent_directories(user_path_);
    write_file_safely(user_path_, file.view());
}

} // namespace tavik::resources
