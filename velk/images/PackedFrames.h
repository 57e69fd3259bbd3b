// The description of a packed video: a VP8 video whose frames are atlases of
// the pictures of an animation. For each animation frame it names the video
// frame holding its pieces and the list of pieces (quads) that puts the
// picture together again; with the time of a frame, the size of a video
// frame and the loop and premultiplied-alpha flags.
//
// Read from a ".frames" object stream file beside the ".ivf" file:
//   int32 version (0, or 1 when the premultiplied byte follows)
//   frames: list of (int32 unused, int32 videoFrame, int32 quadList)
//   float32 frameTime, int32 frameWidth, int32 frameHeight
//   quad lists: list of lists of (int32 unused, left, top, right, bottom,
//               sourceX, sourceY as int32)
//   byte loop, [byte premultiplied]
// A list is an int32 count, or -2 followed by the count, then the elements.
//
// Reading never throws and never reserves from a stored count: a count below
// 0 or needing more bytes than are left fails the stream and leaves its list
// empty. A record that breaks what its users rely on (a quadList outside the
// quad lists, a frame time or size that is not above 0, a quad list of more
// than 8192 quads) is emptied, with one warning naming the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tavik::io {
class IStream;
}

namespace Velk {

class PackedFrames {
public:
    struct Frame {
        int32_t videoFrame = 0;
        int32_t quadList = 0;
    };
    struct Quad {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        int32_t sourceX = 0, sourceY = 0;
    };
    using QuadList = std::vector<Quad>;

    static constexpr size_t kMaxQuadsPerList = 8192;

    void load(const std::string& path);
    void read(tavik::io::IStream& stream);

    bool get_loop() const { return loop; }
    bool get_premultiplied() const { return premultiplied; }
    float get_frame_time() const { return frameTime; }
    int32_t get_frame_width() const { return frameWidth; }
    int32_t get_frame_height() const { return frameHeight; }
    int32_t get_frame_count() const { return int32_t(frames.size()); }
    int32_t get_video_frame(int i) const { return frames[size_t(i)].videoFrame; }
    int32_t get_quad_list_index(int i) const { return frames[size_t(i)].quadList; }
    const QuadList& get_quad_list(int i) const { return quadLists[size_t(i)]; }
    int32_t get_quad_list_count() const { return int32_t(quadLists.size()); }

    std::vector<Frame> frames;
    std::vector<QuadList> quadLists;
    float frameTime = 0;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    bool loop = false;
    bool premultiplied = false;

private:
    void check_rules(const std::string& source);
};

void read_frame_list(tavik::io::IStream& stream, std::vector<PackedFrames::Frame>& list);
void read_quad_list(tavik::io::IStream& stream, PackedFrames::QuadList& list);

} // namespace Velk
