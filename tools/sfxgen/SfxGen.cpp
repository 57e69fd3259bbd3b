/*
 * Turns the lines of a sound description into samples and those into an output file. Run checks
 * the arguments, then synthesize walks the lines in order; each tone or note becomes a Voice that
 * render adds at once to one shared mix of doubles. A seed therefore acts only on the lines after
 * it, while the length and master volume are applied when all lines are read. Clipping to 16 bits
 * comes last. Errors in the description travel as exceptions up to Run, which turns them into its
 * message.
 */
#include "SfxGen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "OggWrite.h"
#include "t/Exception.h"

namespace sfxgen {

using contentdesc::Description;
using contentdesc::Line;

namespace {

enum class Wave { Sine, Square, Triangle, Noise };

// One sounding stretch, with times in seconds and from and to in Hz. Equal from and to hold the
// pitch; an attack or release of 0 means no ramp.
struct Voice {
    Wave wave = Wave::Sine;
    double start = 0, length = 0, from = 0, to = 0;
    double volume = 1, attack = 0, release = 0;
};

Wave wave_of(const Description& d, const Line& line) {
    if (line.words.size() < 2)
        throw d.error(line, "'" + line.words[0] + "' needs a wave: sine, square, triangle or noise");
    const std::string& w = line.words[1];
    if (w == "sine")
        return Wave::Sine;
    if (w == "square")
        return Wave::Square;
    if (w == "triangle")
        return Wave::Triangle;
    if (w == "noise")
        return Wave::Noise;
    throw d.error(line, "unknown wave '" + w + "' (sine, square, triangle or noise)");
}

// Reads "name value" pairs from `first` up to `last`.
void read_options(const Description& d, const Line& line, std::size_t first, std::size_t last, Voice& v,
                  double* beat, bool* hasTo) {
    // A non-null beat marks a 'notes' line, where 'for', 'freq' and 'to' count as unknown options.
    // Only 'to' writes through hasTo, so it may be null there.
    for (std::size_t i = first; i < last; i += 2) {
        const std::string& key = line.words[i];
        if (i + 1 >= last)
            throw d.error(line, "'" + key + "' needs a value");
        const double value = d.number(line, i + 1);
        if (key == "at")
            v.start = value;
        else if (key == "for" && !beat)
            v.length = value;
        else if (key == "freq" && !beat)
            v.from = v.to = value;
        else if (key == "to" && !beat) {
            // 'freq' sets both ends of the sweep, so 'to' has an effect only after it.
            v.to = value;
            *hasTo = true;
        } else if (key == "beat" && beat)
            *beat = value;
        else if (key == "volume")
            v.volume = value;
        else if (key == "attack")
            v.attack = value;
        else if (key == "release")
            v.release = value;
        else
            throw d.error(line, "unknown option '" + key + "'");
        // A negative volume is let through; it turns the wave upside down.
        if (value < 0 && key != "volume")
            throw d.error(line, "'" + key + "' cannot be negative");
    }
}

// Adds one voice to the mix, which grows when the voice ends beyond it. Samples already there are
// added to, so voices can overlap.
void render(const Voice& v, uint32_t seed, std::vector<double>& mix) {
    const auto first = static_cast<std::size_t>(std::llround(v.start * kRate));
    // The end is rounded and the start subtracted, rather than the length rounded, so consecutive
    // notes meet without gap or overlap. With notes of 0.25 s the first ends at 5512.5, rounded to
    // 5513; the second runs from there to 11025 and has 5512 samples.
    const auto count = static_cast<std::size_t>(std::llround((v.start + v.length) * kRate)) - first;
    if (mix.size() < first + count)
        mix.resize(first + count, 0.0);
    double phase = 0;
    // Unsigned arithmetic wraps, so a given seed yields the same noise on every run.
    uint32_t state = seed * 2654435761u + 12345u;
    double noise = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double f = v.length > 0 ? v.from + (v.to - v.from) * (t / v.length) : v.from;
        double env = v.volume;
        if (v.attack > 0 && t < v.attack)
            env *= t / v.attack;
        // Attack and release multiply, so where they overlap in a short note both lower the level.
        const double left = v.length - t;
        if (v.release > 0 && left < v.release)
            env *= left / v.release;
        const double before = phase;
        // The phase is summed step by step instead of computed from t, which keeps the wave
        // continuous while the frequency sweeps. Dropping the whole part keeps it within one
        // period; the sample uses the value before the step, so a voice starts at phase 0.
        phase += f / kRate;
        phase -= std::floor(phase);
        double s = 0;
        switch (v.wave) {
        case Wave::Sine:
            s = std::sin(2 * std::numbers::pi * before);
            break;
        case Wave::Square:
            s = before < 0.5 ? 1.0 : -1.0;
            break;
        case Wave::Triangle:
            // Rises from -1 at phase 0 to 1 at 0.5, then falls back; 0.25 and 0.75 both give 0.
            s = before < 0.5 ? 4 * before - 1 : 3 - 4 * before;
            break;
        case Wave::Noise:
            if (n == 0 || phase < before) { // one new value per period
                state = state * 1664525u + 1013904223u;
                // The upper 24 bits divided by 2^23 lie from 0 to just under 2, so the result lies
                // from -1 to just under 1.
                noise = static_cast<double>(state >> 8) / double(1u << 23) - 1.0;
            }
            s = noise;
            break;
        }
        mix[first + n] += s * env;
    }
}

} // namespace

