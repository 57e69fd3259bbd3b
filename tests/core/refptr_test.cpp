/*
 * Checks how RefPtr shares one PtrRefs block among its holders. Each RefPtr adds one use and one
 * weak count; the object is deleted when uses reach zero, while the block stays until the weak
 * count does too. The tests read the block directly and compare it with the static counters in
 * Counted, which the fixture clears before each test because they outlive any one test.
 */
#include <gtest/gtest.h>

#include "t/RefPtr.h"

namespace {

struct Counted {
    static int alive;
    static int deleted;
    int value;
    explicit Counted(int v = 0) : value(v) { ++alive; }
    // Virtual because a RefPtr<Counted> may hold a Derived and delete it through the base type.
    virtual ~Counted() {
        --alive;
        ++deleted;
    }
};
int Counted::alive = 0;
int Counted::deleted = 0;

struct Derived : Counted {
    using Counted::Counted;
};

class RefPtrTest : public ::testing::Test {
protected:
    void SetUp() override { Counted::alive = Counted::deleted = 0; }
};

} // namespace

using tavik::RefPtr;

TEST_F(RefPtrTest, CopyAndReleaseMoveBothCounts) {
    RefPtr<Counted> a(new Counted(7));
    tavik::PtrRefs* block = a.refs();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->use_count, 1);
    EXPECT_EQ(block->weak_count, 1);
    {
        RefPtr<Counted> b = a;
        EXPECT_EQ(b.get(), a.get());
        EXPECT_EQ(block->use_count, 2);
        EXPECT_EQ(block->weak_count, 2);
        RefPtr<Counted> c;
        c = b;
        EXPECT_EQ(block->use_count, 3);
        // release() returns the uses left: c takes 3 down to 2, then b leaving the scope takes 2
        // down to 1.
        EXPECT_EQ(c.release(), 2);
        EXPECT_FALSE(c);
        EXPECT_EQ(block->weak_count, 2);
    }
    EXPECT_EQ(block->use_count, 1);
    EXPECT_EQ(block->weak_count, 1);
    EXPECT_EQ(Counted::deleted, 0);
    // The last holder goes here, so block must not be read afterwards; only the static counters
    // are.
    EXPECT_EQ(a.release(), 0);
    EXPECT_EQ(Counted::deleted, 1);
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(RefPtr<Counted>().release(), 0); // an empty pointer
}

TEST_F(RefPtrTest, WeakHolderKeepsTheBlockAfterTheObject) {
    RefPtr<Counted> a(new Counted);
    tavik::PtrRefs* block = a.refs();
    // Raised by hand from 1 to 2, so that reset() leaves 1 and the block can still be read.
    ++block->weak_count; // a weak holder of the block
    a.reset();
    EXPECT_EQ(Counted::deleted, 1);
    EXPECT_EQ(block->use_count, 0);
    EXPECT_EQ(block->weak_count, 1);
    // The last weak holder lets the block go (ASan checks it is freed once).
    if (--block->weak_count <= 0)
        block->destroy();
    EXPECT_EQ(Counted::deleted, 1);
}

TEST_F(RefPtrTest, ResetAdoptsOrCreatesABlock) {
    auto* object = new Derived(3);
    RefPtr<Counted> a(object);
    RefPtr<Counted> b;
    b.reset(object, a.refs()); // adopt the block of the object
    EXPECT_EQ(b.refs(), a.refs());
    EXPECT_EQ(a.use_count(), 2);
    EXPECT_EQ(a.refs()->weak_count, 2);
    // Counting the same holder twice would leave a use that nobody gives back.
    b.reset(object, a.refs()); // already held: nothing
    EXPECT_EQ(a.use_count(), 2);
    b.reset(nullptr);
    EXPECT_FALSE(b);
    EXPECT_EQ(a.use_count(), 1);

    RefPtr<Derived> d(new Derived(4));
    RefPtr<Counted> base = d; // converting copy shares the block
    EXPECT_EQ(base.refs(), d.refs());
    EXPECT_EQ(d.use_count(), 2);
    d.reset();
    base.reset();
    a.reset();
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(Counted::deleted, 2);
}

TEST_F(RefPtrTest, RefsIoFactoryMakesBlocksAtZero) {
    auto* object = new Counted(9);
    tavik::RefsIoFactory<Counted> factory(object);
    EXPECT_TRUE(factory.name().empty());
    auto* use = static_cast<int32_t*>(factory.create_obj());
    // create_obj() hands out the address of the use count, from which the block is found again.
    tavik::PtrRefs* block = tavik::PtrRefs::from_use_count(use);
    EXPECT_EQ(block->use_count_address(), use);
    EXPECT_EQ(block->use_count, 0);
    EXPECT_EQ(block->weak_count, 0);
    // Two pointers read to one object adopt the block.
    RefPtr<Counted> p1(object, block);
    // Starting from zero, two adoptions make exactly 2, so the two resets delete the object once.
    RefPtr<Counted> p2(object, block);
    EXPECT_EQ(block->use_count, 2);
    EXPECT_EQ(block->weak_count, 2);
    p1.reset();
    p2.reset();
    EXPECT_EQ(Counted::deleted, 1);

    // delete_obj releases a block that nothing adopted.
    tavik::RefsIoFactory<Counted> second(new Counted(1));
    auto* lone = static_cast<int32_t*>(second.create_obj());
    *lone = 1;
    // With one use and one weak count set by hand, delete_obj() also deletes the object: deleted
    // goes from 1 to 2.
    tavik::PtrRefs::from_use_count(lone)->weak_count = 1;
    second.delete_obj(lone);
    EXPECT_EQ(Counted::deleted, 2);
    EXPECT_EQ(Counted::alive, 0);

    void* memory = second.allocate();
    EXPECT_NE(memory, nullptr);
    ::operator delete(memory);
}
