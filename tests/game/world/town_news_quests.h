// Two towns' quests of one step each, held by the baker, for the tests of a
// farm day seen from the town: whether the town has news after the day.
#pragma once

namespace town_news_quests {

// One question whose answers never change: no news.
inline constexpr const char* kQuiet = R"(
  <village enabled_sub_quests="chat">
    <sub_quests><chat holder="baker"><dialog><question talker="baker" text="Well?">
      <answer text="Fine"/></question></dialog></chat></sub_quests>
  </village>)";

// An answer offered one day after the snapshot: news after a day.
inline constexpr const char* kNewsAfterADay = R"(
  <village enabled_sub_quests="wait">
    <sub_quests><wait holder="baker"><dialog><question talker="baker" text="Ready?">
      <answer text="Yes"><active_if><day_delay delay="1" id="w"/></active_if></answer>
      <answer text="No"/></question></dialog></wait></sub_quests>
  </village>)";

} // namespace town_news_quests
