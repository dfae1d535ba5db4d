// Writes the game's sounds as WAV files (16-bit PCM, mono) into the folder
// given on the command line: short effects at 44.1 kHz and looping music at
// 22.05 kHz. Everything is synthesised from fixed seeds, so every build writes
// the same bytes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The helpers effect() and at() have this rate built in, so a buffer made with them must also be
// written with it, or it plays at the wrong pitch and speed.
constexpr int kEffectRate = 44100;
// Half the effect rate, which halves the size of the long loops. Nothing above 11025 Hz can be
// represented in them.
constexpr int kMusicRate = 22050;
constexpr double kTau = 2 * std::numbers::pi;

using Buffer = std::vector<float>;

// ---- Output ---------------------------------------------------------------

void put16(std::string& out, int v) {
    // WAV wants the low byte first. Masking also handles negative samples: -1 becomes FF FF, its
    // two's complement form.
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Scales to the given peak and writes a 16-bit mono WAV.
bool writeWav(const std::string& path, Buffer samples, int rate, float peak) {
    // Starting just above zero keeps the division below defined when the buffer is silent or
    // empty.
    float top = 1e-9f;
    for (float s : samples) top = std::max(top, std::abs(s));
    // The loudest sample lands on peak whatever level the synthesis reached: with peak 0.9 it is
    // written as about 29490 of 32767. Amplitudes inside one sound therefore matter only relative
    // to each other.
    const float gain = peak / top;
    std::string out;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out += "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data header make 36, plus the samples.
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, static_cast<std::uint32_t>(rate));
    // Bytes per second, then bytes per sample frame and bits per sample. The three must agree with
    // each other and with the two-byte mono samples written below.
    put32(out, static_cast<std::uint32_t>(rate * 2));
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    // The clamp absorbs rounding in the gain, so a sample cannot pass 16 bits and wrap round to
    // the opposite sign.
    for (float s : samples) put16(out, static_cast<int>(std::lround(std::clamp(s * gain, -1.0f, 1.0f) * 32767)));
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // A stream that failed to open stays failed and ignores the write, so this test also catches a
    // folder that does not exist.
    if (!file) {
        std::fprintf(stderr, "make_sounds: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// ---- Building blocks --------------------------------------------------------

// xorshift32: tiny, and the same on every machine.
class Rng {
public:
    // The seed must not be zero: shifts and XORs of zero give zero, and the generator would return
    // the same value for ever.
    explicit Rng(std::uint32_t seed) : m_state(seed) {}
    float unit() {  // 0..1
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        // The top 24 bits fit a float exactly, so the result can be 0 but never reaches 1.
        return static_cast<float>(m_state >> 8) / static_cast<float>(1 << 24);
    }
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
    float noise() { return unit() * 2 - 1; }

private:
    std::uint32_t m_state;
};

// Chamberlin state-variable filter: low, band and high pass at once.
struct Svf {
    // The state carries over between samples, so each independent sound needs a filter of its own,
    // fed once per sample in order.
    float low = 0, band = 0;
    // Returns the high pass; callers wanting the others read low or band after the call. Less
    // damping rings longer: the door's wood uses 0.06, plain noise shaping about 1.
    float run(float in, float cutoff, float damping, int rate) {
        // Capping the cutoff at a sixth of the rate keeps f at 1 or below, as the filter becomes
        // unstable when f grows too large. The cap is 7350 Hz for effects and 3675 Hz for music,
        // so higher cutoffs passed in act as these.
        const float f = 2 * std::sin(static_cast<float>(std::numbers::pi) * std::min(cutoff, rate / 6.0f) / rate);
        // The order matters: low moves with the previous band, high is taken from the new low, and
        // band then follows that high.
        low += f * band;
        const float high = in - low - damping * band;
        band += f * high;
        return high;
    }
};

// Envelope that rises in a straight line to 1 over attack, then falls exponentially. The last
// argument is a time constant, not a length: after that many seconds about 37% is left, and after
// six about 0.25%.
float decay(float t, float attack, float seconds) {
    // Start times are rounded down to a sample, so a layer's first t can be slightly negative; it
    // must be silent there.
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / seconds);
}

// Note 69 is 440 Hz and twelve more doubles it, so 81 gives 880 Hz. Fractions are allowed, which
// the pad uses for detuning.
float midiHz(double note) { return static_cast<float>(440.0 * std::pow(2.0, (note - 69) / 12.0)); }

// Exponential tails never reach zero, so a cut buffer would end in a click. The ramp brings the
// very last sample to exactly 0; a buffer shorter than the fade is ramped over its whole length,
// and an empty one is left alone.
void fadeOut(Buffer& b, int rate, float seconds) {
    const auto n = std::min(b.size(), static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < n; ++i) b[b.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(n);
}

Buffer effect(float seconds) { return Buffer(static_cast<std::size_t>(seconds * kEffectRate), 0.0f); }

float at(std::size_t i) { return static_cast<float>(i) / kEffectRate; }

// ---- Effects ------------------------------------------------------------------

Buffer click() {
    Buffer b = effect(0.06f);
    Rng rng(11);
    Svf hp;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const float t = at(i);
        // Three layers with different decays: a 2200 Hz tone, a longer 620 Hz body at half level,
        // and a noise tick that is gone within a few milliseconds.
        const float tone = std::sin(static_cast<float>(kTau) * 2200 * t) * decay(t, 0.0005f, 0.006f);
        const float body = std::sin(static_cast<float>(kTau) * 620 * t) * decay(t, 0.0005f, 0.012f) * 0.5f;
        const float tick = hp.run(rng.noise(), 3000, 1.0f, kEffectRate) * decay(t, 0.0002f, 0.002f) * 0.6f;
        b[i] = tone + body + tick;
    }
    fadeOut(b, kEffectRate, 0.005f);
    return b;
}

Buffer shot() {
    Buffer b = effect(0.7f);
    Rng rng(23);
    Svf crack, tail;
    double phase = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const float t = at(i);
        // One noise sample feeds both filters, so the crack and the rumble come from the same
        // burst. A second draw here would also change every later sample.
        const float n = rng.noise();
        crack.run(n, 1000 + 8000 * std::exp(-t / 0.03f), 0.7f, kEffectRate);
        const float bang = crack.low * decay(t, 0.0005f, 0.02f);
        // The pitch falls from 120 Hz towards 45 Hz. Summing small phase steps keeps the wave
        // continuous while the frequency moves; multiplying the current frequency by t would bend
        // the pitch wrongly.
        phase += kTau * (45 + 75 * std::exp(-t / 0.04f)) / kEffectRate;
        const float boom = static_cast<float>(std::sin(phase)) * decay(t, 0.001f, 0.12f);
        tail.run(n, 700, 1.2f, kEffectRate);
        const float rumble = tail.low * decay(t, 0.004f, 0.18f) * 1.5f;
        // tanh rounds off the peaks where the layers add up, giving a denser sound than a hard
        // clip and keeping the sum within -1 to 1.
        b[i] = std::tanh(1.6f * (bang + 0.9f * boom + rumble));
    }
    fadeOut(b, kEffectRate, 0.05f);
    return b;
}

Buffer glassBreak() {
    Buffer b = effect(1.3f);
    // The noise loop draws once per sample before the shards draw anything, so changing the length
    // of this buffer also changes all the shards.
    Rng rng(37);
    Svf hiss;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const float t = at(i);
        const float h = hiss.run(rng.noise(), 2500, 0.8f, kEffectRate);
        b[i] = h * (decay(t, 0.0005f, 0.012f) + 0.35f * decay(t, 0.002f, 0.09f));
    }
    // Shards: bright partials struck mostly at the start, then a few late tinkles.
    auto ping = [&](float start, float hz, float amp, float length) {
        const auto first = static_cast<std::size_t>(start * kEffectRate);
        for (std::size_t i = first; i < b.size(); ++i) {
            const float t = at(i) - start;
            const float e = decay(t, 0.0008f, length);
            // The envelope is near zero during its attack too, so the time test stops the loop
            // from ending before the ping has sounded. Afterwards it saves work once the ping has
            // fallen below a ten-thousandth, a little over nine time constants in.
            if (t > 0.01f && e < 1e-4f) break;
            b[i] += amp * e * std::sin(static_cast<float>(kTau) * hz * t);
        }
    };
    for (int k = 0; k < 42; ++k) {
        // Squaring crowds the starts towards zero: r = 0.5 gives 0.075 s, so about half the shards
        // begin in the first quarter of the 0.3 s span.
        const float r = rng.unit();
        ping(0.3f * r * r, rng.range(2400, 9000), rng.range(0.1f, 0.45f), rng.range(0.04f, 0.25f));
    }
    for (int k = 0; k < 9; ++k) ping(rng.range(0.25f, 1.0f), rng.range(3000, 7500), rng.range(0.05f, 0.18f), rng.range(0.02f, 0.06f));
    fadeOut(b, kEffectRate, 0.05f);
    return b;
}

