// Renders the metronome's click sounds into resources/clicks/ as 48 kHz mono 16-bit WAV files,
// one per entry of the click-sound table, named "<index>-<name>.wav" ("00-classic-1.wav").
// The files are kept in the repository; run this only to change a sound:
//     render_click_sounds resources/clicks
//
// Every file starts with one silent sample (the patch's interpolating reader never reads
// sample 0) and the sound's first sample is loud, so a click starts on the sample it is
// scheduled for. Files end in silence.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int sampleRate = 48000;
constexpr double twoPi = 2.0 * std::numbers::pi;

// One sinusoid or square partial with an exponential decay and a pitch glide.
struct Partial {
    double frequency;
    double amplitude;
    double decay; // seconds to fall by 1/e
    double startFrequency = 0; // glide from this frequency (0: none)
    double glide = 0.02; // seconds the glide takes to fall by 1/e
    bool square = false;
};

// A burst of filtered noise starting at `at` seconds.
struct Noise {
    double amplitude;
    double decay;
    double low; // high-pass corner in Hz (0: none)
    double high; // low-pass corner in Hz (0: none)
    double at = 0;
};

struct Sound {
    const char* name;
    double seconds;
    std::vector<Partial> partials;
    std::vector<Noise> noises;
    double tremolo = 0; // Hz of an amplitude flutter (the jingles of a tambourine)
};

// One-pole filters: good enough to colour noise.
class OnePole {
public:
    OnePole(double corner, bool highPass)
        : highPass_(highPass)
        , coefficient_(corner > 0 ? std::exp(-twoPi * corner / sampleRate) : 0)
    {
    }
    double operator()(double x)
    {
        low_ = (1 - coefficient_) * x + coefficient_ * low_;
        return highPass_ ? x - low_ : low_;
    }

private:
    bool highPass_;
    double coefficient_;
    double low_ = 0;
};

std::vector<double> render(const Sound& sound, unsigned seed)
{
    const int frames = static_cast<int>(sound.seconds * sampleRate);
    std::vector<double> out(static_cast<size_t>(frames), 0.0);
    for (const Partial& p : sound.partials) {
        double phase = 0;
        for (int i = 0; i < frames; ++i) {
            const double t = double(i) / sampleRate;
            double f = p.frequency;
            if (p.startFrequency > 0)
                f += (p.startFrequency - p.frequency) * std::exp(-t / p.glide);
            // Cosine phase: the partial is at full level on the first sample.
            const double wave = p.square ? (std::cos(twoPi * phase) >= 0 ? 1.0 : -1.0) : std::cos(twoPi * phase);
            out[size_t(i)] += p.amplitude * std::exp(-t / p.decay) * wave;
            phase += f / sampleRate;
            phase -= std::floor(phase);
        }
    }
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (const Noise& n : sound.noises) {
        OnePole highPass(n.low, true);
        OnePole highPass2(n.low, true);
        OnePole lowPass(n.high, false);
        OnePole lowPass2(n.high, false);
        const int start = static_cast<int>(n.at * sampleRate);
        for (int i = start; i < frames; ++i) {
            const double t = double(i - start) / sampleRate;
            double x = uniform(random);
            if (n.low > 0)
                x = highPass2(highPass(x));
            if (n.high > 0)
                x = lowPass2(lowPass(x));
            out[size_t(i)] += n.amplitude * std::exp(-t / n.decay) * x;
        }
    }
    if (sound.tremolo > 0) {
        for (int i = 0; i < frames; ++i)
            out[size_t(i)] *= 0.6 + 0.4 * std::cos(twoPi * sound.tremolo * i / sampleRate);
    }
    // Fade the last 5 ms so the file ends in silence.
    const int fade = std::min(frames, sampleRate / 200);
    for (int i = 0; i < fade; ++i)
        out[size_t(frames - 1 - i)] *= double(i) / fade;
    double peak = 0;
    for (double v : out)
        peak = std::max(peak, std::abs(v));
    if (peak > 0)
        for (double& v : out)
            v *= 0.9 / peak;
    return out;
}

