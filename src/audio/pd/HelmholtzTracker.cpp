#include "audio/pd/HelmholtzTracker.h"

#include "audio/pd/EngineFft.h"

#include <algorithm>
#include <cmath>
#include <m_pd.h>

namespace {

constexpr int defaultFrameSize = 1024;
constexpr float defaultBias = 0.2f;
constexpr float seekFraction = 0.85f;
// A frame that begins with near-silence (a note's onset) can be analysed from where the sound
// begins. Near-silence holds under a millionth of the frame's energy; shorter stretches than a
// 64th of the frame are no onset. The sounding part is analysed once it fills a quarter of the
// frame, and only for periods up to half its length, as shorter stretches or fewer periods read
// a few cents flat.
constexpr double quietShare = 1e-6;
constexpr int shortestQuietDivisor = 64;
constexpr int shortestSoundDivisor = 4;
// A peak this high says the input repeats at that lag, even where another peak is chosen.
constexpr float strongPeakHeight = 0.9f;
// Octave hold: the period chosen last time is taken to be two, three or four times the one a
// frame now takes (or the other way round) when it lies within this share of that multiple
// (about 35 cents; a note's pitch moves far less from one frame to the next, vibrato included).
// A longer held period is kept while the frame repeats at it better by at least the margin (of
// a peak height of 1): a low E whose fundamental lies 18 dB under its second harmonic makes a
// difference of about 0.05, a string whose fundamental has sunk 32 dB under it one of 0.016,
// while a note without that fundamental repeats no better (a little worse) there.
constexpr float holdTolerance = 0.02f;
constexpr float holdMargin = 0.005f;
// A new note at the shorter lag (a note played an octave up) repeats there about as well as the
// note before did at the held period in the last frame, about as well at the held period (a
// multiple of its own), and no worse than in the last frame. A frame that fails any of these
// holds the end of the note (cut off, or sinking into noise), whose longer lags suffer first.
constexpr float noteEndDrop = 0.02f;
constexpr float multipleMargin = 0.01f;
constexpr float fadingMargin = 0.001f;
// From a held period to one two to four times as long (an octave or more lower) only when the
// frame repeats better there by this much: in noise that leaves a note near the fidelity
// threshold, peak heights wander by up to about 0.01 from frame to frame, while a new note an
// octave lower, fundamental and all, repeats far better at its own period.
constexpr float switchMargin = 0.03f;

// A cut in the input (a dropped block) joins two parts of a note out of phase. Across it the
// frame differs from itself a period earlier by at least this share of the energy (a phase jump of
// about 40 degrees; smaller jumps hardly move a peak), while elsewhere it repeats within the rest
// share (noise 20 dB under the note makes about 0.01). Each cut leaves that pattern in a stretch of a
// period; a busy machine drops blocks in bursts, so a frame may hold several.
constexpr double breakShare = 0.25;
constexpr double restShare = 0.05;
// A note that begins where the frame stops repeating at the period followed and repeats at a lag
// that divides it (a note an octave or a twelfth up) is new, not a cut, when the frame repeats at
// that lag within this share from the break on.
constexpr double newNoteShare = 0.1;
// A note's period moves by up to this share from one frame to the next while it sways (a singer's
// vibrato of a semitone moves it by about 2.5 %) or steps by a semitone, even a semitone out of tune
// by a quarter tone either way; a lag that leaves the period followed by more is checked for a cut.
constexpr float stepShare = 0.09f;
// A note followed whose peak is at least this high is taken to be a note, however many cuts have
// lowered it; a lower peak may be one that noise made before a note began.
constexpr float clearNoteHeight = 0.3f;
// A period at least this many times the one followed (a note an octave or more lower) is taken only
// once frames half a frame apart agree on it: every frame that holds a cut may bridge it at the same
// lag, while the later one holds the cut near its start, where it weighs least.
constexpr float farLowerShare = 1.9f;

bool isValidFrameSize(int size) { return size == 128 || size == 256 || size == 512 || size == 1024 || size == 2048; }

} // namespace

