#pragma once

// A voice-shortcut request. The shortcut handler tells the kinds apart by their class
// (dynamic_cast); the settings form creates one of each to offer its add and edit buttons.
// There is no voice assistant on this platform, so these are plain values.
class Intent {
public:
    virtual ~Intent() = default;
    // The class name the intent definitions refer to ("PlayConcertAIntent" and so on).
    virtual const char* className() const = 0;

protected:
    Intent() = default;
    Intent(const Intent&) = default;
    Intent& operator=(const Intent&) = default;
};
