#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// Period and periodicity of a monophonic signal by the SNAC method: the specially
// normalised autocorrelation of a frame, computed through the engine's real FFT of
// twice the frame size (so it is not circular), then a peak pick that favours
// short lags, refined by parabolic interpolation.
//
// Setters run on the thread that sends messages (under the engine's lock); they
// may allocate. process() runs on the render thread and allocates nothing.
class HelmholtzTracker {
public:
    HelmholtzTracker(int frameSize, int overlap, float bias);
    ~HelmholtzTracker();
    HelmholtzTracker(const HelmholtzTracker&) = delete;
    HelmholtzTracker& operator=(const HelmholtzTracker&) = delete;

    // 128, 256, 512, 1024 or 2048; anything else becomes 1024. Resets the ring position.
    void setFrameSize(int frameSize);
    // 1, 2, 4 or 8; any other value means 1.
    void setOverlap(int overlap);
    void setBias(float bias);
    void setMinRms(float minRms);
    // Off (the default): every frame is analysed whole. On: a frame that begins with a stretch
    // of near-silence is analysed from where its sound begins, so a note is found once it has
    // sounded for a quarter of the frame and two periods, not once it fills most of the frame;
    // and a frame that ends in near-silence (the note has stopped) finds nothing.
    void setOnsetAnalysis(bool on);
    // Off (the default): each frame's peak is chosen on its own. On: the tracker follows one
    // note from frame to frame. When the period chosen in the last frame and the lag a frame
    // would now take are one two, three or four times the other, the longer is taken only where
    // the frame repeats clearly better at it. So a plucked or struck string whose fundamental has
    // sunk under its second harmonic keeps its note (the frame still repeats better at the full
    // period, which the bias towards short lags alone gives up), a note played an octave up,
    // which has no such fundamental under it, is taken at once, and a high note whose peaks come
    // out uneven in noise is not read an octave low. A note's first frame, with no period held
    // yet, takes a lag over a half, a third or a quarter of it on the same terms, so a struck high
    // note's onset does not show the octave below first. A frame that spans a cut in the input (a
    // block the sound card dropped) finds no period: across the cut the frame repeats at a lag that
    // is no period of the note (two or three octaves low), while on either side of it the note goes
    // on at the period followed. And a longer period than the one followed (a lower note) is taken
    // once the next frame agrees, so frames so crowded with cuts that no stretch shows the note going
    // on never show one either.
    void setOctaveHold(bool on);
    // Forgets the input and the period found (as at creation): a period in samples means
    // another frequency at another sample rate.
    void forgetPeriod();

    int frameSize() const { return frameSize_; }
    int overlap() const { return overlap_; }
    float bias() const { return bias_; }
    float minRms() const { return minRms_; }
    bool onsetAnalysis() const { return onsetAnalysis_; }
    bool octaveHold() const { return octaveHold_; }

    // Takes n input samples and writes n output samples (the normalised autocorrelation of
    // the last analysed frame, read at the ring position). A frame is analysed first when the
    // ring position is on a hop boundary. input and output may be the same buffer.
    void process(const float* input, float* output, int n);

    // Lag of the peak chosen in the last analysed frame (0: that frame found none).
    int32_t periodIndex() const { return periodIndex_; }
    // Interpolated period in samples; 0 until a period is found.
    float periodLength() const { return periodLength_; }
    float fidelity() const { return fidelity_; }
    // The shortest lag (interpolated) at which the frame of the period found repeats nearly as
    // well (a peak of at least 0.9): the period itself, or a shorter one when the period found
    // is a multiple of it. 0 until a period is found.
    float shortestStrongPeriod() const { return shortestStrongPeriod_; }
    // Frames analysed so far (it wraps around); a change says a frame was analysed.
    uint32_t framesAnalysed() const { return framesAnalysed_; }

    // The normalised autocorrelation of the last analysed frame (lags 0 … frame size − 1).
    const float* normalisedAutocorrelation() const { return processed_.data(); }

private:
    void analyseFrame();
    void findSoundStart();
    void autocorrelate();
    void normalise();
    void pickPeak();
    int heldPeak(int chosen) const;
    int peakNear(float period) const;
    float cutReference(int chosen) const;
    bool spansCut(float period, float chosenLag) const;
    float repetitionErrorAt(float lag, int from) const;
    std::pair<double, double> repetition(float lag, int from, int to) const;
    int firstPeak(int chosen) const;
    float peakHeight(int i) const;
    int soundSeek() const;

    int frameSize_ = 1024;
    int overlap_ = 1;
    float bias_ = 0.2f;
    float minRms_ = 0.003f;
    bool onsetAnalysis_ = false;
    bool octaveHold_ = false;

    std::vector<float> ring_;
    std::vector<float> frame_;
    std::vector<float> processed_; // twice the frame size
    // The peaks of the last analysed frame: lag, interpolated lag and height (room for as many
    // as the frame has lags, made when the frame size is set).
    std::vector<int> peakIndices_;
    std::vector<float> peakLags_;
    std::vector<float> peakHeights_;
    int peakCount_ = 0;

    int32_t ringPosition_ = 0;
    int32_t periodIndex_ = 0;
    float periodLength_ = 0.0f;
    float fidelity_ = 0.0f;
    float shortestStrongPeriod_ = 0.0f;
    int32_t soundStart_ = 0; // where the sound of the analysed frame begins (after an onset's silence)
    float quietEnergy_ = 0.0f; // the energy before it
    bool soundEnded_ = false; // the analysed frame ends in near-silence
    uint32_t framesAnalysed_ = 0;
    float heldPeriod_ = 0.0f; // the period chosen in the last frame, if it found one (0: none)
    float heldHeight_ = 0.0f; // its peak's height
    float pendingLag_ = 0.0f; // a longer period the last frame found, waiting for this one to agree (0: none)
    int pendingFrames_ = 0; // how many frames in a row have found it
    float freeLag_ = 0.0f; // the lag the last frame took on its own, before the hold
    float freeHeight_ = 0.0f; // its peak's height
};
