// Session recordings (".dmo"): the whole file loaded as a "-play" run loads
// it, the first record read as the initial screen state, then the playback
// pass and the update gate run as the application's loop runs them, with the
// callers that consume their own records (registry, transfers, values).
#include <velk/app/SessionRecording.h>

#include <cstdlib>

#include "fuzz_support.h"
#include "support/null_player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    Velk::SessionRecording rec;
    std::string error;
    rec.playing = true;
    if (!rec.LoadBytes(data, size, "1.0", "fuzz.dmo", &error)) {
        qv_fuzz::tell("refused");
        return 0;
    }
    Velk::RecordedScreenState screen;
    rec.ReadInitialScreenState(&screen);
    qv_test::NullPlayer widgets;
    // Bounded: a stream of fillers could otherwise run for many updates.
    for (int i = 0; i < 20000 && rec.playing; ++i) {
        rec.ReplayRecordedInput(widgets);
        rec.ReplayRegistryRead();
        rec.ReplayRegistryWrite();
        rec.ReplayTransfer(7);
        Velk::Buffer value;
        rec.SyncBufferValue(value);
        std::string text = "text";
        rec.SyncStringValue(text);
        if (rec.playing && !rec.IsNextRecordDue())
            ++rec.UpdateCount();
        // The game is handed no step a live run could not take.
        if (rec.replayedStep != -1 && (rec.replayedStep < Velk::SessionRecording::kShortestStep ||
                                       rec.replayedStep > Velk::SessionRecording::kLongestStep))
            std::abort();
    }
    qv_fuzz::tell(rec.playing ? "still playing" : "played to the end");
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    Velk::SessionRecording r;
    r.recording = true;
    Velk::RecordedScreenState screen;
    screen.width = 800;
    screen.height = 600;
    screen.refreshRate = 60;
    r.RecordScreenState(screen);
    for (int u = 0; u <= 40; ++u) {
        r.UpdateCount() = u;
        switch (u) {
        case 2: r.RecordMouse(10, 12); break;
        case 3: r.RecordMouse(40, 12, 1, true); break;
        case 4: r.RecordMouse(40, 12, 1, false); break;
        case 7:
            r.RecordKeyDown(65);
            r.RecordCharacter(U'a');
            r.RecordCharacter(U'\U0001F600');
            r.RecordKeyUp(65);
            break;
        case 12: r.RecordRegistryRead(true, 4, std::string("\x01\x00\x00\x00", 4)); break;
        case 13: r.RecordRegistryWrite(true); break;
        case 14: {
            std::string content = "answer";
            r.RecordTransfer(7, 1, content);
            break;
        }
        case 15: {
            std::string text = "synced";
            r.SyncStringValue(text);
            break;
        }
        case 20:
            r.RecordWheel(-240);
            r.RecordMouse(39, 44, -1, true);
            r.RecordActivation(false);
            r.RecordMinimised(true);
            r.RecordHover(7, 8);
            r.RecordMouseLeave();
            r.RecordMouseLeft();
            r.RecordMouseEntered();
            r.RecordScreenState(screen);
            break;
        case 40: r.RecordClose(); break;
        default: break;
        }
        r.RecordStep(uint32_t(10 + u));
        r.RecordUpdateMark();
    }
    const std::vector<uint8_t> file = r.FileBytes("1.0");
    seeds.add("session.dmo", std::string(file.begin(), file.end()));
}
