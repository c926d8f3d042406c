#pragma once

// Whether the metronome runs.
enum class MetronomeState { on, off };
