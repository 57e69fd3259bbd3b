#include "velk/sound/SoundManager.h"

#include <algorithm>
#include <cmath>

namespace Velk {

int VolumeToDB(double volume) {
    // Zero, negative and NaN volumes are silence; huge ones stay in range.
    if (!(volume > 0.0))
        return -10000;
    volume = std::min(volume, 1e9);
    const int db = static_cast<int>((std::log10(9.0 * volume + 1.0) - 1.0) * 2333.0);
    return db < -2000 ? -10000 : db;
}

} // namespace Velk