Buffer melonBurst() {
    Buffer b = effect(0.8f);
    Rng rng(41);
    Svf splat;
    double phase = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const float t = at(i);
        // The thump drops from 98 Hz towards 48 Hz, while the wet noise below closes from 1400 Hz
        // towards 300 Hz.
        phase += kTau * (48 + 50 * std::exp(-t / 0.05f)) / kEffectRate;
        const float thump = static_cast<float>(std::sin(phase)) * decay(t, 0.002f, 0.08f);
        splat.run(rng.noise(), 300 + 1100 * std::exp(-t / 0.09f), 0.5f, kEffectRate);
        const float wet = splat.band * decay(t, 0.003f, 0.13f) * 1.4f;
        b[i] = thump + wet;
    }
    // Drips and squelches as the pulp settles.
    for (int k = 0; k < 7; ++k) {
        const float start = rng.range(0.08f, 0.55f);
        const float centre = rng.range(350, 950);
        const float amp = rng.range(0.15f, 0.4f);
        // A fresh filter per drip, so no ringing leaks in from the one before.
        Svf drip;
        const auto first = static_cast<std::size_t>(start * kEffectRate);
        // 0.08 s is about four time constants of the drip's decay, so stopping there is hardly
        // audible.
        for (std::size_t i = first; i < b.size() && at(i) < start + 0.08f; ++i) {
            const float t = at(i) - start;
            // The centre climbs by 16% over the drip's 0.08 s, and the low damping makes the noise
            // ring near that pitch.
            drip.run(rng.noise(), centre * (1 + 2 * t), 0.25f, kEffectRate);
            b[i] += drip.band * amp * decay(t, 0.002f, 0.02f);
        }
    }
    // Done after the drips are mixed in, so that places where they overlap the splat are rounded
    // off together.
    for (float& s : b) s = std::tanh(1.3f * s);
    fadeOut(b, kEffectRate, 0.05f);
    return b;
}