HelmholtzTracker::HelmholtzTracker(int frameSize, int overlap, float bias)
{
    // Hold a reference on the engine's FFT tables so that freeing other FFT users
    // never releases them under us (which would make the next analysis allocate).
    mayer_init();
    setFrameSize(frameSize);
    setOverlap(overlap);
    setBias(bias == 0.0f ? defaultBias : bias);
}

HelmholtzTracker::~HelmholtzTracker() { mayer_term(); }

void HelmholtzTracker::setFrameSize(int frameSize)
{
    frameSize_ = isValidFrameSize(frameSize) ? frameSize : defaultFrameSize;
    ring_.assign(static_cast<size_t>(frameSize_), 0.0f);
    frame_.assign(static_cast<size_t>(frameSize_), 0.0f);
    processed_.assign(static_cast<size_t>(2 * frameSize_), 0.0f);
    peakIndices_.assign(static_cast<size_t>(frameSize_), 0);
    peakLags_.assign(static_cast<size_t>(frameSize_), 0.0f);
    peakHeights_.assign(static_cast<size_t>(frameSize_), 0.0f);
    peakCount_ = 0;
    heldPeriod_ = 0.0f;
    pendingLag_ = 0.0f;
    pendingFrames_ = 0;
    ringPosition_ = 0;
    // One transform of the new size here, on the sending thread, grows the engine's shared
    // FFT tables if they are too small, so the render thread never does.
    mayer_realfft(2 * frameSize_, processed_.data());
    std::fill(processed_.begin(), processed_.end(), 0.0f);
}

void HelmholtzTracker::setOverlap(int overlap)
{
    static constexpr int table[8] = { 1, 2, 1, 4, 1, 1, 1, 8 };
    overlap_ = (overlap >= 1 && overlap <= 8) ? table[overlap - 1] : 1;
}

void HelmholtzTracker::setBias(float bias) { bias_ = std::clamp(bias, 0.0f, 1.0f); }

void HelmholtzTracker::setOnsetAnalysis(bool on) { onsetAnalysis_ = on; }

void HelmholtzTracker::setMinRms(float minRms) { minRms_ = std::clamp(minRms, 0.0f, 1.0f); }

void HelmholtzTracker::setOctaveHold(bool on)
{
    octaveHold_ = on;
    heldPeriod_ = 0.0f;
    pendingLag_ = 0.0f;
    pendingFrames_ = 0;
}

void HelmholtzTracker::process(const float* input, float* output, int n)
{
    const int32_t hopMask = frameSize_ / overlap_ - 1;
    if ((ringPosition_ & hopMask) == 0)
        analyseFrame();
    float* ring = ring_.data();
    const float* processed = processed_.data();
    for (int i = 0; i < n; ++i) {
        const float sample = input[i]; // read before writing: the buffers may be one
        ring[ringPosition_] = sample;
        output[i] = processed[ringPosition_];
        ringPosition_ = (ringPosition_ + 1) % frameSize_;
    }
}

void HelmholtzTracker::analyseFrame()
{
    const int n = frameSize_;
    const float scale = 1.0f / std::sqrt(static_cast<float>(2 * n));
    float* processed = processed_.data();
    float* frame = frame_.data();
    const float* ring = ring_.data();
    for (int j = 0; j < n; ++j) {
        const float sample = ring[(ringPosition_ + j) % n];
        processed[j] = sample * scale;
        frame[j] = sample;
    }
    std::fill(processed + n, processed + 2 * n, 0.0f);
    findSoundStart();
    autocorrelate();
    normalise();
    pickPeak();
    ++framesAnalysed_;
}

