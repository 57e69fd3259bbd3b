// The application's developer tools: the debug keys, screenshots, the video
// statistics box, the image memory page and the frame profile's switch and
// report. They read the program's state and write files beside it; they
// never change the game.
#include <lz4.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/files/findfile.h"
#include "platform/window/keys.h"
#include "platform/window/msgbox.h"
#include "t/Log.h"
#include "velk/app/FrameProfile.h"
#include "velk/app/FrameRateOverlay.h"
#include "velk/app/SessionRecording.h"
#include "velk/app/VelkAppBase.h"
#include "velk/common/Common.h"
#include "velk/common/ScopedCriticalSection.h"
#include "velk/d3d/TextureData.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/images/ImageLib.h"
#include "velk/sound/SoundManager.h"
#include "velk/widgets/WidgetManager.h"

namespace Velk {
namespace {

// Answers the debug keys and turns the program's state into pictures, text and a report page.
// HandleDebugKey leads from a key to the screenshot, the statistics box or the image report. The
// report runs in two phases: MeasureImage and CopyPixels fill an ImageRow for each image while
// rendererLock is held, then sorting, page building and encoding work on those copies with the
// lock free. A row's index after sorting names its picture and thumbnail, so the rows must keep
// their order from the page through to the files.
tavik::Logger debug_log("VelkAppBase", tavik::kLogInfo, 0);
tavik::Logger debug_error_log("VelkAppBase", tavik::kLogError, 0);

// The highest number ParseScreenshotNumber accepts from an existing file. TakeScreenshot still
// uses the number after it, 2147483647, and gives up beyond that.
constexpr int64_t kLargestScreenshot = 2147483646;
constexpr int kDumpFolderTries = 50;
constexpr int kThumbSize = 64;

std::string Narrow(const std::wstring& text) { return WStringToString(text); }

// A folder that exists or was just made; false (with a log line) when
// something else is in the way or it cannot be made.
bool EnsureFolder(const std::string& folder) {
    struct stat st;
    // stat follows links, so a link to a folder passes as a folder. Only the last part of the path
    // is made below; mkdir fails when the parent is absent.
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        debug_error_log.open_entry() << folder << " is not a folder";
        return false;
    }
    if (::mkdir(folder.c_str(), 0755) == 0)
        return true;
    debug_error_log.open_entry() << "cannot create " << folder << ": " << std::strerror(errno);
    return false;
}

// Removes whatever is named path: a folder with its contents, a file, or a
// link as a link (what it points to stays).
void RemoveEntry(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself. With stat, a link to a folder would reach DeleteFolderTree
    // as if it were the folder. A name that does not exist needs no work.
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        DeleteFolderTree(path);
    else
        ::unlink(path.c_str());
}

// An unknown format gives an empty string, never null, so callers can append the result or print
// it with %s without a check.
const char* TextureFormatName(int format) {
    switch (format) {
    case 1: return "A8R8G8B8";
    case 2: return "A4R4G4B4";
    case 4: return "R5G6B5";
    case 8: return "Palette8";
    default: return "";
    }
}

// The columns of the image memory page after the size, in page order.
enum Column {
    // The order matters three times: kColumnLabels is indexed by these values, the page prints its
    // columns in this order, and IsFlagColumn takes kVolatile to kHasTrans as one unbroken range.
    // A new column needs a label at the same place, and a byte column must stay out of that range.
    kBits, kPacked, kOpacity, kPalette, kTexture, kVolatile, kForced, kHasAlpha, kHasTrans,
    kNativeAlpha, kRLAlpha, kRLAdditive, kColumnCount
};
const char* const kColumnLabels[kColumnCount] = {
    "mBits", "PackedMemory", "OpacityMap", "Palletized", "Texture", "Volatile",
    "Forced", "HasAlpha", "HasTrans", "NativeAlpha", "RLAlpha", "RLAdditive"};
bool IsFlagColumn(int c) { return c >= kVolatile && c <= kHasTrans; }

// One image of the page, measured and copied under the renderer lock.
struct ImageRow {
    int width = 0, height = 0;
    int64_t amounts[kColumnCount] = {}; // bytes; for flags 1 when set
    bool present[kColumnCount] = {};
    int textureFormat = 0;
    int64_t total = 0;
    std::string path;
    std::vector<uint32_t> pixels; // ARGB, width * height
};

ImageRow MeasureImage(MemoryImage* image) {
    ImageRow row;
    const int64_t w = image->GetWidth(), h = image->GetHeight();
    row.width = int(w);
    row.height = int(h);
    row.path = image->name;
    // An absent column stores 0 whatever amount was passed, so the calls below can compute sizes
    // without checking first. A 100 x 50 image with colour indices counts 5000 index bytes plus
    // 1024 for 256 palette entries of 4 bytes, 6024 in all; its 32-bit pixels, if present, add
    // 20000.
    auto set = [&](Column c, bool has, int64_t amount) {
        row.present[c] = has;
        row.amounts[c] = has ? amount : 0;
    };
    set(kBits, image->HasBits(), w * h * 4);
    set(kPacked, image->HasCompressedBits(), image->compressedSize);
    set(kOpacity, image->opacityMap.GetMemorySize() > 0, image->opacityMap.GetMemorySize());
    set(kPalette, image->colorIndices != nullptr, w * h + 1024);
    if (TextureData* texture = image->textureData) {
        set(kTexture, true, texture->byteTotal);
        row.textureFormat = texture->pixelFormat;
    }
    set(kVolatile, image->isVolatile, 0);
    // Forced: our images have no such mark, so the column stays empty.
    set(kHasAlpha, image->hasTranslucency, 0);
    set(kHasTrans, image->hasTransparency, 0);
    set(kNativeAlpha, image->premultipliedNativeData != nullptr,
        image->palette ? 1024 : w * h * 4);
    set(kRLAlpha, image->alphaRunLengths != nullptr, w * h);
    set(kRLAdditive, image->additiveRunLengths != nullptr, w * h);
    // The flag columns say yes or no and are kept out of the byte total.
    for (int c = 0; c < kColumnCount; ++c)
        if (!IsFlagColumn(c))
            row.total += row.amounts[c];
    return row;
}

// The image's pixels without changing what the image keeps: its bits, its
// packed copy unpacked, or its palette looked up; black when it has none.
void CopyPixels(MemoryImage* image, ImageRow& row) {
    const size_t count = size_t(row.width) * size_t(row.height);
    row.pixels.assign(count, 0);
    // DumpProgramInfo already holds rendererLock here, so the order is rendererLock first, then
    // purgeLock. Code that needs both must take them in the same order or two threads can block
    // each other.
    ScopedCriticalSection guard(image->purgeLock);
    if (const uint32_t* bits = image->bits.load()) {
        std::memcpy(row.pixels.data(), bits, count * 4);
    } else if (image->compressedBits) {
        // The destination size is passed as the limit, so a damaged block cannot write past the
        // pixel buffer. The result is the number of bytes unpacked, or negative on an error.
        const int n = LZ4_decompress_safe(image->compressedBits,
                                          reinterpret_cast<char*>(row.pixels.data()),
                                          int(image->compressedSize), int(count * 4));
        // A failed or short unpacking may have left some pixels behind, so the whole buffer is
        // blackened again instead of showing half a picture.
        if (n != int(count * 4))
            std::fill(row.pixels.begin(), row.pixels.end(), 0u);
    } else if (image->palette && image->colorIndices) {
        for (size_t i = 0; i < count; ++i)
            row.pixels[i] = image->palette[image->colorIndices[i]];
    }
}

ImageLib::ImagePtr ImageOf(int width, int height, const uint32_t* pixels) {
    const size_t count = size_t(width) * size_t(height);
    // The pixels are copied because the Image is given the array itself through release, while the
    // caller keeps its own buffer.
    auto words = std::make_unique<uint32_t[]>(count);
    std::memcpy(words.get(), pixels, count * 4);
    return std::make_unique<ImageLib::Image>(width, height, words.release());
}

// 64 x 64 samples of the image at pixel centres, colours scaled by their
// alpha (transparent parts come out black).
ImageLib::ImagePtr Thumbnail(const ImageRow& row) {
    std::vector<uint32_t> thumb(size_t(kThumbSize) * kThumbSize);
    for (int y = 0; y < kThumbSize; ++y) {
        const int sy = std::min(row.height - 1, int((y + 0.5) * row.height / kThumbSize));
        for (int x = 0; x < kThumbSize; ++x) {
            const int sx = std::min(row.width - 1, int((x + 0.5) * row.width / kThumbSize));
            const uint32_t p = row.pixels[size_t(sy) * size_t(row.width) + size_t(sx)];
            const uint32_t a = p >> 24;
            // Scaling by alpha stands in for drawing over black, as the thumbnail is written as a
            // JPEG, which has no alpha. A red of 255 with alpha 128 becomes 128; with alpha 0 it
            // becomes 0.
            const uint32_t r = ((p >> 16) & 0xFF) * a / 255;
            const uint32_t g = ((p >> 8) & 0xFF) * a / 255;
            const uint32_t b = (p & 0xFF) * a / 255;
            thumb[size_t(y) * kThumbSize + size_t(x)] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    return ImageOf(kThumbSize, kThumbSize, thumb.data());
}

std::string Grouped(int64_t value) { return Narrow(FormatThousands(value)); }

std::string Cell(const ImageRow& row, int c) {
    // An empty cell still holds a space entity, so that its border is drawn and the columns stay
    // aligned.
    if (!row.present[c])
        return "<TD>&nbsp;</TD>";
    std::string cell = std::string("<TD>") + kColumnLabels[c];
    if (!IsFlagColumn(c))
        cell += "<BR>" + Grouped(row.amounts[c]);
    if (c == kTexture)
        cell += std::string(" ") + TextureFormatName(row.textureFormat);
    return cell + "</TD>";
}

std::string NumberedName(const char* format, size_t i) {
    char name[32];
    // The number is padded to at least four digits: 7 gives img0007.png and 12345 gives
    // img12345.png. snprintf cuts the name at the buffer's size instead of overrunning it.
    std::snprintf(name, sizeof name, format, unsigned(i));
    return name;
}

} // namespace

// Reads the number out of "image<digits>.png" and returns 0 for every other name, which
// TakeScreenshot's maximum then ignores. The prefix must match in case, the extension need not:
// "image12.PNG" gives 12, while "Image12.png", "image.png" and "image12a.png" give 0.
int64_t ParseScreenshotNumber(const std::string& name) {
    static const std::string prefix = "image";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    size_t i = prefix.size();
    int64_t value = 0;
    size_t digits = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i, ++digits) {
        // Ten digits are enough for the largest number allowed and cannot overflow 64 bits. An
        // eleventh digit rejects the name, even when the leading digits are zeros.
        if (digits >= 10)
            return 0;
        value = value * 10 + (name[i] - '0');
    }
    // Exactly four characters must follow the digits, which also keeps the loop below inside the
    // string.
    if (digits == 0 || name.size() - i != 4)
        return 0;
    for (size_t k = 0; k < 4; ++k)
        if (std::tolower(static_cast<unsigned char>(name[i + k])) != ".png"[k])
            return 0;
    return value <= kLargestScreenshot ? value : 0;
}

FrameRateOverlay& VelkAppBase::GetFrameRateOverlay() {
    // The overlay is made on first use, so a run that never asks for it never builds one.
    if (!mFrameRateOverlay)
        mFrameRateOverlay = std::make_unique<FrameRateOverlay>(this);
    return *mFrameRateOverlay;
}

void VelkAppBase::SetFrameProfiling(bool on) { TheFrameProfile().set_capture(on); }
bool VelkAppBase::GetFrameProfiling() const { return TheFrameProfile().capture(); }
void VelkAppBase::WriteFrameProfile() { TheFrameProfile().write_report(); }
void VelkAppBase::ClearFrameProfile() { TheFrameProfile().clear(); }

void VelkAppBase::ToggleDebugKeys() {
    mDebugKeysEnabled = !mDebugKeysEnabled;
    debug_log.open_entry() << (mDebugKeysEnabled ? "debug keys on" : "debug keys off");
    SessionRecording& rec = GetRecording();
    // While a session is being written, switching the debug keys also saves the recording at that
    // point, after a filler record.
    if (rec.Writing()) {
        rec.RecordFiller();
        SaveRecordingFile();
    }
}

// Returns true when the key is used up. DispatchQueuedInput then neither records it nor passes it
// to the widgets. F3 and F5 return false although they act, so the widgets still see them and a
// recording holds them.
bool VelkAppBase::HandleDebugKey(int key) {
    const bool shift = widgetManager->IsKeyDown(VK_SHIFT);
    const bool ctrl = widgetManager->IsKeyDown(VK_CONTROL);
    switch (key) {
    case VK_F3:
        if (shift) {
            // Shift steps through three display modes, 0, 1, 2 and back to 0, and always leaves
            // the display on; plain F3 only switches it on or off.
            mShowFPSMode = (mShowFPSMode + 1) % 3;
            mShowFPS = true;
        } else {
            mShowFPS = !mShowFPS;
        }
        widgetManager->MarkAllDirty();
        // Counting starts afresh when the display comes on, so the time it was off does not enter
        // the rate.
        if (mShowFPS)
            GetFrameRateOverlay().ResetCounters();
        return false;
    case VK_F5:
        mTriangleWireframe = !mTriangleWireframe;
        return false;
    case VK_F8:
        DumpVideoStats();
        return true;
    case VK_F10:
        if (ctrl) {
            // Any speed other than 0.25 goes to 0.25, and the next press goes to 1.0, not to the
            // speed that was set before. Ctrl is tested first, so it wins when Shift is held too.
            mSpeed = mSpeed == 0.25 ? 1.0 : 0.25;
        } else if (shift) {
            mStepMode = StepMode::kRun;
            // The clock and the accumulator start anew, or the time spent stopped would be made up
            // by a burst of updates.
            mLastTimerTime = TimeNow();
            mUpdateAccumulator = 0;
        } else {
            mStepMode = StepMode::kStepOne;
        }
        return true;
    case VK_F11:
        if (shift)
            DumpProgramInfo();
        else
            TakeScreenshot();
        return true;
    default:
        return false;
    }
}

void VelkAppBase::TakeScreenshot() {
    MemoryImage image;
    // The widgets are drawn again into a memory image of the application's own size, so the
    // picture does not depend on what the window shows or on what covers it.
    image.Create(GetWidth(), GetHeight());
    {
        Graphics g(&image);
        widgetManager->DrawWidgetsTo(g);
    }
    const std::string folder = GetAppDataDir() + "_screenshots";
    if (EnsureFolder(folder)) {
        // Numbering continues after the highest number found and leaves gaps alone: with
        // image1.png and image7.png present, the next file is image8.png. An empty folder starts
        // at 1.
        int64_t largest = 0;
        WIN32_FIND_DATAA found;
        HANDLE search = platform::FindFirstFileA((folder + "/*.png").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do
                largest = std::max(largest, ParseScreenshotNumber(found.cFileName));
            while (platform::FindNextFileA(search, &found));
            platform::FindClose(search);
        }
        // A name the listing could not see (another case, a link) is never
        // written over either.
        int64_t number = largest + 1;
        std::string path;
        for (;; ++number) {
            path = folder + "/image" + std::to_string(number) + ".png";
            struct stat st;
            // The limit is tested before the disk, so the loop ends even when every name up to it
            // is taken. Any failure of lstat counts as a free name; if the folder cannot be used,
            // the write below reports it.
            if (number > kLargestScreenshot + 1 || ::lstat(path.c_str(), &st) != 0)
                break;
        }
        if (number > kLargestScreenshot + 1)
            debug_error_log.open_entry() << "no screenshot number left in " << folder;
        else if (!ImageLib::WritePNGImage(path, ImageOf(image.GetWidth(), image.GetHeight(),
                                                        image.GetBits())
                                                    .get()))
            debug_error_log.open_entry() << "cannot write the screenshot " << path;
    }
    // The time spent here is no game time.
    mLastTimerTime = TimeNow();
    mUpdateAccumulator = 0;
}

void VelkAppBase::DumpVideoStats() {
    int64_t textureTotal = 0, packedTotal = 0, unpackedTotal = 0;
    // Indexed directly by pixelFormat, whose named values are 1, 2, 4 and 8; that is why there are
    // nine slots for four printed lines.
    int counts[9] = {};
    int64_t amounts[9] = {};
    size_t imageCount = 0;
    {
        ScopedCriticalSection guard(rendererLock);
        imageCount = memoryImages.size();
        for (MemoryImage* image : memoryImages) {
            TextureData* texture = image->textureData;
            if (!texture)
                continue;
            textureTotal += texture->byteTotal;
            // Keeps the index inside the arrays. A texture with a format outside the range still
            // counts in the total but in none of the format lines.
            if (texture->pixelFormat > 0 && texture->pixelFormat < 9) {
                ++counts[texture->pixelFormat];
                amounts[texture->pixelFormat] += texture->byteTotal;
            }
            // Each image with a texture goes to one of the two sums: its packed size if it has
            // packed bits, otherwise its texture's bytes. Images without a texture count only in
            // the number of images.
            if (image->HasCompressedBits())
                packedTotal += image->compressedSize;
            else
                unpackedTotal += texture->byteTotal;
        }
    }
    // Whole kilobytes, rounded down: 1535 bytes show as 1. From here on only the gathered numbers
    // are used, so rendererLock is not held while the message box waits for the user.
    auto kb = [](int64_t bytes) { return Narrow(FormatThousands(int32_t(bytes / 1024))); };
    std::string text;
    text += "3D-Mode is On (3D is Recommended on this system)\r\n";
    text += FormatString("VSyncUpdates is %s\r\n\r\n", mWaitForVSync ? "On" : "Off");
    text += FormatString("Num Images: %d\r\n", int(imageCount));
    text += FormatString("Num Sounds: %d\r\n", soundManager ? soundManager->GetNumSounds() : 0);
    text += "Texture Memory: " + kb(textureTotal) + " KB\r\n";
    text += "Usage memmory:\n";
    for (int format : {1, 2, 4, 8})
        text += FormatString("%s: %d - ", TextureFormatName(format), counts[format]) +
                kb(amounts[format]) + " KB\r\n";
    text += "Texture Packed Memory: " + kb(packedTotal) + " KB\r\n";
    text += "Texture UnPacked Memory: " + kb(unpackedTotal) + " KB\r\n";
    ShowMessageBoxNarrow(text, "Video Stats", platform::MB_OK);
}

void VelkAppBase::DumpProgramInfo() {
    // A fresh "_dump": whatever has the name goes (a link as a link), and
    // the folder is made again. Something that keeps it from being made is
    // given 5 s, then the report is not written.
    const std::string folder = GetAppDataDir() + "_dump";
    bool made = false;
    for (int attempt = 0; attempt < kDumpFolderTries && !made; ++attempt) {
        if (attempt > 0)
            SleepFor(100);
        RemoveEntry(folder);
        // mkdir fails if anything still has the name, so success proves that the folder is new and
        // empty. The errno reported below comes from the last of these attempts.
        made = ::mkdir(folder.c_str(), 0755) == 0;
    }
    if (!made) {
        debug_error_log.open_entry() << "cannot create " << folder << ": " << std::strerror(errno)
                                     << "; no image list written";
        return;
    }

    std::vector<ImageRow> rows;
    {
        ScopedCriticalSection guard(rendererLock);
        rows.reserve(memoryImages.size());
        // Pixels are copied under the lock because another thread could remove an image as soon as
        // it is released. The cost is a full 32-bit copy of every image at once, 3145728 bytes for
        // one of 1024 x 768.
        for (MemoryImage* image : memoryImages) {
            rows.push_back(MeasureImage(image));
            if (rows.back().width > 0 && rows.back().height > 0)
                CopyPixels(image, rows.back());
        }
    }
    // Largest first. The stable sort keeps images of equal size in the order in which they were
    // gathered.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ImageRow& a, const ImageRow& b) { return a.total > b.total; });

    const time_t now = ::time(nullptr);
    struct tm local;
    // asctime_r needs at least 26 bytes. If either call fails the page simply has an empty date.
    char date[32] = "";
    if (!::localtime_r(&now, &local) || !::asctime_r(&local, date))
        date[0] = '\0';

    int64_t grandTotal = 0;
    int64_t sums[kColumnCount] = {};
    for (const ImageRow& row : rows) {
        grandTotal += row.total;
        for (int c = 0; c < kColumnCount; ++c)
            sums[c] += row.amounts[c];
    }
    std::string page = "<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>";
    page += date;
    page += "</B></FONT><BR>";
    page += "Total Image Allocation: " + Grouped(grandTotal) + " bytes<BR>";
    page += "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>";
    for (size_t i = 0; i < rows.size(); ++i) {
        const ImageRow& row = rows[i];
        page += "<TR>";
        // Images without width or height have no pixels, so they get a table row but no link. The
        // writing loop at the end skips the same rows, and so each link has a file that was at
        // least attempted.
        if (row.pixels.empty())
            page += "<TD>&nbsp;</TD>";
        else
            page += "<TD><A HREF=" + NumberedName("img%04u.png", i) + "><IMG SRC=" +
                    NumberedName("thumb%04u.jpg", i) + " WIDTH=64 HEIGHT=64></A></TD>";
        page += FormatString("<TD ALIGN=RIGHT>%d x %d<BR>", row.width, row.height) +
                Grouped(row.total) + " bytes</TD>";
        for (int c = 0; c < kColumnCount; ++c)
            page += Cell(row, c);
        page += "<TD>" + (row.path.empty() ? std::string("&nbsp;") : row.path) + "</TD>";
        page += "</TR>";
    }
    page += "<TR><TD>Totals</TD><TD ALIGN=RIGHT>" + Grouped(grandTotal) + " bytes</TD>";
    for (int c = 0; c < kColumnCount; ++c)
        page += IsFlagColumn(c) ? std::string("<TD>&nbsp;</TD>")
                                : std::string("<TD>") + kColumnLabels[c] + "<BR>" +
                                      Grouped(sums[c]) + "</TD>";
    page += "<TD>&nbsp;</TD></TR>";
    page += "</TABLE></CENTER></BODY></HTML>";

    std::ofstream out(folder + "/imagelist.html", std::ios::binary | std::ios::trunc);
    out << page;
    out.flush();
    // The flush above brings out errors that buffering would hide until the file is closed.
    // Without the page the pictures would have no index, so none are written.
    if (!out) {
        debug_error_log.open_entry() << "cannot write " << folder << "/imagelist.html";
        return;
    }
    out.close();

    for (size_t i = 0; i < rows.size(); ++i) {
        const ImageRow& row = rows[i];
        if (row.pixels.empty())
            continue;
        const std::string imagePath = folder + "/" + NumberedName("img%04u.png", i);
        const std::string thumbPath = folder + "/" + NumberedName("thumb%04u.jpg", i);
        // A picture that cannot be written is logged and the loop goes on, so one failure does not
        // cost the rest.
        if (!ImageLib::WritePNGImage(imagePath, ImageOf(row.width, row.height, row.pixels.data()).get()))
            debug_error_log.open_entry() << "cannot write " << imagePath;
        if (!ImageLib::WriteJPEGImage(thumbPath, Thumbnail(row).get(), 90))
            debug_error_log.open_entry() << "cannot write " << thumbPath;
    }
}

} // namespace Velk