Buffer door() {
    Buffer b = effect(1.45f);
    Rng rng(53);
    // The creak: stick-slip pulses at a wavering rate ringing two wood resonances.
    Svf woodA, woodB;
    // Time of the next pulse; zero makes the first one fall on the first sample.
    double next = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const float t = at(i);
        float pulse = 0;
        if (t < 0.9f && t >= next) {
            pulse = 1;
            // The parts add up to between 12 and 64 pulses a second, so the division below cannot
            // meet zero. Slow stretches are heard as separate knocks, fast ones as a rough tone.
            const float rate = 38 + 22 * std::sin(static_cast<float>(kTau) * 1.3f * t) + rng.range(-4, 4);
            next = t + 1.0 / rate;
        }
        // The filters turn single-sample pulses into decaying rings, and so must run on every
        // sample, including those where pulse is 0.
        woodA.run(pulse, 720, 0.06f, kEffectRate);
        woodB.run(pulse, 1430, 0.09f, kEffectRate);
        // The creak swells and dies away, but is heard from the first moment the door moves.
        const float shape = t < 0.9f ? std::pow(std::sin(static_cast<float>(std::numbers::pi) * t / 0.9f), 0.4f) : 0;
        // The power of 0.4 lifts the quiet ends of the swell: 0.03 s in, the plain sine is at
        // about 0.10 and the shape already at about 0.40.
        b[i] = (woodA.band + 0.6f * woodB.band) * shape * 0.5f;
    }
    // The latch lets go as the door starts to move.
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.03f * kEffectRate); ++i)
        b[i] += rng.noise() * decay(at(i), 0.0003f, 0.006f) * 0.5f;
    // The door meets its frame, then the latch.
    Svf thud;
    double phase = 0;
    // Impact comes at 0.93 s, just after the creak stops at 0.9 s. Its time restarts from zero
    // here, and the latch follows 0.07 s later, at 1.0 s.
    for (std::size_t i = static_cast<std::size_t>(0.93f * kEffectRate); i < b.size(); ++i) {
        const float t = at(i) - 0.93f;
        phase += kTau * (44 + 30 * std::exp(-t / 0.05f)) / kEffectRate;
        thud.run(rng.noise(), 380, 1.0f, kEffectRate);
        b[i] += static_cast<float>(std::sin(phase)) * decay(t, 0.002f, 0.14f) + thud.low * decay(t, 0.001f, 0.05f) * 2;
        const float latch = t - 0.07f;
        if (latch > 0) b[i] += rng.noise() * decay(latch, 0.0003f, 0.004f) * 0.5f;
    }
    fadeOut(b, kEffectRate, 0.08f);
    return b;
}

