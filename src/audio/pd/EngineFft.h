#pragma once

// Reference counting of the engine's shared FFT tables (mayer_realfft and mayer_realifft
// use them); exported by the engine but not declared in its public header. Each object
// that uses the engine's FFT holds a reference for its lifetime.
extern "C" void mayer_init(void);
extern "C" void mayer_term(void);
