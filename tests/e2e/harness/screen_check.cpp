#include "screen_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace qv_e2e {

Box Box::overlap(const Box& other) const {
    const int left = std::max(x, other.x), top = std::max(y, other.y);
    const int right = std::min(x + width, other.x + other.width);
    const int bottom = std::min(y + height, other.y + other.height);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

std::string to_string(const Box& box) {
    // GCC 12 at -O3 reports an overlapping copy of 2^63 bytes inside std::string
    // here, which cannot happen (GCC bug 105329): silenced for this statement only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    return "(" + std::to_string(box.x) + ", " + std::to_string(box.y) + ", " +
           std::to_string(box.width) + " x " + std::to_string(box.height) + ")";
#pragma GCC diagnostic pop
}

std::optional<std::string> text_at(const std::vector<SeenText>& texts, const std::string& path) {
    std::optional<std::string> joined;
    for (const SeenText& t : texts)
        if (t.part == path || (t.part.empty() && t.control == path))
            joined = joined ? *joined + " " + t.text : t.text;
    return joined;
}

std::string check_expected(const std::vector<SeenText>& texts, const ExpectedText& expected) {
    const std::optional<std::string> shown = text_at(texts, expected.path);
    if (!shown)
        return "expected \"" + expected.text + "\", nothing drawn there";
    if (*shown != expected.text)
        return "expected \"" + expected.text + "\", shown \"" + *shown + "\"";
    return {};
}

namespace {

// The least air, in pixels, between a text and a text or button beside it on
// its line: clearly more than the space between two words.
constexpr int kMinTextGap = 6;

std::string where(const SeenText& t) {
    return "control " + t.control +
           (t.part.empty() || t.part == t.control ? "" : " part " + t.part) + ", rect " +
           to_string(t.rect) + ", text \"" + t.text + "\"";
}

// A tip's tail's tip points at its target from at most 4 pixels inside its
// edge, and the tip's edge may come as far.
constexpr int kSlack = 4;

// True when the balloon covers the target deeper than that.
bool reaches_into(const Box& balloon, const Box& target) {
    const Box inner{target.x + kSlack, target.y + kSlack, target.width - 2 * kSlack, target.height - 2 * kSlack};
    return !balloon.overlap(inner.empty() ? target : inner).empty();
}

bool in_chain(const Clickable& c, const void* control) {
    return std::find(c.chain.begin(), c.chain.end(), control) != c.chain.end();
}

// Whether a point of the common part is the own point of both: a mask's
// transparent corner under another control is no overlap the player meets.
bool share_a_point(const Clickable& a, const Clickable& b, const Box& common) {
    for (int y = common.y; y < common.y + common.height; y += 2)
        for (int x = common.x; x < common.x + common.width; x += 2)
            if ((!a.hits || a.hits(x, y)) && (!b.hits || b.hits(x, y)))
                return true;
    return false;
}

// The air between two boxes that stand side by side, sharing rows; -1 when
// they overlap or share no row. A text's box is its font's full height, so
// lines one above the other, set at the font's spacing, meet without
// touching: only neighbours on a line are judged.
int gap_between(const Box& a, const Box& b) {
    const int rows = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    const int columns = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    return rows > 0 && columns <= 0 ? -columns : -1;
}

} // namespace

void mark_moving(std::vector<SeenText>& texts, const std::vector<SeenText>& previous) {
    for (SeenText& t : texts)
        t.moving = std::any_of(previous.begin(), previous.end(), [&t](const SeenText& p) {
            return p.control == t.control && p.part == t.part && p.text == t.text &&
                   (p.rect.x != t.rect.x || p.rect.y != t.rect.y);
        });
}

std::vector<std::string> layout_problems(const LayoutInput& in) {
    std::vector<std::string> problems;
    const Box window{0, 0, in.window_width, in.window_height};
    for (const SeenText& t : in.texts) {
        if (t.moving)
            continue;
        if (!window.contains(t.rect))
            problems.push_back(where(t) + ": runs out of the " + std::to_string(in.window_width) +
                               "x" + std::to_string(in.window_height) + " window");
        else if (!t.clip.contains(t.rect))
            problems.push_back(where(t) + ": cut by its clip " + to_string(t.clip));
        else if (!t.control_rect.contains(t.rect))
            problems.push_back(
                where(t) +
                (t.button ? ": the label does not fit its button " : ": outside its control ") +
                to_string(t.control_rect));
    }
    for (std::size_t i = 0; i < in.clickables.size(); ++i)
        for (std::size_t j = i + 1; j < in.clickables.size(); ++j) {
            const Clickable& a = in.clickables[i];
            const Clickable& b = in.clickables[j];
            if (in_chain(a, b.chain.front()) || in_chain(b, a.chain.front()))
                continue;
            const Box common = a.rect.overlap(b.rect);
            if (!common.empty() && share_a_point(a, b, common))
                problems.push_back("control " + a.path + ", rect " + to_string(a.rect) +
                                   ": overlaps control " + b.path + ", rect " + to_string(b.rect) +
                                   ", both taking clicks");
        }
    for (const TipPlace& tip : in.tips) {
        if (reaches_into(tip.balloon, tip.target))
            problems.push_back("control " + tip.path + ", rect " + to_string(tip.balloon) +
                               ": the tip covers what it points at " + to_string(tip.target));
        for (const Clickable& c : in.under_tips) {
            if (tip.self && in_chain(c, tip.self))
                continue;
            const Box common = tip.balloon.overlap(c.rect);
            if (!common.empty() && share_a_point(c, c, common))
                problems.push_back("control " + tip.path + ", rect " + to_string(tip.balloon) +
                                   ": the tip covers control " + c.path + ", rect " +
                                   to_string(c.rect) + ", which takes clicks");
        }
    }
    // A text is hidden, wholly or in part, by a button or a balloon drawn
    // after it, or by another control's text drawn over it. The shop's
    // buy and sell panel stands in the middle of the shop while it is open
    // and hides what lies below it on purpose.
    const auto panel = [](const std::string& path) {
        return path.rfind("root/buy_shop_item_screen/", 0) == 0;
    };
    for (const SeenText& t : in.texts) {
        if (t.moving || t.order < 0)
            continue;
        const Cover* over = nullptr;
        for (const Cover& c : in.covers)
            if (c.order > t.order && !panel(c.path) && !c.rect.overlap(t.rect).empty()) {
                over = &c;
                break;
            }
        if (over) {
            problems.push_back(where(t) + ": drawn under control " + over->path + ", rect " +
                               to_string(over->rect));
            continue;
        }
        for (const SeenText& later : in.texts)
            if (later.order > t.order && !later.moving && later.control != t.control &&
                !panel(later.control) && !later.rect.overlap(t.rect).empty()) {
                problems.push_back(where(t) + ": drawn under the text \"" + later.text +
                                   "\" of control " + later.control + ", rect " +
                                   to_string(later.rect));
                break;
            }
    }
    // Texts side by side keep a few pixels of air between them and from
    // the labelled buttons beside them: a text closer than that reads as
    // one with its neighbour. Texts of one control (the lines of a block)
    // and a button's own label are judged by the rules above; a picture
    // button's rectangle may be mostly its picture's clear margin, and is
    // left out.
    const auto labelled = [&in](const std::string& path) {
        return std::any_of(in.texts.begin(), in.texts.end(),
                           [&path](const SeenText& t) { return t.control == path; });
    };
    for (std::size_t i = 0; i < in.texts.size(); ++i) {
        const SeenText& t = in.texts[i];
        if (t.moving || t.order < 0)
            continue;
        for (std::size_t j = i + 1; j < in.texts.size(); ++j) {
            const SeenText& u = in.texts[j];
            if (u.moving || u.order < 0 || (u.control == t.control && u.part == t.part))
                continue;
            if (const int gap = gap_between(t.rect, u.rect); gap >= 0 && gap < kMinTextGap)
                problems.push_back(where(t) + ": " + std::to_string(gap) + " px from the text \"" +
                                   u.text + "\" of control " + u.control + ", rect " +
                                   to_string(u.rect));
        }
        for (const Cover& c : in.covers) {
            if (c.path == t.control || c.rect.contains(t.rect) || panel(c.path) ||
                !labelled(c.path))
                continue;
            if (const int gap = gap_between(t.rect, c.rect); gap >= 0 && gap < kMinTextGap)
                problems.push_back(where(t) + ": " + std::to_string(gap) + " px from control " +
                                   c.path + ", rect " + to_string(c.rect));
        }
    }
    for (const Framed& f : in.framed)
        if (!f.frame.contains(f.inner))
            problems.push_back("control " + f.path + ", rect " + to_string(f.inner) + ", " + f.what +
                               ": runs out of its frame " + to_string(f.frame));
    if (in.pointer && in.pointer->drawn) {
        const PointerState& p = *in.pointer;
        const int hot_x = p.drawn->x + p.hot_x, hot_y = p.drawn->y + p.hot_y;
        if (hot_x != p.x || hot_y != p.y)
            problems.push_back("pointer, rect " + to_string(*p.drawn) +
                               ": drawn with its hot spot at (" + std::to_string(hot_x) + ", " +
                               std::to_string(hot_y) + "), the pointer is at (" +
                               std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
    }
    return problems;
}

std::string utf8(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        const auto c = static_cast<uint32_t>(wc);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace qv_e2e

namespace qv_e2e {

namespace {

// A stretched tail is a needle about as wide at its root as the balloon's
// own tail (some 18 pixels) narrowing to its tip: judged by its middle line
// and its two sides.
constexpr double kTailRootHalf = 8;
// The tail's last pixels may enter what it points at.
constexpr double kTipEnd = 12;

struct Way {
    double ax, ay, bx, by;
    double length() const { return std::hypot(bx - ax, by - ay); }
};

std::vector<Way> needle(const std::pair<int, int>& root, const std::pair<int, int>& tip) {
    const auto [rx, ry] = root;
    const auto [tx, ty] = tip;
    return {{double(rx), double(ry), double(tx), double(ty)},
            {rx - kTailRootHalf, double(ry), double(tx), double(ty)},
            {rx + kTailRootHalf, double(ry), double(tx), double(ty)}};
}

// The part of the way inside the box's open inside, as fractions of the
// way from its start; nothing when the way misses it.
std::optional<std::pair<double, double>> inside_part(const Way& w, const Box& box) {
    if (box.empty())
        return std::nullopt;
    double from = 0, to = 1;
    const double dx = w.bx - w.ax, dy = w.by - w.ay;
    const auto clip = [&](double p, double q) {
        // p * t < q keeps the way inside one side's half plane.
        if (p == 0)
            return q > 0;
        const double t = q / p;
        if (p < 0)
            from = std::max(from, t);
        else
            to = std::min(to, t);
        return from < to;
    };
    if (clip(-dx, w.ax - box.x) && clip(dx, box.x + box.width - w.ax) && clip(-dy, w.ay - box.y) &&
        clip(dy, box.y + box.height - w.ay) && (to - from) * w.length() > 0.5)
        return std::pair{from, to};
    return std::nullopt;
}

bool crosses(const std::vector<Way>& ways, const Box& box) {
    return std::any_of(ways.begin(), ways.end(), [&box](const Way& w) { return inside_part(w, box).has_value(); });
}

// The target less its 4-pixel rim, where a tail's tip lies.
Box inner_of(const Box& target) {
    const Box inner{target.x + kSlack, target.y + kSlack, target.width - 2 * kSlack, target.height - 2 * kSlack};
    return inner.empty() ? target : inner;
}

// A needle runs into its target farther back than its tip's end.
bool runs_across(const std::vector<Way>& ways, const Box& target) {
    const Box inner = inner_of(target);
    return std::any_of(ways.begin(), ways.end(), [&inner](const Way& w) {
        const std::optional<std::pair<double, double>> in = inside_part(w, inner);
        return in && (1 - in->first) * w.length() > kTipEnd;
    });
}

// What is wrong with the way a stretched tail leaves its balloon: from the
// balloon's top or bottom edge it goes outward, at least 16 pixels past that
// edge and not flatter than one pixel out for two along: a flatter needle
// lies across the screen rather than pointing.
std::optional<std::string> leaving_problem(const Box& balloon, const std::pair<int, int>& root,
                                           const std::pair<int, int>& tip) {
    const bool bottom = root.second >= balloon.y + balloon.height / 2;
    const int edge = bottom ? balloon.y + balloon.height : balloon.y;
    const int out = bottom ? tip.second - edge : edge - tip.second;
    if (out < 16)
        return std::string("its tail runs back over its own balloon");
    if (std::abs(tip.first - root.first) > 2 * out)
        return std::string("its tail runs along its balloon's edge");
    return std::nullopt;
}

} // namespace

std::vector<std::string> tip_problems(const TipView& tip, int window_width, int window_height) {
    std::vector<std::string> problems;
    const std::string where = "tip " + tip.id + ", rect " + to_string(tip.balloon);
    const Box window{0, 0, window_width, window_height};
    if (!window.contains(tip.balloon))
        problems.push_back(where + ": runs out of the " + std::to_string(window_width) + "x" +
                           std::to_string(window_height) + " window");
    if (tip.message_box) {
        if (!tip.target.empty() && !tip.balloon.overlap(tip.target).empty())
            problems.push_back(where + ": hides what it speaks of " + to_string(tip.target));
        return problems;
    }
    if (tip.target.empty()) {
        problems.push_back(where + ": nothing is known that it explains");
    } else {
        const Box near{tip.target.x - kSlack, tip.target.y - kSlack, tip.target.width + 2 * kSlack,
                       tip.target.height + 2 * kSlack};
        if (!near.contains(Box{tip.tail_x, tip.tail_y, 0, 0}))
            problems.push_back(where + ": its tail points at (" + std::to_string(tip.tail_x) + ", " +
                               std::to_string(tip.tail_y) + "), not at what it explains " +
                               to_string(tip.target));
        // A target bigger than the tip (a panel) is a region it may stand in.
        const bool region = long(tip.target.width) * tip.target.height >
                            long(tip.balloon.width) * tip.balloon.height;
        if (!region && reaches_into(tip.balloon, tip.target))
            problems.push_back(where + ": hides what it speaks of " + to_string(tip.target));
    }
    for (const auto& [name, box] : tip.objects) {
        // What it explains: an object at least half inside its target.
        const Box in_target = tip.target.overlap(box);
        if (!in_target.empty() && 2 * in_target.width * in_target.height >= box.width * box.height)
            continue;
        if (!tip.balloon.overlap(box).empty())
            problems.push_back(where + ": covers " + name + " " + to_string(box));
    }
    for (const SeenText& t : tip.texts)
        if (!tip.balloon.overlap(t.rect).empty())
            problems.push_back(where + ": covers the text \"" + t.text + "\" of control " +
                               t.control + ", rect " + to_string(t.rect));
    for (const Clickable& c : tip.clickables) {
        const Box in_target = tip.target.overlap(c.rect);
        if ((tip.self && in_chain(c, tip.self)) ||
            (!in_target.empty() && 2 * in_target.width * in_target.height >= c.rect.width * c.rect.height))
            continue;
        const Box common = tip.balloon.overlap(c.rect);
        if (!common.empty() && share_a_point(c, c, common))
            problems.push_back(where + ": covers control " + c.path + ", rect " +
                               to_string(c.rect) + ", which takes clicks");
    }
    if (tip.tail_root) {
        const std::pair<int, int> end{tip.tail_x, tip.tail_y};
        const std::vector<Way> ways = needle(*tip.tail_root, end);
        if (const std::optional<std::string> leaving = leaving_problem(tip.balloon, *tip.tail_root, end))
            problems.push_back(where + ": " + *leaving);
        if (!tip.target.empty() && runs_across(ways, tip.target))
            problems.push_back(where + ": its tail runs across what it explains " + to_string(tip.target));
        // The target's own, or what holds it (the tail enters that on its
        // way to the target).
        const auto own = [&tip](const Box& box) {
            const Box in_target = tip.target.overlap(box);
            const long common = long(in_target.width) * in_target.height;
            return !in_target.empty() && (2 * common >= long(box.width) * box.height ||
                                          2 * common >= long(tip.target.width) * tip.target.height);
        };
        for (const auto& [name, box] : tip.objects)
            if (!own(box) && crosses(ways, box))
                problems.push_back(where + ": covers with its tail " + name + " " + to_string(box));
        for (const SeenText& t : tip.texts)
            if (crosses(ways, t.rect))
                problems.push_back(where + ": covers with its tail the text \"" + t.text + "\" of control " +
                                   t.control + ", rect " + to_string(t.rect));
        for (const Clickable& c : tip.clickables)
            if (!(tip.self && in_chain(c, tip.self)) && !own(c.rect) && crosses(ways, c.rect))
                problems.push_back(where + ": covers with its tail control " + c.path + ", rect " +
                                   to_string(c.rect) + ", which takes clicks");
    }
    return problems;
}

std::optional<Box> free_place(const TipView& tip, int window_width, int window_height) {
    if (tip.message_box || tip.target.empty())
        return std::nullopt;
    std::vector<std::pair<int, int>> shapes{{tip.balloon.width, tip.balloon.height}};
    shapes.insert(shapes.end(), tip.shapes.begin(), tip.shapes.end());
    std::vector<Box> kept_clear;
    const auto own = [&tip](const Box& box) {
        const Box in_target = tip.target.overlap(box);
        return !in_target.empty() && 2 * in_target.width * in_target.height >= box.width * box.height;
    };
    for (const auto& [name, box] : tip.objects)
        if (!own(box))
            kept_clear.push_back(box);
    for (const SeenText& t : tip.texts)
        kept_clear.push_back(t.rect);
    for (const Clickable& c : tip.clickables)
        if (!(tip.self && in_chain(c, tip.self)) && !own(c.rect))
            kept_clear.push_back(c.rect);
    const Box near{tip.target.x - kSlack, tip.target.y - kSlack, tip.target.width + 2 * kSlack,
                   tip.target.height + 2 * kSlack};
    const Box inner = inner_of(tip.target);
    // A tail from one of the places a balloon's tail hangs: short where it
    // already touches the target, else stretched to the target's nearest
    // point, leaving the balloon outward and crossing nothing kept clear.
    const auto tail_reaches = [&](const Box& at) {
        for (const int root_y : {at.y, at.y + at.height})
            for (const int root_x : {at.x + 20, at.x + at.width - 20}) {
                const std::pair<int, int> root{root_x, root_y};
                if (near.contains(Box{root_x, root_y, 0, 0}))
                    return true;
                const std::pair<int, int> end{std::clamp(root_x, inner.x, inner.x + inner.width),
                                              std::clamp(root_y, inner.y, inner.y + inner.height)};
                const std::vector<Way> ways = needle(root, end);
                if (!leaving_problem(at, root, end) && !runs_across(ways, tip.target) &&
                    std::none_of(kept_clear.begin(), kept_clear.end(), [&](const Box& b) {
                        const Box common = b.overlap(tip.target);
                        return 2L * common.width * common.height < long(tip.target.width) * tip.target.height &&
                               crosses(ways, b);
                    }))
                    return true;
            }
        return false;
    };
    constexpr int kGrid = 8;
    for (const auto& [width, height] : shapes) {
        if (width <= 0 || height <= 0)
            continue;
        for (int y = 0; y + height <= window_height; y += kGrid)
            for (int x = 0; x + width <= window_width; x += kGrid) {
                const Box at{x, y, width, height};
                if (reaches_into(at, tip.target))
                    continue;
                if (std::none_of(kept_clear.begin(), kept_clear.end(),
                                 [&at](const Box& b) { return !at.overlap(b).empty(); }) &&
                    tail_reaches(at))
                    return at;
            }
    }
    return std::nullopt;
}

std::vector<std::string> tutorial_ids(const std::string& xml) {
    std::vector<std::string> ids;
    std::size_t at = xml.find("<tutorial ");
    if (at == std::string::npos)
        return ids;
    const std::size_t end = xml.find('>', at);
    at += 10;
    while (at < end) {
        while (at < end && std::isspace(static_cast<unsigned char>(xml[at])))
            ++at;
        const std::size_t eq = xml.find('=', at);
        if (eq == std::string::npos || eq > end)
            break;
        std::string name = xml.substr(at, eq - at);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
            name.pop_back();
        const std::size_t open = xml.find('"', eq);
        const std::size_t close = open == std::string::npos ? open : xml.find('"', open + 1);
        if (close == std::string::npos || close > end)
            break;
        if (!name.empty() && name != "/")
            ids.push_back(name);
        at = close + 1;
    }
    return ids;
}

} // namespace qv_e2e
