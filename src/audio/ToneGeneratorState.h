#pragma once

// Whether the tone generator sustains notes (set by the keys and the piano while they hold notes).
enum class ToneGeneratorState { on, off };