// Analysed whole, a note's first frames hold its onset late in the frame, after silence. Each
// lag then compares the sound with the silence before it for its last τ samples, which lowers
// the peaks by about τ / (2 L) for L samples of sound: under the fidelity threshold until about
// ten periods have sounded, so a 150 Hz note waited for the whole frame (43 ms at 48 kHz), and
// when a peak did pass, its position was pulled flat (a note at −45 cents read a semitone low).
// Measured over the sounding part alone, a peak reaches 1 once the period has sounded twice.
void HelmholtzTracker::findSoundStart()
{
    soundStart_ = 0;
    quietEnergy_ = 0.0f;
    soundEnded_ = false;
    if (!onsetAnalysis_)
        return;
    const int n = frameSize_;
    const float* frame = frame_.data();
    const auto power = [frame](int j) { return static_cast<double>(frame[j]) * frame[j]; };
    double energy = 0.0;
    for (int j = 0; j < n; ++j)
        energy += power(j);
    const double quiet = quietShare * energy;
    double prefix = 0.0;
    int quietHead = 0;
    for (; quietHead < n && prefix + power(quietHead) <= quiet; ++quietHead)
        prefix += power(quietHead);
    if (energy > 0.0 && quietHead >= n / shortestQuietDivisor) {
        soundStart_ = quietHead;
        quietEnergy_ = static_cast<float>(prefix);
    }
    // A frame that ends in near-silence holds a note that has stopped: what it would find is
    // past, and would come late (by up to a frame: 256 ms at 8 kHz) as if it were a new pitch.
    double suffix = 0.0;
    int quietTail = 0;
    for (; quietTail < n && suffix + power(n - 1 - quietTail) <= quiet; ++quietTail)
        suffix += power(n - 1 - quietTail);
    soundEnded_ = energy > 0.0 && quietTail >= n / shortestQuietDivisor;
}

void HelmholtzTracker::forgetPeriod()
{
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    std::fill(processed_.begin(), processed_.end(), 0.0f);
    periodIndex_ = 0;
    periodLength_ = 0.0f;
    fidelity_ = 0.0f;
    shortestStrongPeriod_ = 0.0f;
    heldPeriod_ = 0.0f;
    pendingLag_ = 0.0f;
    pendingFrames_ = 0;
}

void HelmholtzTracker::autocorrelate()
{
    const int n = frameSize_;
    const int size = 2 * n;
    float* buffer = processed_.data();
    mayer_realfft(size, buffer);
    // Real parts sit at 0 … n, imaginary parts of bins 1 … n−1 at size−1 down to n+1.
    buffer[0] = buffer[0] * buffer[0];
    buffer[n] = buffer[n] * buffer[n];
    for (int k = 1; k < n; ++k) {
        const float re = buffer[k];
        const float im = buffer[size - k];
        buffer[k] = re * re + im * im;
        buffer[size - k] = 0.0f;
    }
    mayer_realifft(size, buffer);
}

void HelmholtzTracker::normalise()
{
    const int n = frameSize_;
    const int first = soundStart_;
    const int length = n - first;
    const int seek = soundSeek();
    float* buffer = processed_.data();
    const float* frame = frame_.data();
    const float r0 = std::max(0.0f, buffer[0] - quietEnergy_);
    buffer[0] = 1.0f;
    if (seek >= 2) {
        // floor: the energy of the sounding part at the minimum RMS.
        const float m = static_cast<float>(static_cast<double>(minRms_) / std::sqrt(1.0 / length));
        const float floor = m * m;
        double norm = 2.0 * static_cast<double>(std::max(r0, floor));
        for (int tau = 1; tau < seek; ++tau) {
            const double older = frame[first + tau - 1];
            const double newer = frame[n - tau];
            norm -= older * older + newer * newer;
            const float half = static_cast<float>(norm) * 0.5f;
            // With no minimum level set, silence would divide zero by zero: call it uncorrelated.
            buffer[tau] = half > 0.0f ? buffer[tau] / half : 0.0f;
        }
    }
    std::fill(buffer + std::max(seek, 1), buffer + n, 0.0f);
}

