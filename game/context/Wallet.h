// The game's purse and progress as its parts change them: the money, the
// money earned over the whole game, the experience with the level it gives,
// and the day. A part that pays, earns or counts days takes this role only.
#pragma once
#include <cstdint>

namespace tavik::quorvanel {

class Wallet {
public:
    virtual ~Wallet() = default;

    virtual int32_t money() const = 0;
    virtual int32_t money_earned() const = 0;
    virtual void set_money(int32_t amount) = 0;
    // A negative sum gives 0; a positive amount also adds to the money
    // earned.
    virtual void add_money(int32_t amount) = 0;
    // Moves the level and the skill points with the experience; returns the
    // new level.
    virtual int32_t add_experience(int32_t amount) = 0;
    virtual int32_t experience() const = 0;
    virtual int32_t level() const = 0;
    virtual int32_t day() const = 0;

protected:
    Wallet() = default;
    Wallet(const Wallet&) = default;
    Wallet& operator=(const Wallet&) = default;
};

} // namespace tavik::quorvanel