// Counts semitones from a4, each a factor of 2^(1/12). For "f#5", f is 5 and the sharp makes it 6,
// so 12 + 6 - 9 = 9 and 440 * 2^(9/12) is about 740 Hz.
double note_frequency(const std::string& name) {
    static const int semis[] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g from c
    if (name.size() < 2 || name[0] < 'a' || name[0] > 'g')
        return -1;
    int semi = semis[name[0] - 'a'];
    std::size_t i = 1;
    if (name[i] == '#')
        ++semi, ++i;
    else if (name[i] == 'b')
        --semi, ++i;
    // Exactly one digit must remain. The length is tested first, so "c#" is refused before a digit
    // is looked for.
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '8')
        return -1;
    const int octave = name[i] - '0';
    const int fromA4 = (octave - 4) * 12 + semi - 9;
    return 440.0 * std::pow(2.0, fromA4 / 12.0);
}

Sound synthesize(const Description& d) {
    Sound sound;
    double length = -1, master = 1;
    uint32_t seed = 1;
    std::vector<double> mix;
    uint32_t voiceIndex = 0;
    for (const Line& line : d.lines()) {
        const std::string& key = line.words[0];
        if (key == "length" || key == "volume" || key == "seed" || key == "quality") {
            d.expect_words(line, 2, 2);
            const double value = d.number(line, 1);
            if (key == "length")
                length = value;
            else if (key == "volume")
                master = value;
            else if (key == "seed")
                seed = static_cast<uint32_t>(d.integer(line, 1));
            else
                sound.quality = static_cast<float>(value);
        } else if (key == "tone") {
            Voice v;
            v.wave = wave_of(d, line);
            bool hasTo = false;
            read_options(d, line, 2, line.words.size(), v, nullptr, &hasTo);
            if (v.length <= 0 || v.from <= 0)
                throw d.error(line, "a tone needs 'for' and 'freq'");
            // Every tone takes the next seed, so two noise tones do not repeat each other.
            render(v, seed + voiceIndex++, mix);
        } else if (key == "notes") {
            Voice v;
            v.wave = wave_of(d, line);
            const auto colon = std::find(line.words.begin(), line.words.end(), ":");
            if (colon == line.words.end())
                throw d.error(line, "'notes' needs ':' before its notes");
            const auto split = static_cast<std::size_t>(colon - line.words.begin());
            double beat = 0;
            read_options(d, line, 2, split, v, &beat, nullptr);
            if (beat <= 0)
                throw d.error(line, "'notes' needs a 'beat' length");
            double at = v.start;
            for (std::size_t i = split + 1; i < line.words.size(); ++i) {
                std::string note = line.words[i];
                long beats = 1;
                if (const auto star = note.find('*'); star != std::string::npos) {
                    char* end = nullptr;
                    // Without digits strtol answers 0, so "c4*" is refused just like "c4*0";
                    // "c4*2x" fails because text is left over.
                    beats = std::strtol(note.c_str() + star + 1, &end, 10);
                    if (*end || beats < 1)
                        throw d.error(line, "bad note length in '" + note + "'");
                    note.erase(star);
                }
                const double span = beat * static_cast<double>(beats);
                if (note != "-") {
                    const double f = note_frequency(note);
                    if (f < 0)
                        throw d.error(line, "unknown note '" + note + "'");
                    // Each note starts from a copy of the line's settings, so attack and release
                    // apply to every note anew.
                    Voice n = v;
                    n.start = at;
                    n.length = span;
                    n.from = n.to = f;
                    render(n, seed + voiceIndex, mix);
                }
                // Rests move the time on as well but render nothing, so a rest at the end does not
                // lengthen the mix.
                at += span;
            }
            // The index moves once per line: noise notes of one line share a seed and begin with
            // the same values.
            ++voiceIndex;
        } else {
            throw d.error(line, "unknown statement '" + key + "'");
        }
    }
    // A negative length means none was given. Otherwise the mix is cut or padded with silence; 0
    // empties it, which the next test reports.
    if (length >= 0)
        mix.resize(static_cast<std::size_t>(std::llround(length * kRate)), 0.0);
    if (mix.empty())
        throw d.error("the sound is empty");
    sound.samples.reserve(mix.size());
    for (double s : mix) {
        // Clamping comes before the conversion because summed voices can exceed the 16-bit range:
        // a sum of 1.5 at master 1 gives 49150.5 and is held at 32767.
        const double v = std::clamp(s * master * 32767.0, -32768.0, 32767.0);
        sound.samples.push_back(static_cast<int16_t>(std::lround(v)));
    }
    return sound;
}