int HelmholtzTracker::soundSeek() const
{
    const int n = frameSize_;
    if (soundEnded_)
        return 0;
    if (soundStart_ == 0)
        return static_cast<int>(static_cast<float>(n) * seekFraction);
    const int length = n - soundStart_;
    if (length < n / shortestSoundDivisor)
        return 0;
    return std::min(static_cast<int>(static_cast<float>(n) * seekFraction), length / 2);
}

void HelmholtzTracker::pickPeak()
{
    const int n = frameSize_;
    const int seek = soundSeek();
    const float* value = processed_.data();
    const float bias = bias_ / static_cast<float>(n);

    int start = 1;
    while (start < seek && !(value[start] < 0.0f))
        ++start;

    int best = -1; // position in the peak list
    float bestScore = 0.0f;
    float bestOvershootScore = 0.0f;
    float firstStrongPeriod = 0.0f;
    peakCount_ = 0;
    for (int i = start; i <= seek - 2; ++i) {
        // A peak that lies exactly halfway between two lags has two equal values at its top;
        // the first of them stands for it (a 82.4 Hz note at 48 kHz lost its peak so).
        if (!(value[i] > value[i - 1] && value[i] >= value[i + 1]))
            continue;
        const float slope = value[i + 1] - value[i - 1];
        const float curvature = 2.0f * value[i] - value[i - 1] - value[i + 1];
        // The normalised autocorrelation never exceeds 1, but a parabola through a sharp peak
        // (a high note's period spans few samples) overshoots it, and by more when the peak
        // lies halfway between two lags than near one. That overshoot (up to about 1 % at
        // 2.3 kHz and 48 kHz) outweighs the bias on short lags and hands the choice to the peak
        // two periods out now and then, so heights count up to 1. Peaks that score the same
        // (only with no bias) are told apart by their interpolated heights as before.
        const float interpolated = value[i] + 0.5f * 0.5f * slope * slope / curvature;
        const float height = std::min(1.0f, interpolated);
        const float lag = static_cast<float>(i) + 0.5f * slope / curvature;
        const float weight = 1.0f - bias * static_cast<float>(i);
        const float score = weight * height;
        const float overshootScore = weight * interpolated;
        if (firstStrongPeriod == 0.0f && height >= strongPeakHeight)
            firstStrongPeriod = lag;
        peakIndices_[static_cast<size_t>(peakCount_)] = i;
        peakLags_[static_cast<size_t>(peakCount_)] = lag;
        peakHeights_[static_cast<size_t>(peakCount_)] = height;
        if (score > bestScore || (score == bestScore && overshootScore > bestOvershootScore)) {
            bestScore = score;
            bestOvershootScore = overshootScore;
            best = peakCount_;
        }
        ++peakCount_;
    }
    if (best >= 0 && octaveHold_) {
        const int free = best;
        best = heldPeak(free);
        const float lag = peakLags_[static_cast<size_t>(best)];
        const bool leaves = std::abs(lag - heldPeriod_) > holdTolerance * heldPeriod_;
        // A period found in noise (a low peak) is no note that a cut could have broken.
        const bool clear = heldPeriod_ <= 0.0f || heldHeight_ >= clearNoteHeight;
        const bool moves = std::abs(lag - heldPeriod_) <= stepShare * heldPeriod_
            && peakHeight(peakIndices_[static_cast<size_t>(best)]) >= strongPeakHeight;
        const bool cut = leaves && !moves && clear && spansCut(cutReference(best), lag);
        // A longer period than that of a clear note followed (a lower note) is taken once a second
        // frame agrees (an octave or more lower: once frames half a frame apart agree): frames
        // crowded with cuts, which leave no stretch to show the note going on, bridge them at a lag
        // of their own. A period found in noise (a low peak) holds nothing
        // back, or a note that begins in it would wait for two frames that agree in noise.
        const bool lower
            = heldPeriod_ > 0.0f && heldHeight_ >= clearNoteHeight && lag > heldPeriod_ * (1.0f + stepShare);
        const bool agrees = pendingLag_ > 0.0f && std::abs(lag - pendingLag_) <= holdTolerance * lag;
        pendingFrames_ = !cut && lower ? (agrees ? pendingFrames_ + 1 : 1) : 0;
        const bool far = lag >= farLowerShare * heldPeriod_;
        const int needed = far ? std::max(2, overlap_ / 2 + 1) : 2;
        const bool waiting = pendingFrames_ > 0 && pendingFrames_ < needed;
        pendingLag_ = waiting ? lag : 0.0f;
        if (!waiting)
            pendingFrames_ = 0;
        if (cut || waiting) {
            // Nothing of this frame is the note's: the period found and the one followed stay as
            // the last frame left them, and the next frame goes on from there.
            periodIndex_ = 0;
            return;
        }
        freeLag_ = peakLags_[static_cast<size_t>(free)];
        freeHeight_ = peakHeight(peakIndices_[static_cast<size_t>(free)]);
    }
    periodIndex_ = best >= 0 ? peakIndices_[static_cast<size_t>(best)] : 0;
    if (best >= 0) {
        periodLength_ = peakLags_[static_cast<size_t>(best)];
        fidelity_ = peakHeights_[static_cast<size_t>(best)];
        const bool shorter = firstStrongPeriod > 0.0f && firstStrongPeriod < periodLength_;
        shortestStrongPeriod_ = shorter ? firstStrongPeriod : periodLength_;
    }
    // A frame without any peak (the note has stopped) ends the note the hold follows.
    heldPeriod_ = best >= 0 ? periodLength_ : 0.0f;
    pendingLag_ = best >= 0 ? pendingLag_ : 0.0f;
    pendingFrames_ = best >= 0 ? pendingFrames_ : 0;
    heldHeight_ = best >= 0 && octaveHold_ ? peakHeight(periodIndex_) : 0.0f;
}

