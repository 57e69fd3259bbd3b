// Lets callbacks find out whether an object still exists. The informer makes
// a small shared block {count, alive} when it is first watched; a watcher
// holds the block, and destroying the informer clears alive. Counts are
// plain integers: main thread only.
#pragma once
#include <cstdint>

namespace tavik {

class VitalityWatcher;

class VitalityInformer {
public:
    VitalityInformer() = default;
    // A copy is a new object: it is watched by nobody.
    VitalityInformer(const VitalityInformer&) {}
    VitalityInformer& operator=(const VitalityInformer&) { return *this; }
    ~VitalityInformer();

private:
    friend class VitalityWatcher;
    struct Block {
        int32_t count = 0;
        bool alive = true;
    };
    Block* block_ = nullptr;
};

class VitalityWatcher {
public:
    explicit VitalityWatcher(VitalityInformer& informer);
    VitalityWatcher(const VitalityWatcher& other);
    VitalityWatcher& operator=(const VitalityWatcher& other);
    ~VitalityWatcher();

    // Whether the watched object still exists.
    bool alive() const { return block_->alive; }

private:
    void release();
    VitalityInformer::Block* block_;
};

} // namespace tavik
