/*
 * Counts the holders of the block shared by an informer and its watchers; whichever lets go last
 * deletes it, so a watcher may outlive the informer.
 */
#include "wendle/gui/VitalityInformer.h"

namespace tavik {

// With two watchers the count is 3; this leaves 2, and the second watcher to go deletes the block.
VitalityInformer::~VitalityInformer() {
    if (!block_)
        return;
    block_->alive = false;
    if (--block_->count <= 0)
        delete block_;
}

VitalityWatcher::VitalityWatcher(VitalityInformer& informer) {
    if (!informer.block_) {
        // One count for the informer, one for this watcher.
        informer.block_ = new VitalityInformer::Block{2, true};
    } else {
        ++informer.block_->count;
    }
    block_ = informer.block_;
}

VitalityWatcher::VitalityWatcher(const VitalityWatcher& other) : block_(other.block_) {
    ++block_->count;
}

VitalityWatcher& VitalityWatcher::operator=(const VitalityWatcher& other) {
    // Watchers of the same block, self-assignment included, need no change of count.
    if (other.block_ != block_) {
        ++other.block_->count;
        release();
        block_ = other.block_;
    }
    return *this;
}

VitalityWatcher::~VitalityWatcher() {
    release();
}

void VitalityWatcher::release() {
    if (--block_->count < 1)
        delete block_;
}

} // namespace tavik