// The height of the peak at lag i of the normalised autocorrelation, by a cosine through the
// three values around it. A parabola overshoots sharp peaks, more the nearer the true peak lies
// halfway between two lags: by up to 0.006 two periods out on a 1760 Hz note, enough to make
// that peak seem to repeat better than the one at the period. The cosine is exact for a sine
// and close for any peak shaped by its fundamental.
float HelmholtzTracker::peakHeight(int i) const
{
    const float* value = processed_.data();
    const float before = value[i - 1];
    const float at = value[i];
    const float after = value[i + 1];
    const float cosine = (before + after) / (2.0f * at);
    if (!(at > 0.0f) || !(cosine > -1.0f && cosine < 1.0f))
        return at;
    const float offset = std::atan2(after - before, 2.0f * at * std::sqrt(1.0f - cosine * cosine));
    return at / std::cos(offset);
}

// The peak to take instead of the chosen one (a position in the peak list), when the period
// held from the last frame and the lag chosen now are one a multiple of the other:
// - the held period is the longer: it is kept while the frame repeats clearly better there (the
//   note's fundamental is still there, however weak), and also while the frame does not show a
//   new note at the shorter lag (see noteEndDrop): a note cut off or sinking into noise loses its
//   longer lags first, which would otherwise hand its last frames to the octave above;
// - the held period is the shorter: the longer is taken only when the frame repeats clearly
//   better there, so a high note whose peaks come out uneven in noise is not read an octave low.
int HelmholtzTracker::heldPeak(int chosen) const
{
    if (heldPeriod_ <= 0.0f)
        return firstPeak(chosen);
    const float lag = peakLags_[static_cast<size_t>(chosen)];
    const bool heldIsLonger = heldPeriod_ > lag;
    const float multiple = heldIsLonger ? heldPeriod_ / lag : lag / heldPeriod_;
    const float k = std::round(multiple);
    if (k < 2.0f || k > 4.0f || std::abs(multiple - k) > holdTolerance * k)
        return chosen;
    const int held = peakNear(heldPeriod_);
    if (held < 0)
        return chosen;
    const float heldAt = peakHeight(peakIndices_[static_cast<size_t>(held)]);
    const float chosenAt = peakHeight(peakIndices_[static_cast<size_t>(chosen)]);
    if (heldIsLonger) {
        const bool fundamentalThere = heldAt > chosenAt + holdMargin;
        const bool newNoteAsClear = chosenAt >= heldHeight_ - noteEndDrop;
        const bool periodicAtShorter = heldAt >= chosenAt - multipleMargin;
        const bool fading = std::abs(lag - freeLag_) <= holdTolerance * lag && chosenAt < freeHeight_ - fadingMargin;
        return fundamentalThere || !newNoteAsClear || !periodicAtShorter || fading ? held : chosen;
    }
    return chosenAt > heldAt + switchMargin ? chosen : held;
}

