// A town's quests file and its language texts: the input is read as both,
// the enabling pass runs with the engine's own listener, every dialog entry
// is played, and the collection's record is written and read back.
#include <sstream>

#include "fuzz_support.h"
#include "t/Stream.h"
#include "tests/support/build_paths.h"
#include "wendle/quests/QuestCollection.h"
#include "xml_seeds.h"

using namespace tavik::wendle::quests;

namespace {

void play_all(const QuestDialog& dialog, QuestsEvents& listener) {
    QuestDialogEvents player;
    for (int i = 0; i <= dialog.size(); ++i)
        dialog.play_entry(player, i);
    for (const QuestDialog::Entry& entry : dialog.entries)
        if (entry.question)
            for (const auto& answer : entry.question->answers) {
                answer->is_active(listener);
                answer->apply_actions(listener);
                if (answer->dialog)
                    play_all(*answer->dialog, listener);
            }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string path = qv_fuzz::write_file("town_quests.xml", data, size);
    QuestCollection quests;
    quests.load(path);
    quests.load(path); // again over the loaded quests, keeping their state
    quests.load_texts(path, "root/quests/town");
    QuestsEvents listener;
    quests.update(listener);
    for (const auto& [name, quest] : quests.quests())
        for (const auto& [step_name, step] : quest->sub_quests) {
            if (step->dialog)
                play_all(*step->dialog, listener);
            step->apply_actions(listener);
        }
    quests.all_quests_done();

    std::stringbuf bytes(std::ios::out | std::ios::binary);
    tavik::io::OStream out;
    out.attach(&bytes);
    quests.write_state(out);
    out.detach();
    std::stringbuf in_bytes(bytes.str(), std::ios::in | std::ios::binary);
    tavik::io::IStream in;
    in.attach(&in_bytes);
    QuestCollection back;
    back.read_state(in);
    if (in.fail())
        std::abort(); // a record the collection wrote must read back
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    seeds.add("quests.xml", qv_fuzz::read_file(std::string(QV_TEST_DATA) +
                                               "/game/xml/locations/location_2_quests.xml"));
    seeds.add("texts.xml",
              qv_fuzz::read_file(std::string(QV_TEST_DATA) + "/game/xml/en/quests_en.xml"));
    seeds.add("pack_quests.xml", qv_fuzz::read_file(std::string(QV_SOURCE_DIR) +
                                                    "/content/xml/locations/location_1_quests.xml"));
    std::string deep = "<quests><q enabled_sub_quests=\"s\"><sub_quests><s><dialog>";
    for (int i = 0; i < 100; ++i)
        deep += "<question text=\"q\"><answer text=\"a\"><dialog>";
    seeds.add("deep.xml", deep);
    qv_fuzz::add_xml_shape_seeds(seeds, "quests");
}