Partial tone(double f, double a, double decay) { return { f, a, decay }; }
Partial squareTone(double f, double a, double decay) { return { f, a, decay, 0, 0.02, true }; }
Partial glide(double f, double from, double glideSeconds, double a, double decay)
{
    return { f, a, decay, from, glideSeconds };
}

// A wooden or plastic block: a strong mode and two inharmonic ones, quickly damped.
Sound block(const char* name, double f)
{
    return { name, 0.12, { tone(f, 1.0, 0.025), tone(2.76 * f, 0.4, 0.012), tone(5.4 * f, 0.15, 0.006) },
        { { 0.5, 0.003, 2000, 0 } } };
}

Sound digital(const char* name, double f, bool square, double seconds, double second = 0)
{
    Sound s { name, seconds, {}, {} };
    const double decay = seconds / 3;
    s.partials.push_back(square ? squareTone(f, 1.0, decay) : tone(f, 1.0, decay));
    if (second > 0)
        s.partials.push_back(square ? squareTone(second, 0.6, decay) : tone(second, 0.6, decay));
    return s;
}

std::vector<Sound> sounds()
{
    std::vector<Sound> list;
    // Classic: the short, bright tick of a mechanical metronome, rising with each number.
    list.push_back(
        { "Classic 1", 0.06, { tone(1600, 1.0, 0.008), tone(3900, 0.5, 0.004) }, { { 0.8, 0.002, 3000, 0 } } });
    list.push_back(
        { "Classic 2", 0.08, { tone(2100, 1.0, 0.012), tone(5200, 0.5, 0.005) }, { { 0.8, 0.002, 3000, 0 } } });
    list.push_back(
        { "Classic 3", 0.10, { tone(2700, 1.0, 0.018), tone(6400, 0.5, 0.006) }, { { 0.9, 0.003, 3000, 0 } } });
    list.push_back(block("Block 1", 760));
    list.push_back(block("Block 2", 1020));
    list.push_back(block("Block 3", 1360));
    // Boom: a deep falling thud.
    list.push_back({ "Boom", 0.6, { glide(48, 140, 0.06, 1.0, 0.22) }, { { 0.15, 0.01, 0, 400 } } });
    // Claps: a few quick bursts of mid noise, then the room.
    list.push_back({ "Clap 1", 0.25, {},
        { { 0.8, 0.004, 800, 3000, 0 }, { 0.8, 0.004, 800, 3000, 0.010 }, { 0.8, 0.004, 800, 3000, 0.020 },
            { 1.0, 0.05, 800, 3000, 0.030 } } });
    list.push_back({ "Clap 2", 0.30, {},
        { { 0.8, 0.005, 1200, 5000, 0 }, { 0.8, 0.005, 1200, 5000, 0.013 }, { 1.0, 0.07, 1200, 5000, 0.026 } } });
    // Cowbells: two detuned square partials, the classic drum-machine bell.
    list.push_back(
        { "Cowbell 1", 0.35, { squareTone(540, 0.7, 0.09), squareTone(800, 0.7, 0.09) }, { { 0.2, 0.004, 2000, 0 } } });
    list.push_back({ "Cowbell 2", 0.35, { squareTone(680, 0.7, 0.08), squareTone(1010, 0.7, 0.08) },
        { { 0.2, 0.004, 2000, 0 } } });
    // Digital: plain electronic beeps, each pitch, wave and length its own.
    list.push_back(digital("Digital 1", 880, false, 0.06));
    list.push_back(digital("Digital 2", 1760, false, 0.06));
    list.push_back(digital("Digital 3", 440, true, 0.08));
    list.push_back(digital("Digital 4", 1320, true, 0.05));
    list.push_back(digital("Digital 5", 2640, false, 0.04));
    list.push_back(digital("Digital 6", 660, true, 0.12));
    list.push_back(digital("Digital 7", 990, false, 0.10, 1485));
    list.push_back(digital("Digital 8", 1175, true, 0.07, 1760));
    list.push_back(digital("Digital 9", 3520, false, 0.03));
    list.push_back(digital("Digital 10", 523, false, 0.15, 784));
    list.push_back({ "Digital 11", 0.09, { glide(1000, 3000, 0.015, 1.0, 0.03) }, {} });
    list.push_back({ "Digital 12", 0.09, { glide(2500, 800, 0.015, 1.0, 0.03) }, {} });
    list.push_back(digital("Digital 13", 1568, true, 0.04, 2093));
    // Hi hats: high noise, closed to open.
    list.push_back({ "Hi Hat 1", 0.08, {}, { { 1.0, 0.012, 7000, 0 } } });
    list.push_back({ "Hi Hat 2", 0.20, {}, { { 1.0, 0.04, 6000, 0 } } });
    list.push_back({ "Hi Hat 3", 0.50, {}, { { 1.0, 0.15, 5000, 0 } } });
    // Kicks: a pitch-dropping sine with a beater click.
    list.push_back({ "Kick 1", 0.4, { glide(55, 160, 0.03, 1.0, 0.12) }, { { 0.3, 0.002, 1500, 0 } } });
    list.push_back({ "Kick 2", 0.4, { glide(45, 220, 0.02, 1.0, 0.16) }, { { 0.5, 0.003, 2500, 0 } } });
    // Ride: many inharmonic metal modes and a wash of high noise, long.
    list.push_back({ "Ride", 0.8,
        { tone(420, 0.3, 0.4), tone(1150, 0.25, 0.35), tone(2310, 0.25, 0.3), tone(3470, 0.2, 0.3),
            tone(5120, 0.15, 0.25), tone(6890, 0.1, 0.2) },
        { { 0.4, 0.25, 4000, 0 } } });
    // Ring: a bell, its modes in the ratios of a struck bar.
    list.push_back({ "Ring", 0.9,
        { tone(880, 1.0, 0.35), tone(2429, 0.5, 0.2), tone(4752, 0.3, 0.12), tone(7858, 0.15, 0.08) }, {} });
    // Snaps: a very short crack of bright noise with a body tone.
    list.push_back({ "Snap 1", 0.06, { tone(1900, 0.3, 0.006) }, { { 1.0, 0.007, 1500, 6000 } } });
    list.push_back({ "Snap 2", 0.06, { tone(2600, 0.3, 0.006) }, { { 1.0, 0.009, 2500, 9000 } } });
    // Sticks: two drumsticks hit together, a hard short wooden knock.
    list.push_back({ "Stick 1", 0.05, { tone(1800, 1.0, 0.01), tone(4300, 0.5, 0.004) }, { { 0.6, 0.002, 1000, 0 } } });
    list.push_back(
        { "Stick 2", 0.05, { tone(2300, 1.0, 0.009), tone(5100, 0.5, 0.004) }, { { 0.6, 0.002, 1000, 0 } } });
    list.push_back(
        { "Stick 3", 0.05, { tone(3000, 1.0, 0.008), tone(6700, 0.5, 0.003) }, { { 0.6, 0.002, 1000, 0 } } });
    // Tambourine: jingles (high modes) fluttering over high noise.
    list.push_back({ "Tambourine", 0.35, { tone(5300, 0.3, 0.1), tone(6900, 0.3, 0.1), tone(8700, 0.25, 0.08) },
        { { 1.0, 0.09, 5000, 0 } }, 28 });
    return list;
}

std::string fileName(int index, const std::string& name)
{
    std::string slug;
    for (char c : name)
        slug += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%02d-", index);
    return prefix + slug + ".wav";
}

void put16(std::ofstream& out, uint16_t v)
{
    out.put(char(v & 0xff));
    out.put(char(v >> 8));
}
void put32(std::ofstream& out, uint32_t v)
{
    put16(out, uint16_t(v & 0xffff));
    put16(out, uint16_t(v >> 16));
}

bool writeWav(const std::filesystem::path& path, const std::vector<double>& sound)
{
    std::vector<int16_t> samples;
    samples.push_back(0); // the silent sample the reader skips
    for (double v : sound)
        samples.push_back(static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767)));
    samples.insert(samples.end(), 8, 0);
    std::ofstream out(path, std::ios::binary);
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, sampleRate);
    put32(out, sampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (int16_t s : samples)
        put16(out, static_cast<uint16_t>(s));
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const std::vector<Sound> list = sounds();
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string name = fileName(int(i), list[i].name);
        if (!writeWav(folder / name, render(list[i], unsigned(1000 + i)))) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
        std::printf("%s\n", name.c_str());
    }
    return 0;
}
