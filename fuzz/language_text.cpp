// A language's texts: the file loaded, texts read and changed by path, and
// the locked store written back as the text editor does.
#include <wendle/xml/LanguageText.h>

#include "fuzz_support.h"
#include "xml_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string path = qv_fuzz::write_file("texts.xml", data, size);
    tavik::wendle::LanguageText texts;
    texts.load(path);
    texts.set_locked(true);
    texts.get_text("root/tutorial");
    texts.get_text("root/tutorial/@level_up");
    texts.exists("root/a/b");
    texts.set_text("root/tutorial/@level_up", L"Level \u0D05");
    texts.remove("root/old");
    texts.save();
    texts.set_locked(false);
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    tavik::wendle::LanguageText texts;
    const std::string path = qv_fuzz::folder() + "/seed_texts.xml";
    texts.load(path);
    texts.set_text("root/tutorial", L"Water the plants");
    texts.set_text("root/tutorial/@level_up", L"Level %level%");
    texts.set_text("root/shop/caption", L"Sh\u00F6p");
    texts.save_as(path);
    seeds.add("written.xml", qv_fuzz::read_file(path));
    qv_fuzz::add_xml_shape_seeds(seeds, "root");
}