// The highest peak (a position in the peak list) at the given period, within the hold's tolerance;
// -1: none.
int HelmholtzTracker::peakNear(float period) const
{
    int found = -1;
    float foundAt = 0.0f;
    for (int j = 0; j < peakCount_; ++j) {
        const bool near = std::abs(peakLags_[static_cast<size_t>(j)] - period) <= holdTolerance * period;
        const float height = near ? peakHeight(peakIndices_[static_cast<size_t>(j)]) : 0.0f;
        if (near && (found < 0 || height > foundAt)) {
            found = j;
            foundAt = height;
        }
    }
    return found;
}

// The peak to take instead of the chosen one in a note's first frame, when no period is held yet.
// A note's onset (a hammer's thump, a pluck's noise) lies in the first periods of the sound, and
// the normalisation counts it at short lags more than at their multiples: a struck 1760 Hz note's
// first frame repeated 0.002 better at twice its period, more than the bias towards short lags
// makes up for at so short a period, and read an octave low for one frame. So a new note's
// longer lag is taken over a half, a third or a quarter of it only as a held note's would be:
// where the frame repeats clearly better there.
int HelmholtzTracker::firstPeak(int chosen) const
{
    const float lag = peakLags_[static_cast<size_t>(chosen)];
    const float chosenAt = peakHeight(peakIndices_[static_cast<size_t>(chosen)]);
    // The peaks lie in order of lag: the shortest that the chosen one is a multiple of comes first.
    for (int j = 0; j < chosen; ++j) {
        const float multiple = lag / peakLags_[static_cast<size_t>(j)];
        const float k = std::round(multiple);
        if (k < 2.0f || k > 4.0f || std::abs(multiple - k) > holdTolerance * k)
            continue;
        if (!(chosenAt > peakHeight(peakIndices_[static_cast<size_t>(j)]) + switchMargin))
            return j;
    }
    return chosen;
}

