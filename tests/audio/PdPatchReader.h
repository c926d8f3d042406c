#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Reads Pure Data patch files as text, for checks of what a patch declares: its boxes
// and connections per canvas, the names it receives and sends on, the arrays it defines
// and the values its loadbang message boxes give to each receiver.
namespace pdfile {

struct Box {
    std::string kind; // "obj", "msg", "text", "floatatom", ... ; "restore" for a sub-patch
    // For an object its class and arguments; for a message box its atoms, with "," and
    // ";" as atoms of their own.
    std::vector<std::string> atoms;
    std::string className() const { return atoms.empty() ? std::string() : atoms.front(); }
};

struct Connection {
    int from, outlet, to, inlet;
};

struct Canvas {
    std::vector<Box> boxes; // in the file's order, which is the order connections count
    std::vector<Connection> connections;
};

struct File {
    std::string name;
    std::vector<Canvas> canvases; // the top canvas and every sub-patch
};

File parse(const std::string& name, const std::string& text);
// Reads the patch and every abstraction it loads from the same folder ([name] or clone).
std::vector<File> readWithAbstractions(const std::string& folder, const std::string& mainFile);

// "MAIN_TUNER.pd" from the source resources with its abstractions, read once.
const std::vector<File>& mainPatch();

// Names that reach the patch from outside: [r]/[receive] and [v]/[value]. Signal objects
// (r~, catch~, ...) take no messages from the application and are not listed; nor are
// local names ($0-..., $1-...).
std::set<std::string> receiveNames(const std::vector<File>& files);
// Names the patch sends on: [s]/[send] with an argument and message boxes' ";name ..."
// (not s~ or throw~, whose signals never leave the patch). Local names are left out.
std::set<std::string> sendNames(const std::vector<File>& files);
// Arrays: [table name], [array define name] and graph arrays.
std::set<std::string> arrayNames(const std::vector<File>& files);

// What a receiver starts with: the value of the loadbang-fed message box that feeds the
// receiver's own chain nearest to the receiver, else for a receiver wired only into right
// inlets of an arithmetic object, that object's argument (0 without one). One entry per
// [r name] in the files; nothing where the patch gives that receiver no value.
struct StartingValue {
    std::string file;
    std::optional<std::string> value; // a number as written, or the symbol of "symbol x"
};
std::vector<StartingValue> startingValues(const std::vector<File>& files, const std::string& receiver);

// The [clip low high] the receiver's value goes through first, if any.
struct Clip {
    std::string file;
    std::optional<std::pair<float, float>> range;
};
std::vector<Clip> firstClips(const std::vector<File>& files, const std::string& receiver);

} // namespace pdfile
