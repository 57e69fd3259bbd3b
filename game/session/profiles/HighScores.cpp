/*
 * Keeps a ranked list of results per mode in memory and mirrors it to disk. high_score_table makes
 * and loads a table on first request and hands out the same one until close_high_score_tables.
 * load takes the file's records in their stored order or, failing that, feeds the defaults one by
 * one through add, which ranks, trims and saves. An empty file_ turns save into a no-op, so a
 * table whose file must stay untouched still works in memory.
 */
#include "game/session/profiles/HighScores.h"

#include <cerrno>
#include <map>
#include <memory>

#include "game/common/DataFilePaths.h"
#include "game/session/profiles/ProfilePaths.h"
#include "platform/text/text.h"
#include "t/File.h"
#include "t/Log.h"
#include "t/SafeWrite.h"
#include "t/Stream.h"
#include "wendle/files/FileNotices.h"
#include "wendle/files/StreamFiles.h"
#include "wendle/Subscript.h"
#include "wendle/xml/XmlNodeReader.h"

namespace tavik::quorvanel {
namespace {

// The least bytes of a stored record: version, name length, days, money, flag.
constexpr int64_t kRecordBytes = 4 + 4 + 4 + 4 + 1;

// A beats b: fewer days, or as many days and more money.
bool beats(const HighScoreRecord& a, const HighScoreRecord& b) {
    // Strict on both keys, so of two equal records neither beats the other. 12 days with 500 money
    // beats 12 days with 400, and 11 days with 0 beats both.
    return a.days < b.days || (a.days == b.days && a.money > b.money);
}

std::map<std::string, std::unique_ptr<HighScoreTable>>*& tables() {
    // A plain pointer is not freed by itself at exit, so the final saves depend on
    // close_high_score_tables being called.
    static std::map<std::string, std::unique_ptr<HighScoreTable>>* map = nullptr;
    return map;
}

} // namespace

void write_high_score_record(io::OStream& stream, const HighScoreRecord& record) {
    io::write_int32(stream, 0);
    io::write_string(stream, record.name);
    io::write_int32(stream, record.days);
    io::write_int32(stream, record.money);
    io::write_bool(stream, record.in_progress);
}

void read_high_score_record(io::IStream& stream, HighScoreRecord& record) {
    int32_t version = 0;
    io::read_int32(stream, version);
    io::read_string(stream, record.name);
    io::read_int32(stream, record.days);
    io::read_int32(stream, record.money);
    io::read_bool(stream, record.in_progress);
}

void read_high_score_records(io::IStream& stream, std::vector<HighScoreRecord>& records) {
    records.clear();
    int32_t count = 0;
    io::read_int32(stream, count);
    if (count == -2)
        io::read_int32(stream, count);
    // A record takes at least 17 bytes, so a count of 10 needs 170 bytes left. Checking first
    // keeps an impossible count from growing the vector.
    if (!stream.check_count(count, kRecordBytes))
        return;
    for (int32_t i = 0; i < count && stream; ++i) {
        records.emplace_back();
        read_high_score_record(stream, records.back());
    }
}

HighScoreTable::HighScoreTable() = default;

HighScoreTable::~HighScoreTable() {
    save();
}

void HighScoreTable::load(const std::string& mode) {
    file_ = high_score_file_path(mode);
    std::vector<HighScoreRecord> read;
    std::string error;
    const wendle::StreamFileRead result = wendle::read_player_stream_file(
        file_, kHighScoreFileSizeLimit,
        [&read](io::IStream& in) { read_high_score_records(in, read); }, &error);
    if (result == wendle::StreamFileRead::read) {
        records_ = std::move(read);
        return;
    }
    if (result != wendle::StreamFileRead::missing)
        log_text_entry(warning_log, "High-score table could not be read: ") << error << std::endl;
    std::string kept;
    if (result == wendle::StreamFileRead::damaged && set_aside_bad_file(file_, &kept)) {
        if (!kept.empty())
            wendle::add_file_notice(wendle::FileNoticeKind::set_aside, file_, kept);
    } else if (result != wendle::StreamFileRead::missing) {
        // A file that cannot be opened, or a damaged one that could not be
        // set aside, is never written over: the table then goes without a file.
        wendle::add_file_notice(wendle::FileNoticeKind::not_opened, file_);
        file_.clear();
    }
    records_.clear();
    load_defaults(mode);
}

void HighScoreTable::load_defaults(const std::string& mode) {
    wendle::xml::XmlNodeReader defaults;
    if (!defaults.load(default_scores_file_path()))
        return;
    const wendle::xml::NodePtr scores = defaults.find("root/scores/" + mode);
    if (!scores)
        return;
    for (const wendle::xml::NodePtr& child : scores->children) {
        const wendle::xml::NodeAttribute* name = child->find_attribute("name");
        const wendle::xml::NodeAttribute* days = child->find_attribute("days");
        const wendle::xml::NodeAttribute* money = child->find_attribute("money");
        if (!name || !days || !money)
            continue;
        HighScoreRecord record;
        record.name = platform::wide_to_utf8(name->value);
        record.days = days->as_int();
        record.money = money->as_int();
        add(record);
    }
}

void HighScoreTable::save() const {
    if (file_.empty())
        return;
    const bool written = wendle::write_stream_file(file_, [this](io::OStream& out) {
        io::write_container(out, records_, [](io::OStream& s, const HighScoreRecord& record) {
            write_high_score_record(s, record);
        });
    });
    if (!written)
        wendle::add_file_notice(wendle::FileNoticeKind::not_saved, file_, {}, errno);
}

int32_t HighScoreTable::add(const HighScoreRecord& record) {
    // Done before the search, so that the position counts only records that stay. Finished games
    // of the same name are kept, so one name can fill several rows.
    std::erase_if(records_,
                  [&](const HighScoreRecord& r) { return r.in_progress && r.name == record.name; });
    std::size_t position = 0;
    // With rows of 10, 12 and 15 days, a 12-day record lands at 1 if it has more money than the
    // stored 12-day row, else at 2, so on a tie the older row stays ahead.
    while (position < records_.size() && !beats(record, records_[position]))
        ++position;
    records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(position), record);
    int32_t result = static_cast<int32_t>(position);
    // In a full table of 10 the insert makes 11 rows: a record at position 10 is cut off again and
    // reported as -1, while one at position 9 stays and pushes out the old last row.
    if (records_.size() > static_cast<std::size_t>(max_count_)) {
        records_.resize(static_cast<std::size_t>(max_count_));
        if (result >= max_count_)
            result = -1;
    }
    save();
    return result;
}

void HighScoreTable::on_new_game(const User*) {
    save();
}

const HighScoreRecord& HighScoreTable::at(int32_t index) const {
    return checked_at(records_, index);
}

HighScoreTable& high_score_table(const std::string& mode) {
    if (!tables())
        tables() = new std::map<std::string, std::unique_ptr<HighScoreTable>>();
    // The lookup leaves a null pointer for a new mode, which marks its table as not made yet. The
    // table itself lives on the heap, so the returned reference holds while other modes are added.
    std::unique_ptr<HighScoreTable>& table = (*tables())[mode];
    if (!table) {
        table = std::make_unique<HighScoreTable>();
        table->load(mode);
    }
    return *table;
}

void close_high_score_tables() {
    delete tables();
    tables() = nullptr;
}

} // namespace tavik::quorvanel
