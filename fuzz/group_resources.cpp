// The group resource manager's description file ("grm.dat": learned load
// times, sizes and group members), read at start-up from the user copy with
// the default copy as fall-back, then written back.
#include <src/resources/GroupResourceManager.h>
#include <src/resources/MemoryStatus.h>

#include <filesystem>

#include "description_bytes.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool once = [] {
        qv_fuzz::quiet();
        // Plenty of memory, whatever the machine has.
        tavik::resources::set_proc_texts_for_tests("MemTotal: 4194304 kB\nMemAvailable: 4194304 kB\n",
                                                    "100 10 5");
        return true;
    }();
    (void)once;
    const std::string user = qv_fuzz::write_file("user/grm.dat", data, size);
    std::filesystem::remove(user + ".bad");
    const std::string fallback = qv_fuzz::write_file("default/grm.dat", data, size / 2);
    tavik::resources::GroupResourceManager manager;
    manager.set_loader_thread_count(1);
    manager.init(user, fallback, 7);
    qv_fuzz::tell(std::filesystem::exists(user + ".bad") ? "set aside" : "taken");
    for (const char* group : {"G", "", "#not_load#"})
        manager.find_group(group);
    manager.save();
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    {
        tavik::resources::GroupResourceManager manager;
        manager.set_loader_thread_count(1);
        const std::string path = qv_fuzz::folder() + "/seed/grm.dat";
        manager.init(path, "", 7);
        manager.push_current_group("G");
        manager.save();
        seeds.add("written.dat", qv_fuzz::read_file(path));
    }
    // The stream header, version 2, stamp 7, three load times, the group
    // "G" and three members of it.
    rt::Bytes b;
    b.header().i32(2).i32(7).i32(3);
    for (const char* name : {"a.png", "b.png", "c.png"})
        b.text(rt::key_of(name)).u64(40);
    b.i32(1).text("G").i32(1).text("G").i32(3);
    for (const char* name : {"a.png", "b.png", "c.png"})
        b.i32(0).text("velk::image").text(name).text("");
    b.i32(0).i32(0);
    seeds.add("three_members.dat", b.s);
}