Buffer crush() {
    Buffer b = effect(0.75f);
    Rng rng(67);
    Svf rumble;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const float t = at(i);
        rumble.run(rng.noise(), 300, 1.0f, kEffectRate);
        b[i] = rumble.low * decay(t, 0.005f, 0.15f) * 2.5f;
    }
    // Crackles, dense at first and thinning out.
    for (int k = 0; k < 70; ++k) {
        // One draw sets both start and loudness, so later crackles are also weaker: r = 0.5 starts
        // at 0.125 s with its level scaled by 0.7, and r near 1 starts at about 0.5 s scaled by
        // 0.4.
        const float r = rng.unit();
        const float start = 0.5f * r * r;
        const float length = rng.range(0.002f, 0.008f);
        const float cutoff = rng.range(1500, 5000);
        const float amp = rng.range(0.3f, 1.0f) * (1 - r * 0.6f);
        Svf grain;
        const auto first = static_cast<std::size_t>(start * kEffectRate);
        // Six time constants leave about 0.25% of the crackle, so the cut is inaudible.
        for (std::size_t i = first; i < b.size() && at(i) < start + length * 6; ++i) {
            const float t = at(i) - start;
            grain.run(rng.noise(), cutoff, 0.6f, kEffectRate);
            b[i] += grain.low * amp * decay(t, 0.0003f, length);
        }
    }
    for (float& s : b) s = std::tanh(1.2f * s);
    fadeOut(b, kEffectRate, 0.05f);
    return b;
}

// A bright tone with a quick decay, for the pickup and full chimes.
void bell(Buffer& b, float start, float hz, float amp, float length) {
    // Frequency ratio and weight of each partial. The uneven ratios sound like metal, and dividing
    // the decay by the ratio makes high partials die first: with length 0.3 the top one has about
    // 0.056 s. Keep hz below about 4080, or the top partial passes half the effect rate and folds
    // back as a false pitch.
    constexpr std::array<std::pair<float, float>, 3> partials{{{1.0f, 1.0f}, {2.76f, 0.35f}, {5.4f, 0.12f}}};
    for (std::size_t i = static_cast<std::size_t>(start * kEffectRate); i < b.size(); ++i) {
        const float t = at(i) - start;
        float s = 0;
        for (const auto& [ratio, weight] : partials)
            s += weight * std::sin(static_cast<float>(kTau) * hz * ratio * t) * decay(t, 0.002f, length / ratio);
        // Adds to what is there, so bells can overlap. Each runs to the end of the buffer and
        // relies on the caller's fadeOut for a clean ending.
        b[i] += amp * s;
    }
}

Buffer pickup() {
    Buffer b = effect(0.4f);
    const std::array<float, 4> notes{81, 85, 88, 93};  // A5 C#6 E6 A6
    // Notes start 55 ms apart, much closer than they decay, so they blend into a chord. The last
    // begins at 0.165 s and has 0.235 s left to ring.
    for (std::size_t k = 0; k < notes.size(); ++k)
        bell(b, 0.055f * static_cast<float>(k), midiHz(notes[k]), 0.5f, 0.09f);
    fadeOut(b, kEffectRate, 0.04f);
    return b;
}

// One bell with a softer fifth above, for each star of a completed level; each star's player pitches it higher.
Buffer star() {
    Buffer b = effect(0.45f);
    bell(b, 0.0f, midiHz(88), 0.6f, 0.22f);     // E6
    bell(b, 0.015f, midiHz(95), 0.22f, 0.16f);  // B6
    fadeOut(b, kEffectRate, 0.05f);
    return b;
}

Buffer full() {
    Buffer b = effect(0.9f);
    // The first bell sounds alone; the next two strike together 0.12 s later while it still rings.
    bell(b, 0.0f, midiHz(79), 0.6f, 0.3f);   // G5
    bell(b, 0.12f, midiHz(84), 0.7f, 0.45f); // C6
    bell(b, 0.12f, midiHz(88), 0.25f, 0.4f); // E6
    fadeOut(b, kEffectRate, 0.08f);
    return b;
}

// ---- Music ------------------------------------------------------------------
//
// A track is rendered into a ring as long as the loop: whatever rings past the
// end (releases, echoes) lands at the start, so the loop has no seam.

struct Chord {
    int root = 0;  // semitone above C
    // Root, third and fifth in semitones above the same C. They are not folded back into one
    // octave: Am gives 9, 12 and 16.
    std::array<int, 3> tones{};
};

// Reads a capital A to G, an optional b or #, then an optional m for minor; anything after that is
// ignored. The letter indexes the table directly, so other first characters are not allowed.
Chord chord(const std::string& name) {
    static const std::array<int, 7> letters{9, 11, 0, 2, 4, 5, 7};  // A..G
    Chord c;
    c.root = letters[static_cast<std::size_t>(name[0] - 'A')];
    std::size_t i = 1;
    if (i < name.size() && (name[i] == 'b' || name[i] == '#')) {
        c.root += name[i] == '#' ? 1 : -1;
        ++i;
    }
    // Brings names that cross the octave back to 0..11: Cb is -1 and becomes 11, B# is 12 and
    // becomes 0.
    c.root = (c.root + 12) % 12;
    const bool minor = i < name.size() && name[i] == 'm';
    c.tones = {c.root, c.root + (minor ? 3 : 4), c.root + 7};
    return c;
}

