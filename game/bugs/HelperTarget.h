// The helper's tasks and their choice. A task holds the path the helper walks
// (first node: the next to reach; last: the goal) and does its work when the
// helper arrives: walk about, gather a lying product, gather the products of
// a plant, water a hungry plant or fight a bug. The selector runs the current
// task every frame and chooses the next one by chance and the player's helper
// skills when there is none or the current one is done; a whistle makes the
// helper drop its task and take certainly another kind of work.
#pragma once
#include <functional>
#include <memory>

#include "game/farm/WayMap.h"
#include "t/math/Vector2.h"

namespace Velk {
class Image;
}

namespace tavik::quorvanel {

class Bug;
class Farm;
class Helper;
class Product;
class InventoryItem;
class Ridge;
class Vegetation;

// Up to 20 random nodes of the grid, each drawn column first, then row (no
// tries on a grid without nodes); false when none of them was free.
bool random_free_node(const WayMap& grid, WayMap::NodeIndex& node);

// Kind codes of the tasks.
enum HelperTaskKind : int32_t {
    kHelperProduct = 0,
    kHelperPour = 1,
    kHelperAttack = 2,
    kHelperNoWork = 4,
};

class HelperTarget {
public:
    explicit HelperTarget(int32_t kind) : kind_(kind) {}
    virtual ~HelperTarget();
    HelperTarget(const HelperTarget&) = delete;
    HelperTarget& operator=(const HelperTarget&) = delete;

    virtual void update(float dt);
    virtual bool is_done() const;
    virtual float speed_factor() const;
    // The task's icon; empty by default.
    virtual std::shared_ptr<Velk::Image> icon() const;

    int32_t kind() const { return kind_; }
    WayMap::Path& path() { return path_; }
    const WayMap::Path& path() const { return path_; }

protected:
    // The path from the helper's node to the free node nearest the target
    // (within 3 nodes); false (and no path) when there is none.
    bool plan_path(const Farm& farm, const WayMap::NodeIndex& from,
                   const WayMap::NodeIndex& target);

private:
    int32_t kind_;
    WayMap::Path path_;
};

// Walks to a random free node; done after a second or at the goal.
class HelperTargetWalk : public HelperTarget {
public:
    HelperTargetWalk(Farm* farm, const WayMap::NodeIndex& from);
    void update(float dt) override;
    bool is_done() const override;
    void set_time_left(float seconds) { time_left_ = seconds; }
    float time_left() const { return time_left_; }

private:
    Farm* farm_;
    float time_left_ = 1.0f;
};

// Gathers a product lying on the field.
class HelperTargetGatherProduct : public HelperTarget {
public:
    HelperTargetGatherProduct(Farm* farm, const WayMap::NodeIndex& from,
                              const WayMap::NodeIndex& product_node,
                              std::shared_ptr<Product> product,
                              std::shared_ptr<InventoryItem> plant);
    void update(float dt) override;
    bool is_done() const override;
    float speed_factor() const override;
    std::shared_ptr<Velk::Image> icon() const override;

private:
    Farm* farm_;
    std::shared_ptr<Product> product_;
    std::shared_ptr<InventoryItem> plant_;
    bool path_found_ = false;
};

// Gathers every product of a plant that the storage takes.
class HelperTargetGatherProductOnVegetation : public HelperTarget {
public:
    HelperTargetGatherProductOnVegetation(const WayMap::NodeIndex& from,
                                          std::shared_ptr<Vegetation> plant);
    ~HelperTargetGatherProductOnVegetation() override;
    void update(float dt) override;
    bool is_done() const override;
    float speed_factor() const override;
    std::shared_ptr<Velk::Image> icon() const override;

private:
    Farm* farm_ = nullptr;
    std::shared_ptr<Vegetation> plant_;
    bool path_found_ = false;
    std::shared_ptr<Product> default_product_;
};

// Waters a hungry plant.
class HelperTargetPourVegetation : public HelperTarget {
public:
    HelperTargetPourVegetation(Farm* farm, const WayMap::NodeIndex& from, Ridge* ridge);
    void update(float dt) override;
    bool is_done() const override;
    float speed_factor() const override;
    std::shared_ptr<Velk::Image> icon() const override;

private:
    Farm* farm_;
    Ridge* ridge_;
    bool path_found_ = false;
};

// Fights a bug: follows it when it moved more than 30 pixels since the path
// was planned, and strikes whenever it is in range.
class HelperTargetAttackBug : public HelperTarget {
public:
    HelperTargetAttackBug(Farm* farm, const WayMap::NodeIndex& from, std::shared_ptr<Bug> bug);
    void update(float dt) override;
    bool is_done() const override;
    float speed_factor() const override;
    std::shared_ptr<Velk::Image> icon() const override;

    const math::Point2<float>& planned_bug_position() const { return planned_; }

private:
    Farm* farm_;
    std::shared_ptr<Bug> bug_;
    bool path_failed_ = false;
    math::Point2<float> planned_;
};

std::unique_ptr<HelperTarget> make_walk_task(Farm* farm, const WayMap::NodeIndex& from);
std::unique_ptr<HelperTarget> make_gather_product_task(Farm* farm, const WayMap::NodeIndex& from,
                                                       const WayMap::NodeIndex& product_node,
                                                       std::shared_ptr<Product> product,
                                                       std::shared_ptr<InventoryItem> plant);
std::unique_ptr<HelperTarget> make_gather_on_plant_task(const WayMap::NodeIndex& from,
                                                        std::shared_ptr<Vegetation> plant);
std::unique_ptr<HelperTarget> make_pour_task(Farm* farm, const WayMap::NodeIndex& from,
                                             Ridge* ridge);
std::unique_ptr<HelperTarget> make_attack_task(Farm* farm, const WayMap::NodeIndex& from,
                                               std::shared_ptr<Bug> bug);

class HelperTargetSelector {
public:
    explicit HelperTargetSelector(Helper* helper);
    ~HelperTargetSelector();
    HelperTargetSelector(const HelperTargetSelector&) = delete;
    HelperTargetSelector& operator=(const HelperTargetSelector&) = delete;

    // Runs the current task, or chooses one; chooses again when there is
    // none or it is done.
    void update(float dt);
    // Drops the task; for 750 ms no task is taken, then every kind is certain
    // but the one current at the whistle, which stays excluded for 10 s.
    void on_whistle();
    void drop_task();
    // Makes the task current (the last choice's kind stays).
    void set_task(std::unique_ptr<HelperTarget> task) { task_ = std::move(task); }
    HelperTarget* current_task() const { return task_.get(); }
    int32_t current_kind() const { return current_kind_; }
    int32_t whistled_kind() const { return whistled_kind_; }
    bool whistle_pending() const { return whistled_; }
    void choose_target();

private:
    struct Candidate {
        int32_t kind = kHelperNoWork;
        float distance = 0.0f;
        std::function<std::unique_ptr<HelperTarget>()> make;
    };

    int32_t current_kind_ = kHelperNoWork;
    int32_t whistled_kind_ = kHelperNoWork;
    // Seconds of game time since the last whistle (the day's steps, never a
    // clock: a replayed session must choose the same targets).
    float since_whistle_ = 1.0e9f;
    bool whistled_ = false;
    Helper* helper_;
    std::unique_ptr<HelperTarget> task_;
};

} // namespace tavik::quorvanel