// Whether the frame spans a cut in the input, for the note's period and the lag the frame would take
// now: the frame repeats at the period everywhere but in stretches of about a period each (where a cut
// joins the note out of phase, the samples no longer match those a period before), and no new note
// begins there that repeats at the lag taken. Over a cut the frame takes a lag unrelated to the note
// (say 3.4 periods, where the lag bridges the cut's jump exactly): a note two or three octaves low.
bool HelmholtzTracker::spansCut(float period, float chosenLag) const
{
    const int n = frameSize_;
    const int whole = static_cast<int>(period);
    const int first = soundStart_ + whole + 1;
    if (!(period > 0.0f) || n - first < 2 * (whole + 1))
        return false;
    // The frame in pieces of about a quarter period (8 to 64 samples); a piece is broken when it
    // differs from the note a period before by the break share of the energy a piece of its length
    // has in the period around it (its own energy depends on where in the period it lies: round a
    // sine's zero crossing it is almost none). The pieces beside a broken one are counted broken
    // too, as a cut's stretch seldom begins or ends on a piece's edge.
    const int piece = std::clamp(whole / 4, 8, 64);
    double restError = 0.0;
    double restEnergy = 0.0;
    int restLength = 0;
    int cutStart = -1; // where the last broken stretch begins
    int brokenUntil = first; // the pieces before this start lie beside a broken one
    double heldError = 0.0; // the last piece, held back until it is known whether the next one is broken
    double heldEnergy = 0.0;
    int heldLength = 0;
    for (int start = first; start < n; start += piece) {
        const int end = std::min(n, start + piece);
        const auto [error, energy] = repetition(period, start, end);
        const int aroundStart = std::clamp(start + (end - start) / 2 - whole / 2, first, n - whole);
        const int aroundEnd = std::min(n, aroundStart + whole);
        const double around
            = repetition(period, aroundStart, aroundEnd).second * (end - start) / (aroundEnd - aroundStart);
        const bool broken = around > 0.0 && error >= breakShare * around;
        if (broken) {
            if (start >= brokenUntil)
                cutStart = std::max(first, start - piece);
            heldLength = 0;
            heldError = heldEnergy = 0.0;
            brokenUntil = end + piece;
            continue;
        }
        if (start < brokenUntil)
            continue;
        restError += heldError;
        restEnergy += heldEnergy;
        restLength += heldLength;
        heldError = error;
        heldEnergy = energy;
        heldLength = end - start;
    }
    restError += heldError;
    restEnergy += heldEnergy;
    restLength += heldLength;
    if (cutStart < 0 || restLength < 2 * piece || restError > restShare * restEnergy)
        return false;
    // After a cut the note goes on at its period: a whole period of it follows the last broken
    // stretch. A note that moves away from the period (a wide vibrato, a slide) stays broken up to the
    // frame's end, and one that sounds a little off it breaks in every period.
    if (n - brokenUntil < 2 * piece)
        return false;
    // A new note begun where the frame stops repeating at the note's period repeats at its own period
    // from there on, while the old note after a cut (the last, where there are several) repeats there
    // only at a multiple of its period.
    const float multiple = chosenLag / period;
    const bool multipleOfPeriod
        = multiple >= 1.5f && std::abs(multiple - std::round(multiple)) <= holdTolerance * multiple;
    if (!multipleOfPeriod) {
        const int from = cutStart + static_cast<int>(std::ceil(chosenLag)) + 1;
        if (static_cast<float>(n - from) >= chosenLag && repetitionErrorAt(chosenLag, from) <= newNoteShare)
            return false;
    }
    return true;
}

// How far the frame from sample `from` on differs from itself the given lag earlier, as a share of
// the energy of the samples compared (0 when there is none).
float HelmholtzTracker::repetitionErrorAt(float lag, int from) const
{
    const auto [error, energy] = repetition(lag, from, frameSize_);
    return energy > 0.0 ? static_cast<float>(error / energy) : 0.0f;
}

// Over the samples t of [from, to) of the sounding part that have one the given lag (interpolated)
// before them: the summed squared difference of the two, and their summed energy.
std::pair<double, double> HelmholtzTracker::repetition(float lag, int from, int to) const
{
    const int whole = static_cast<int>(lag);
    const float part = lag - static_cast<float>(whole);
    const float* x = frame_.data();
    double error = 0.0;
    double energy = 0.0;
    for (int t = std::max(from, soundStart_ + whole + 1); t < to; ++t) {
        const float before = x[t - whole] + part * (x[t - whole - 1] - x[t - whole]);
        const float difference = x[t] - before;
        error += static_cast<double>(difference) * difference;
        energy += static_cast<double>(x[t]) * x[t] + static_cast<double>(before) * before;
    }
    return { error, energy };
}

// The period against which a frame that takes the given peak is checked for a cut: the one followed,
// or, in a note's first frames (none is followed yet), the highest peak at a shorter lag (the note,
// where a cut makes the frame take a lag below it). 0: none.
float HelmholtzTracker::cutReference(int chosen) const
{
    if (heldPeriod_ > 0.0f)
        return heldPeriod_;
    float reference = 0.0f;
    float highest = 0.0f;
    for (int j = 0; j < chosen; ++j) {
        const float height = peakHeight(peakIndices_[static_cast<size_t>(j)]);
        if (height > highest) {
            highest = height;
            reference = peakLags_[static_cast<size_t>(j)];
        }
    }
    return reference;
}