struct Note {
    // Start in beats from the beginning of the tune, not of the bar.
    double beat;
    double beats;
    int midi;  // -1: rest
};

// "E5:1 G5:0.5 r:1": note names with octave, then length in beats.
std::vector<Note> melody(const std::string& text) {
    static const std::array<int, 7> letters{9, 11, 0, 2, 4, 5, 7};
    std::vector<Note> out;
    std::istringstream in(text);
    std::string word;
    double beat = 0;
    while (in >> word) {
        const auto colon = word.find(':');
        // std::stod throws when no number follows, which ends the program, since nothing here
        // catches it.
        const double beats = std::stod(word.substr(colon + 1));
        int midi = -1;
        if (word[0] != 'r') {
            std::size_t i = 1;
            int semitone = letters[static_cast<std::size_t>(word[0] - 'A')];
            if (word[i] == '#' || word[i] == 'b') {
                semitone += word[i] == '#' ? 1 : -1;
                ++i;
            }
            // The octave is a single digit, and MIDI numbers C4 as 60: A4 gives 12 * 5 + 9 = 69,
            // and G#5 gives 12 * 6 + 8 = 80.
            midi = 12 * (word[i] - '0' + 1) + semitone;
        }
        out.push_back({beat, beats, midi});
        // Rests advance the time as well, which is why they are stored as notes rather than
        // dropped.
        beat += beats;
    }
    return out;
}

// One cycle of a waveform built from harmonics, read with linear interpolation.
class Wavetable {
public:
    // The table has one entry more than a cycle, repeating the first, so that interpolating from
    // the last step can read i + 1 without a wrap test.
    explicit Wavetable(const std::function<float(int)>& weight) : m_table(kSize + 1) {
        // Twelve harmonics at most. A wave that uses them all passes half the music rate for notes
        // above about 918 Hz.
        for (int n = 1; n <= 12; ++n) {
            const float w = weight(n);
            if (w == 0) continue;
            for (int i = 0; i <= kSize; ++i) m_table[static_cast<std::size_t>(i)] += w * static_cast<float>(std::sin(kTau * n * i / kSize));
        }
    }
    // Phase counts cycles, not radians, and may grow without limit as its whole part is dropped:
    // 2.25 reads entry 512, a quarter of the way round.
    float operator()(double phase) const {
        const double x = (phase - std::floor(phase)) * kSize;
        const auto i = static_cast<std::size_t>(x);
        const auto f = static_cast<float>(x - static_cast<double>(i));
        return m_table[i] + f * (m_table[i + 1] - m_table[i]);
    }

private:
    static constexpr int kSize = 2048;
    std::vector<float> m_table;
};

class Track {
public:
    // The beat is a whole number of samples: 11025 at 120 bpm, 14700 at 90, 15750 at 84. A tempo
    // that does not divide evenly is rounded down, which makes it slightly faster. The constructor
    // uses m_beat to size m_dry, and m_dry to size m_wet, so those members must stay declared in
    // that order.
    Track(int bpm, int bars, const std::vector<std::string>& chords, std::uint32_t seed)
        : m_beat(kMusicRate * 60 / bpm), m_bars(bars), m_rng(seed), m_dry(static_cast<std::size_t>(m_beat * 4 * bars)),
          m_wet(m_dry.size()) {
        for (const std::string& c : chords) m_chords.push_back(chord(c));
    }

    const Chord& chordAt(int bar) const { return m_chords[static_cast<std::size_t>(bar) % m_chords.size()]; }
    int bars() const { return m_bars; }
    // Drum noise and the small level changes in music() share this generator, so adding or
    // reordering calls changes all later draws.
    Rng& rng() { return m_rng; }

    // A tone from a wavetable with attack, hold and release; wet notes also feed the echo.
    void tone(const Wavetable& wave, double beat, double beats, float hz, float amp, float attack, float release,
              float vibrato, bool wet) {
        const auto start = static_cast<std::int64_t>(beat * m_beat);
        const float hold = static_cast<float>(beats * m_beat / kMusicRate);
        // Five release constants leave under 1% of the level, so the note can stop there. It may
        // run past the end of the loop; add() wraps it.
        const auto count = static_cast<std::int64_t>((hold + release * 5) * kMusicRate);
        double phase = 0;
        for (std::int64_t i = 0; i < count; ++i) {
            const float t = static_cast<float>(i) / kMusicRate;
            float e = std::min(1.0f, t / attack);
            if (t > hold) e *= std::exp(-(t - hold) / release);
            // Vibrato waits 0.15 s, so short notes stay plain. A vibrato of 0.006 moves the pitch
            // by 0.6% each way.
            const float wobble = t > 0.15f ? 1 + vibrato * std::sin(static_cast<float>(kTau) * 5.2f * t) : 1;
            phase += hz * wobble / kMusicRate;
            add(start + i, amp * e * wave(phase), wet);
        }
    }

