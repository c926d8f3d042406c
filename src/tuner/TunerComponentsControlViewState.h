#pragma once

// Whether the tone-generator strip has its keyboard folded away or shown.
enum class TunerComponentsControlViewState { compacted = 0, expanded = 1 };
