// One frame of a planted farm's day: three plants making products (some of
// them falling to the ground), getting hungry and being watered, with the
// controllers and lying products that this leaves; with an argument, that
// many bugs walk to the plants, eat them and wander, re-marking themselves
// on the way map every frame. The step runs every frame of the play screen,
// so it should stay far below a millisecond.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game/bugs/Bug.h"
#include "game/bugs/FarmBugs.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/Water.h"
#include "game/session/Game.h"
#include "game/shell/Factories.h"
#include "platform/files/folders.h"
#include "platform/system/random.h"
#include "wendle/properties/PropertyManagerSelecter.h"

namespace {

using namespace tavik::quorvanel;

const char* const kLocation = R"(<?xml version="1.0" encoding="utf-8"?>
<farm time="100000">
  <dynamic_obstacle name="barrel_1" position="50 500" dimensions="25 30"/>
  <dynamic_obstacle name="box_1" position="650 100" dimensions="50 30"/>
  <water_storage><level object="barrel_1" position="50 460" progress_height="4" capacity="1000"/></water_storage>
  <product_storage><level object="box_1" position="650 60" progress_height="4" capacity="1000"/></product_storage>
</farm>)";

const char* const kCommon = R"(<root><locations><bench_farm><farm><ridges><at_start>
  <ridge_1 position="100; 300" dimensions="50; 50"/><ridge_2 position="250; 300" dimensions="50; 50"/>
  <ridge_3 position="400; 300" dimensions="50; 50"/></at_start></ridges></farm></bench_farm>
</locations></root>)";

const char* const kVegetation = R"(<root><vegetations>
  <bush min_product_delay="1" max_product_delay="2" hunger_min="4" hunger_max="8">
    <nodes nodes_count="3"><node_1 offset="0; -20"/><node_2 offset="15; -10"/><node_3 offset="-15; -10"/></nodes>
    <products available_products="2"><product_1 product="apple"/><product_2 product="nut"/></products>
  </bush></vegetations></root>)";

const char* const kProducts = R"(<root><products><apple/><nut shooting="true"/></products></root>)";

// A folder with the location file and the property files, made once.
std::string bench_folder() {
    static const std::string folder = [] {
        const std::string dir =
            platform::temp_folder() + "qv_farm_bench_" + std::to_string(::getpid());
        std::filesystem::create_directories(dir + "/xml/locations");
        std::ofstream(dir + "/xml/locations/bench_farm.xml") << kLocation;
        std::ofstream(dir + "/common.xml") << kCommon;
        std::ofstream(dir + "/vegetation.xml") << kVegetation;
        std::ofstream(dir + "/product.xml") << kProducts;
        return dir;
    }();
    return folder;
}

void StepPlantedFarm(benchmark::State& state) {
    const std::string dir = bench_folder();
    if (::chdir(dir.c_str()) != 0) {
        state.SkipWithError("no bench folder");
        return;
    }
    register_game_factories();
    auto selecter = std::make_shared<tavik::wendle::PropertyManagerSelecter>();
    tavik::wendle::set_property_manager_selecter(selecter);
    selecter->register_property_manager(tavik::wendle::kCommonPropertyManagerId,
                                        dir + "/common.xml");
    selecter->register_property_manager(tavik::wendle::kLangPropertyManagerId, dir + "/lang.xml");
    selecter->register_property_manager("product", dir + "/product.xml");
    selecter->register_property_manager("vegetation", dir + "/vegetation.xml");
    selecter->close_files();
    {
        platform::srand(1);
        Game game{game_makers()};
        game.set_current_location("bench_farm");
        Farm& farm = *game.current_farm();
        for (int i = 0; i < 3; ++i) {
            auto bush = std::make_shared<Vegetation>();
            bush->reset_to("bush");
            farm.plant_random_ridge(bush);
        }
        farm.reset_field();
        for (int i = 0; i < state.range(0); ++i)
            farm.create_bug("ant", {500 + 25 * (i % 4), 150 + 60 * (i / 4)});
        int frame = 0;
        for (auto _ : state) {
            farm.update(0.032f);
            // Keep the plants alive and the field from filling up.
            if (++frame % 50 == 0) {
                farm.pour_all_plants();
                for (auto& lying : farm.flying_products())
                    lying.product()->set_gathered(true);
                for (const auto& ridge : farm.ridges())
                    if (Vegetation* plant = ridge->vegetation())
                        plant->products().clear_products();
                // Plants the bugs have eaten grow again.
                while (farm.has_empty_ridge()) {
                    auto bush = std::make_shared<Vegetation>();
                    bush->reset_to("bush");
                    if (!farm.plant_random_ridge(bush))
                        break;
                }
            }
        }
        if (static_cast<int64_t>(FarmBugs::of(farm)->bugs().size()) != state.range(0))
            state.SkipWithError("bugs were lost");
    }
    tavik::wendle::set_property_manager_selecter(nullptr);
}
BENCHMARK(StepPlantedFarm)->Arg(0)->Arg(8);

} // namespace