    // A plucked tone: quick attack, exponential fall.
    void pluck(const Wavetable& wave, double beat, float hz, float amp, float length, bool wet) {
        const auto start = static_cast<std::int64_t>(beat * m_beat);
        const auto count = static_cast<std::int64_t>(length * 6 * kMusicRate);
        double phase = 0;
        for (std::int64_t i = 0; i < count; ++i) {
            const float t = static_cast<float>(i) / kMusicRate;
            phase += hz / static_cast<double>(kMusicRate);
            add(start + i, amp * decay(t, 0.004f, length) * wave(phase), wet);
        }
    }

    void kick(double beat, float amp) {
        const auto start = static_cast<std::int64_t>(beat * m_beat);
        double phase = 0;
        for (int i = 0; i < kMusicRate / 3; ++i) {
            const float t = static_cast<float>(i) / kMusicRate;
            // Radians here, as std::sin reads the phase, unlike the cycles given to a Wavetable.
            // The pitch falls from 125 Hz towards 45 Hz.
            phase += kTau * (45 + 80 * std::exp(-t / 0.03f)) / kMusicRate;
            add(start + i, amp * decay(t, 0.002f, 0.11f) * static_cast<float>(std::sin(phase)), false);
        }
    }

    void snare(double beat, float amp) {
        const auto start = static_cast<std::int64_t>(beat * m_beat);
        Svf body;
        for (int i = 0; i < kMusicRate / 4; ++i) {
            const float t = static_cast<float>(i) / kMusicRate;
            body.run(m_rng.noise(), 1800, 0.9f, kMusicRate);
            const float ring = std::sin(static_cast<float>(kTau) * 185 * t) * decay(t, 0.001f, 0.04f);
            // The snare goes to the wet ring and so echoes; kick and hat stay dry to keep the beat
            // clear.
            add(start + i, amp * (body.band * decay(t, 0.002f, 0.07f) + 0.5f * ring), true);
        }
    }

    void hat(double beat, float amp) {
        const auto start = static_cast<std::int64_t>(beat * m_beat);
        Svf air;
        for (int i = 0; i < kMusicRate / 16; ++i) {
            const float t = static_cast<float>(i) / kMusicRate;
            const float h = air.run(m_rng.noise(), 6000, 0.8f, kMusicRate);
            add(start + i, amp * h * decay(t, 0.0005f, 0.015f), false);
        }
    }

    // The echo is a feedback delay around the ring; going round a few times settles it.
    Buffer mix(double echoBeats, float feedback, float wetLevel) {
        const auto n = static_cast<std::int64_t>(m_wet.size());
        // The delay must not exceed the loop, or the index below turns negative.
        const auto delay = static_cast<std::int64_t>(echoBeats * m_beat);
        Buffer echo = m_wet;
        // Each pass reads values it has already updated, so repeats build up in one sweep. The
        // first stretch instead reads the end of the ring from the previous pass, which is why one
        // pass is not enough. Feedback must stay below 1 for the repeats to fade.
        for (int pass = 0; pass < 3; ++pass)
            for (std::int64_t i = 0; i < n; ++i)
                echo[static_cast<std::size_t>(i)] = m_wet[static_cast<std::size_t>(i)] +
                                                    feedback * echo[static_cast<std::size_t>((i - delay + n) % n)];
        Buffer out(m_dry.size());
        // echo also contains the original note, so it is subtracted: the note keeps its full level
        // and wetLevel scales just the repeats. With feedback 0.35 and level 0.45 the first repeat
        // comes at about 0.16.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = m_dry[i] + m_wet[i] + wetLevel * (echo[i] - m_wet[i]);
        return out;
    }

private:
    void add(std::int64_t where, float v, bool wet) {
        const auto n = static_cast<std::int64_t>(m_dry.size());
        // The second modulo turns a negative position into a valid one, as % keeps the sign in
        // C++.
        const auto i = static_cast<std::size_t>(((where % n) + n) % n);
        (wet ? m_wet : m_dry)[i] += v;
    }

    int m_beat;  // samples per beat
    int m_bars;
    Rng m_rng;
    Buffer m_dry;
    Buffer m_wet;
    std::vector<Chord> m_chords;
};

const Wavetable& padWave() {
    // The four waves are built on first use and then shared by all tracks.
    static const Wavetable w([](int n) { return 1.0f / std::pow(static_cast<float>(n), 1.6f); });
    return w;
}
const Wavetable& fluteWave() {
    static const Wavetable w([](int n) { return n == 1 ? 1.0f : n == 2 ? 0.12f : n == 3 ? 0.18f : 0.0f; });
    return w;
}
const Wavetable& pluckWave() {
    // Odd harmonics falling with the square, 1, 1/9, 1/25, give a soft, hollow tone close to a
    // triangle wave.
    static const Wavetable w([](int n) { return n % 2 == 1 ? 1.0f / static_cast<float>(n * n) : 0.0f; });
    return w;
}
const Wavetable& bassWave() {
    static const Wavetable w([](int n) { return n == 1 ? 1.0f : n == 2 ? 0.3f : n == 3 ? 0.08f : 0.0f; });
    return w;
}