std::string wav_bytes(const std::vector<int16_t>& samples, int channels, int rate) {
    std::string out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto u16 = [&](uint32_t v) {
        out.push_back(static_cast<char>(v));
        out.push_back(static_cast<char>(v >> 8));
    };
    const auto data = static_cast<uint32_t>(samples.size() * 2);
    const auto blockAlign = static_cast<uint32_t>(channels * 2);
    out += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
    u32(36 + data);
    out += "WAVEfmt ";
    u32(16);
    u16(1); // PCM
    u16(static_cast<uint32_t>(channels));
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate) * blockAlign);
    u16(blockAlign);
    u16(16);
    out += "data";
    u32(data);
    for (int16_t s : samples)
        u16(static_cast<uint16_t>(s));
    return out;
}

int Run(const std::vector<std::string>& args, std::string& message) {
    if (args.size() != 2) {
        message = "usage: sfxgen DESCRIPTION OUT.wav|OUT.ogg";
        return 1;
    }
    const std::string& out = args[1];
    const auto ext = out.size() >= 4 ? out.substr(out.size() - 4) : std::string();
    if (ext != ".wav" && ext != ".ogg") {
        message = out + ": the output must end in .wav or .ogg";
        return 1;
    }
    try {
        const Sound sound = synthesize(Description::load(args[0]));
        // The bytes are complete before write_file is called, so a faulty description leaves an
        // existing output as it was.
        contentdesc::write_file(out, ext == ".wav" ? wav_bytes(sound.samples, 1, kRate)
                                                   : oggwrite::encode(sound.samples, 1, kRate, sound.quality, 1));
        return 0;
    } catch (const contentdesc::DescriptionError& e) {
        message = e.what();
    } catch (const tavik::Exception& e) {
        message = args[0] + ": " + e.what();
    }
    return 1;
}

} // namespace sfxgen
