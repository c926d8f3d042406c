#pragma once

// The temperament key as the tone keys and the piano set it with a double tap.
class TemperamentKeyChange {
public:
    // True when the temperament has no key to set: the built-in equal or "Perfect 5ths"
    // temperament is chosen, or equal temperament is forced.
    static bool isKeyless();
    // Makes the pitch class (C = 0 ... B = 11) the temperament key and shows the
    // "Temperament Key Changed" banner with the key's name in the current notation.
    static void apply(int pitchClass);
};
