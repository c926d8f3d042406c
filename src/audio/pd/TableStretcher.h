#pragma once

#include <m_pd.h>
#include <vector>

// Reads a table at a moving position and keeps the pitch of what it reads, whatever
// speed the position moves at, down to a position that stands still. It is WSOLA
// (waveform-similarity overlap-add): the output is made of grains of the table, two
// hops long, Hann-windowed and overlapping by half, each played at the table's own
// pitch. A new grain starts every hop near the position the caller gives at that
// moment (so that what plays over the hop comes from where the position passes
// meanwhile), moved within half a hop to where its waveform best continues the grain
// before it (normalised cross-correlation through the engine's real FFT). So the
// periods of a note line up across every join: the pitch stays that of the table, and
// the timing follows the position. A position that does not move loops grains of the
// two hops around it (the nearest two within the table, at either end), which holds the
// note sounding there. For a position within the table no grain begins before its start.
//
// Grains are 2 × hop long; the hop is the largest power of two within 50 ms (2048 at
// 44.1 and 48 kHz), long enough for two periods of the lowest notes to line up.
//
// setSampleRate() sizes the buffers and may allocate: call it from the thread that
// builds the signal chain (under the engine's lock). Everything else runs under the
// engine's lock too; process() allocates nothing and does at most one grain search
// per hop.
class TableStretcher {
public:
    TableStretcher();
    ~TableStretcher();
    TableStretcher(const TableStretcher&) = delete;
    TableStretcher& operator=(const TableStretcher&) = delete;

    void setSampleRate(float sampleRate);
    // Table samples per output sample at the table's own pitch (its rate over the
    // engine's); 1 reads whole samples without interpolation.
    void setRate(double rate);
    // The table to read; nullptr or a size of 0 reads silence. Reads outside it are 0.
    void setTable(const t_word* table, int size);

    // The next sample processed begins where the position is then, continuing it as a
    // plain read would (no fade of its own); until stop() the grains follow the position.
    void start();
    // Silence, and no work, until start().
    void stop();
    bool isRunning() const { return running_; }

    // n output samples; the position of sample i is onset + index[i]. index and out may
    // be the same buffer.
    void process(const t_sample* index, double onset, t_sample* out, int n);

    int hop() const { return hop_; }
    // Where the grain that began last starts in the table, and how far the search moved
    // it from the position given (in output samples); for tests.
    double grainStart() const { return current_; }
    int lastShift() const { return lastShift_; }

private:
    float read(double position) const;
    void begin(double position);
    void chooseGrain(double position);

    const t_word* table_ = nullptr;
    int size_ = 0;
    double rate_ = 1.0;
    float sampleRate_ = 0.0f;

    int hop_ = 0;
    int search_ = 0; // a grain moves at most this many output samples either way
    int fftSize_ = 0; // hop + 2 × search
    std::vector<float> window_; // two hops of Hann; window_[i] + window_[i + hop_] == 1
    std::vector<t_sample> continuation_; // the previous grain's next hop, then its spectrum
    std::vector<t_sample> candidates_; // the table around the position, then its spectrum
    std::vector<t_sample> correlation_;
    std::vector<double> energies_; // of the candidates at each shift

    bool running_ = false;
    bool starting_ = false;
    int phase_ = 0; // samples into the current hop
    double previous_ = 0.0; // start of the grain in its second half
    double current_ = 0.0; // start of the grain in its first half
    double lastPosition_ = 0.0; // the position given when the current grain began
    int lastShift_ = 0;
};
