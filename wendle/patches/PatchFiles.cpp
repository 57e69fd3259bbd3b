/*
 * Stores file deletes and moves for the next start, and a computer id, in small stream files.
 * append_delayed_actions reads the stored list, extends it and writes it back;
 * apply_delayed_actions reads it at start-up, passes each record through apply and then removes
 * the file. Paths are checked when an action is applied, not when it is stored. The reader and the
 * writer of the list must keep the same record layout.
 */
#include "wendle/patches/PatchFiles.h"

#include <sstream>

#include "t/File.h"
#include "t/Guid.h"
#include "t/Log.h"
#include "t/Stream.h"
#include "wendle/config/PathManager.h"
#include "wendle/files/StreamFiles.h"

namespace tavik::wendle::patches {
namespace {

const char kActionsFile[] = "delayed_actions.bin";
const char kGuidFile[] = "guid.bin";
// Larger files are damage, refused unread: the game writes a few hundred bytes.
constexpr std::uint64_t kActionsFileSizeLimit = 1 << 20;
constexpr std::uint64_t kGuidFileSizeLimit = 64 << 10;

// Reads the list file; false (and an empty list) when missing or damaged.
bool read_actions_file(const std::string& path, DelayedActions& actions) {
    actions.clear();
    if (!file_exists(path))
        return false;
    std::string error;
    if (read_stream_file(
            path, kActionsFileSizeLimit,
            [&actions](io::IStream& in) { read_delayed_actions(in, actions); }, &error))
        return true;
    log_text_entry(patches_log(), "Pending patch actions damaged, dropped: ")
        << path << ": " << error << std::endl;
    // The reader keeps the records it got before a failure; without this clear, the first part of
    // a damaged list would still be applied.
    actions.clear();
    return false;
}

bool apply(const std::string& folder, const DelayedAction& a) {
    switch (a.action) {
    case kDeleteAction:
        // Checked before the path is joined to the folder. Returning false makes the caller log
        // the action and go on with the next.
        if (!is_contained_path(a.path))
            return false;
        return delete_file_at(folder + a.path);
    case kMoveAction:
        if (!is_contained_path(a.path) || !is_contained_path(a.target))
            return false;
        return move_file_creating_dirs(folder + a.path, folder + a.target);
    default:
        return true; // kept in the list, nothing to do
    }
}

std::string normalised(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    return p;
}

} // namespace

Logger& patches_log() {
    static Logger channel("WendleWrapper.Patches", kLogInfo, 0);
    return channel;
}

std::string patches_folder() { return user_file_path("patches/"); }
std::string computer_id_folder() { return user_file_path("guid_path/"); }

void read_delayed_actions(io::IStream& stream, DelayedActions& actions) {
    actions.clear();
    int32_t count = 0;
    io::read_int32(stream, count);
    // A leading 3, or -2 followed by 3, both announce three records. The writer uses the first
    // form only.
    if (count == -2)
        io::read_int32(stream, count);
    // Every record takes at least four int32 fields.
    if (!stream.check_count(count, 16))
        return;
    for (int32_t i = 0; i < count; ++i) {
        DelayedAction a;
        int32_t reserved = 0;
        io::read_int32(stream, reserved);
        io::read_string(stream, a.path);
        io::read_string(stream, a.target);
        io::read_int32(stream, a.action);
        // Checked before the append, so a record cut off halfway does not enter the list.
        if (stream.fail())
            return;
        actions.push_back(std::move(a));
    }
}

void write_delayed_actions(io::OStream& stream, const DelayedActions& actions) {
    io::write_int32(stream, static_cast<int32_t>(actions.size()));
    for (const DelayedAction& a : actions) {
        if (stream.fail())
            return;
        // Fills the field that the reader reads and ignores; leaving it out would shift every
        // field after it.
        io::write_int32(stream, 0);
        io::write_string(stream, a.path);
        io::write_string(stream, a.target);
        io::write_int32(stream, a.action);
    }
}

bool append_delayed_actions(const DelayedActions& added) {
    const std::string path = patches_folder() + kActionsFile;
    DelayedActions actions;
    read_actions_file(path, actions);
    // New actions go behind the stored ones, because order matters: a delete may concern a file
    // that an earlier move puts in place.
    actions.insert(actions.end(), added.begin(), added.end());
    if (write_stream_file(path, [&actions](io::OStream& out) { write_delayed_actions(out, actions); }))
        return true;
    log_text_entry(patches_log(), "Pending patch actions not written: ") << path << std::endl;
    return false;
}

bool is_contained_path(const std::string& path) {
    const std::string p = normalised(path);
    if (p.empty() || p.front() == '/')
        return false;
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = p.find('/', from);
        // Compares whole components, so "a/../b" is refused at its second part while "a/..b"
        // passes. The last component has no slash after it and is compared up to the end.
        if (p.compare(from, slash == std::string::npos ? std::string::npos : slash - from, "..") == 0)
            return false;
        if (slash == std::string::npos)
            return true;
        from = slash + 1;
    }
}

void apply_delayed_actions() {
    const std::string folder = patches_folder();
    const std::string path = folder + kActionsFile;
    DelayedActions actions;
    read_actions_file(path, actions);
    for (const DelayedAction& a : actions) {
        if (!apply(folder, a))
            log_text_entry(patches_log(), "Pending patch action not done: ")
                << a.action << " '" << a.path << "' '" << a.target << "'" << std::endl;
    }
    // Deleted only after the loop: if the program ends midway, the list is still there at the next
    // start. Failed actions go with the file and are not tried again.
    delete_file_at(path);
}

std::string load_or_create_computer_id() {
    const std::string path = computer_id_folder() + kGuidFile;
    std::string id;
    if (file_exists(path) && read_stream_file(path, kGuidFileSizeLimit, [&id](io::IStream& in) {
            int32_t reserved = 0;
            io::read_int32(in, reserved);
            io::read_string(in, id);
        }))
        return id;
    // A failed read may have left something in id; the new text replaces it entirely.
    std::ostringstream text;
    write_guid(text, new_guid());
    id = text.str();
    // The id serves this run even when it cannot be kept for the next.
    if (!write_stream_file(path, [&id](io::OStream& out) {
            io::write_int32(out, 0);
            io::write_string(out, id);
        }))
        log_text_entry(patches_log(), "Computer id not saved: ") << path << std::endl;
    return id;
}

} // namespace tavik::wendle::patches
