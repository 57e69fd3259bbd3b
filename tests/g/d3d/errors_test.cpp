#include "d3d_fixture.h"

#include "g/d3d/ExcD3d.h"

using namespace tavik::g::d3d;
using d3d_test::D3dTest;

TEST_F(D3dTest, CheckResPassesSuccessAndLoss) {
    for (HRESULT hr : {D3D_OK, S_FALSE, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET})
        EXPECT_NO_THROW(check_res(hr)) << hr;
}

TEST_F(D3dTest, CheckResRaisesNamedFailures) {
    struct Case {
        uint32_t hr;
        const char* text;
    };
    for (const Case& c : {Case{0x8876086Cu, "D3DERR_INVALIDCALL"},
                          Case{0x8007000Eu, "E_OUTOFMEMORY"}, Case{0x80001234u, "Unknown"}}) {
        try {
            check_res(HRESULT(c.hr));
            ADD_FAILURE() << "no raise for " << c.text;
        } catch (const ExcD3d& e) {
            EXPECT_STREQ(e.what(), c.text);
            EXPECT_EQ(e.result(), HRESULT(c.hr));
        }
    }
    const std::string log = main_log();
    EXPECT_NE(log.find("[exception] error: class tavik::g::d3d::ExcD3d"), std::string::npos)
        << log;
    EXPECT_NE(log.find("inc/t/g/d3d/excd3d(50) : tavik::g::d3d::check_res : "),
              std::string::npos)
        << log;
}

namespace {
// Counts the texts it makes.
class CountingExc : public ExcD3d {
public:
    using ExcD3d::ExcD3d;
    static inline int describes = 0;

protected:
    void describe(char* buffer) const override {
        ++describes;
        ExcD3d::describe(buffer);
    }
};
} // namespace

TEST(ExcD3d, CopyKeepsTheTextAlreadyMade) {
    CountingExc::describes = 0;
    CountingExc e(D3DERR_NOTAVAILABLE);
    EXPECT_STREQ(e.what(), "D3DERR_NOTAVAILABLE");
    EXPECT_EQ(CountingExc::describes, 1);
    CountingExc copy(e);
    EXPECT_STREQ(copy.what(), "D3DERR_NOTAVAILABLE");
    EXPECT_EQ(copy.result(), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(CountingExc::describes, 1);
}
