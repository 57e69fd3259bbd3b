// The shader vocabulary of the device layer: a shader configuration as
// fifteen unsigned values, the pair of shaders made for one configuration,
// the dictionary from configurations to pairs with its stream format, the
// shaders processor's state and the table of shader constants. The device
// makes one dictionary and one processor and nothing fills them: all drawing
// uses the fixed-function pipeline.
//
// Stream bodies (little-endian): ShaderType is a version byte 0 and the
// fifteen values as 4-byte integers (61 bytes). ShadersDictionary is a
// version byte 0, a 4-byte count and, per entry in key order, the type's
// body and the pair's shared pointer. A count that is negative or larger
// than the bytes left fails the stream; entries read before a failure stay.
#pragma once
#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "t/Registry.h"

namespace tavik::g::d3d {

class Device;

class ShaderType : public io::Object {
public:
    static constexpr int kValues = 15;
    static constexpr uint32_t kBodyBytes = 1 + 4 * kValues;

    ShaderType() = default;
    ShaderType(const ShaderType&) = default;
    ShaderType& operator=(const ShaderType&) = default;

    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;

    // Lexicographic over the fifteen values, compared unsigned.
    std::strong_ordering operator<=>(const ShaderType& other) const {
        return values <=> other.values;
    }
    bool operator==(const ShaderType& other) const { return values == other.values; }

    std::array<uint32_t, kValues> values{};
};

// The vertex and pixel shaders of one configuration. Nothing here makes
// one; its body is empty.
class ShaderPair : public io::Object {
public:
    void write(io::OStream&) const override {}
    void read(io::IStream&) override {}
};

class ShadersDictionary : public io::Object {
public:
    using Map = std::map<ShaderType, std::shared_ptr<ShaderPair>>;

    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;

    // The entry of a type, inserted with an empty pair when missing.
    std::shared_ptr<ShaderPair>& entry(const ShaderType& type) { return map_[type]; }
    const Map& map() const { return map_; }

private:
    Map map_;
};

// The shading state of a device: bone matrices, the current configuration
// and default vectors. Nothing reads or changes it beyond construction.
class ShadersProcessor {
public:
    using Matrix = std::array<float, 16>;
    using Vector4 = std::array<float, 4>;
    using Vector3 = std::array<float, 3>;

    struct Entry {
        Device* device;
        ShadersProcessor* processor;
        ShaderType type;
        std::shared_ptr<ShaderPair> pair;
    };

    explicit ShadersProcessor(Device* device);

    Device* device;
    std::array<Matrix, 48> bones{};
    ShaderType current_type;
    std::vector<Entry> entries;
    int32_t counter = 1;
    bool flag = false;
    std::vector<uint32_t> first_array;
    std::vector<uint32_t> second_array;
    std::array<bool, 8> flags{};
    std::array<Vector4, 3> unit_w_vectors;
    Vector4 zero_vector{0, 0, 0, 0};
    Vector3 direction{-1, 0, 0};
    Vector3 ones{1, 1, 1};
};

// One shader constant: names, shader-language type, register, array flag.
struct ShaderParamDesc {
    const char* name;
    const char* declared_name;
    const char* type;
    uint32_t register_index;
    uint8_t is_array;
};
// The 20 constants.
const std::array<ShaderParamDesc, 20>& shader_params();

} // namespace tavik::g::d3d