struct Style {
    int bpm;
    std::vector<std::string> chords;  // one per bar
    std::string tune;
    // Level on the first and third beats. With fourOnTheFloor the other two also get a kick, at
    // 0.7 of it.
    float kick;
    bool fourOnTheFloor;
    bool bassEighths;
    std::uint32_t seed;
};

// Empty when the tune does not fill the loop exactly: a wrong tune is a build error.
Buffer music(const Style& style, const char* name) {
    const std::vector<Note> tune = melody(style.tune);
    // Notes follow one another without gaps, so the end of the last one is the length of the tune.
    const double beats = tune.empty() ? 0 : tune.back().beat + tune.back().beats;
    if (std::abs(beats - 4.0 * static_cast<double>(style.chords.size())) > 1e-9) {
        std::fprintf(stderr, "make_sounds: the tune of %s lasts %g beats, not %zu\n", name, beats, 4 * style.chords.size());
        // main() takes the empty buffer as a failure and writes no file for it.
        return {};
    }
    Track track(style.bpm, static_cast<int>(style.chords.size()), style.chords, style.seed);
    for (int bar = 0; bar < track.bars(); ++bar) {
        const Chord& c = track.chordAt(bar);
        const double b0 = bar * 4.0;
        // Pad: the chord held for the bar, two slightly detuned voices per tone.
        for (int tone : c.tones)
            for (float detune : {-0.06f, 0.06f})
                track.tone(padWave(), b0, 4, midiHz(48 + tone + detune), 0.05f, 0.35f, 0.5f, 0, false);
        // Bass: root, and the fifth or the octave.
        const int root = 36 + c.root;
        // Eighths put every fourth note an octave up; otherwise the bar has the root on beat one
        // and the fifth on beat three.
        if (style.bassEighths) {
            for (int e = 0; e < 8; ++e)
                track.pluck(bassWave(), b0 + e * 0.5, midiHz(root + (e % 4 == 3 ? 12 : 0)), 0.28f, 0.18f, false);
        } else {
            track.pluck(bassWave(), b0, midiHz(root), 0.34f, 0.5f, false);
            track.pluck(bassWave(), b0 + 2, midiHz(root + 7), 0.26f, 0.45f, false);
        }
        // Arpeggio over the chord in eighths: up and back down.
        static const std::array<int, 8> order{0, 1, 2, 3, 2, 1, 0, 1};
        for (int e = 0; e < 8; ++e) {
            // Step 3 is not a chord tone but the root an octave higher. Over Am, steps 0 to 3 are
            // 69, 72, 76 and 81.
            const int k = order[static_cast<std::size_t>(e)];
            const int midi = 60 + (k == 3 ? c.tones[0] + 12 : c.tones[static_cast<std::size_t>(k)]);
            track.pluck(pluckWave(), b0 + e * 0.5, midiHz(midi), 0.055f + 0.01f * track.rng().unit(), 0.14f, true);
        }
        // A soft beat.
        for (int beat = 0; beat < 4; ++beat) {
            if (style.fourOnTheFloor || beat % 2 == 0) track.kick(b0 + beat, beat % 2 == 0 ? style.kick : style.kick * 0.7f);
            if (beat % 2 == 1) track.snare(b0 + beat, 0.1f);
            // The hat between beats is at least twice as loud as the one on the beat, which gives
            // the rhythm its lift.
            track.hat(b0 + beat + 0.5, 0.05f + 0.015f * track.rng().unit());
            track.hat(b0 + beat, 0.025f);
        }
    }
    // Notes are held for 0.9 of their length, so repeated pitches are heard as separate. Rests
    // have midi -1 and are skipped.
    for (const Note& n : tune)
        if (n.midi >= 0) track.tone(fluteWave(), n.beat, n.beats * 0.9, midiHz(n.midi), 0.2f, 0.02f, 0.12f, 0.006f, true);
    // Echoes come three quarters of a beat later, falling between the eighths, and so follow the
    // tempo.
    return track.mix(0.75, 0.35f, 0.45f);
}

// Twelve chords, so the tune must last 48 beats: 32 seconds at this tempo. Changing the number of
// chords means changing the tune by four beats for each.
const Style kMenu{
    90,
    {"C", "G", "Am", "F", "C", "G", "Am", "F", "Dm", "Em", "F", "G"},
    "E5:1 G5:1 C6:1.5 B5:0.5  D6:1 B5:1 G5:2  C6:1 A5:1 E5:1 A5:1  G5:1.5 F5:0.5 E5:1 C5:1 "
    "E5:0.5 F5:0.5 G5:1 E5:1 G5:1  B5:1 D6:1 B5:1 G5:1  A5:1.5 B5:0.5 C6:1 E6:1  D6:1 C6:1 A5:2 "
    "F5:1 A5:1 D6:2  E6:1 D6:1 B5:2  C6:1 A5:1 F5:1 A5:1  B5:1 D6:1 G5:1 r:1",
    0.42f,
    false,
    false,
    101};

// Sixteen bars at 120 bpm, also 32 seconds. The closing E chords are major, and their third is the
// G# in the last two bars of the tune.
const Style kLevel{
    120,
    {"Am", "F", "C", "G", "Am", "F", "C", "G", "Am", "F", "C", "G", "F", "G", "E", "E"},
    "A4:0.5 C5:0.5 E5:1 D5:0.5 C5:0.5 E5:1  F5:1 E5:0.5 C5:0.5 A4:2  G4:0.5 C5:0.5 E5:1 G5:1 E5:1  D5:1.5 B4:0.5 G4:2 "
    "E5:0.5 E5:0.5 A5:1 G5:0.5 E5:0.5 C5:1  F5:0.5 A5:0.5 C6:1 A5:1 F5:1  E5:0.5 G5:0.5 C6:1.5 B5:0.5 G5:1  "
    "B5:1 A5:0.5 G5:0.5 D5:2 "
    "A4:0.5 C5:0.5 E5:1 D5:0.5 C5:0.5 E5:1  F5:1 E5:0.5 C5:0.5 A4:2  G4:0.5 C5:0.5 E5:1 G5:1 E5:1  D5:1 G5:1 B5:2 "
    "A5:1 C6:1 A5:1 F5:1  B5:1 D6:1 B5:1 G5:1  G#5:1.5 E5:0.5 B4:1 E5:1  G#5:1 B5:1 E5:1 r:1",
    0.5f,
    true,
    true,
    202};

// The slowest of the three, with the softest kick, on alternate beats.
const Style kResult{
    84,
    {"F", "Dm", "Bb", "C", "F", "Dm", "Bb", "C", "Bb", "C", "Gm", "C"},
    "A5:2 C6:1 A5:1  F5:2 D5:2  D5:1 F5:1 Bb5:2  A5:1 G5:1 E5:2 "
    "F5:1 A5:1 C6:2  D6:1 C6:1 A5:2  Bb5:1 A5:1 F5:1 D5:1  E5:1 G5:1 C6:2 "
    "D6:2 Bb5:2  C6:1 G5:1 E5:2  D5:1 G5:1 Bb5:1 A5:1  G5:2 E5:1 r:1",
    0.36f,
    false,
    false,
    303};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sounds OUTPUT_DIR\n");
        return 2;
    }
    // The folder must already exist, as opening a file does not create it.
    const std::string dir = argv[1];
    // &= does not short-circuit as && would, so after one failure the other files are still tried
    // and each problem is reported.
    bool ok = true;
    // The click is a few milliseconds long: it needs the higher peak to be heard over the music.
    ok &= writeWav(dir + "/click.wav", click(), kEffectRate, 0.9f);
    ok &= writeWav(dir + "/glass_break.wav", glassBreak(), kEffectRate, 0.8f);
    ok &= writeWav(dir + "/melon_burst.wav", melonBurst(), kEffectRate, 0.8f);
    ok &= writeWav(dir + "/shot.wav", shot(), kEffectRate, 0.85f);
    ok &= writeWav(dir + "/door.wav", door(), kEffectRate, 0.85f);
    ok &= writeWav(dir + "/crush.wav", crush(), kEffectRate, 0.85f);
    ok &= writeWav(dir + "/pickup.wav", pickup(), kEffectRate, 0.75f);
    ok &= writeWav(dir + "/full.wav", full(), kEffectRate, 0.75f);
    ok &= writeWav(dir + "/star.wav", star(), kEffectRate, 0.75f);
    // The first entry spells out std::pair so that the element type can be deduced; the others are
    // converted to it.
    for (const auto& [name, style] : {std::pair{"music_menu", &kMenu}, {"music_level", &kLevel}, {"music_result", &kResult}}) {
        Buffer track = music(*style, name);
        // Music sits well under the effects: about -24 dBFS RMS against their -10 to -14.
        ok &= !track.empty() && writeWav(dir + "/" + name + ".wav", std::move(track), kMusicRate, 0.3f);
    }
    // Nonzero if any file failed, so a build step that runs this tool can stop. Wrong usage
    // returns 2 instead.
    return ok ? 0 : 1;
}
