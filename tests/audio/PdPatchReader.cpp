/*
 * Parses Pure Data patch text into canvases of boxes and connections, then answers questions about
 * the parsed files. Text passes through records, then atomsOf, then parse, which keeps a stack of
 * open canvases so each sub-patch's boxes land in their own canvas while its restore line becomes
 * a box of the parent. readWithAbstractions follows object class names to sibling .pd files. The
 * name queries scan every box of every canvas, while startingValues and firstClips follow
 * connections from a receiver, startingValues through Graph, whose walk also crosses local
 * send/receive pairs inside one canvas.
 */
#include "PdPatchReader.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace pdfile {

namespace {

    // Splits the file into records at semicolons that are not escaped.
    std::vector<std::string> records(const std::string& text)
    {
        std::vector<std::string> out;
        std::string current;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // A backslash carries the next character along with it, so an escaped "\;" inside a
            // message box stays in the record instead of ending it.
            if (c == '\\' && i + 1 < text.size()) {
                current += c;
                current += text[++i];
            } else if (c == ';') {
                out.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        // Text after the last unescaped semicolon is dropped, so a file without a final semicolon
        // loses its last record.
        return out;
    }

    // Taken by value because the width suffix is cut out of it before splitting.
    std::vector<std::string> atomsOf(std::string record)
    {
        // A box width (", f 60") follows an unescaped comma at the end.
        static const std::regex width(R"((^|[^\\]),\s*f\s+\d+\s*$)");
        // "$1" puts back the character matched before the comma, so "#X obj 10 20 osc~ 440, f 60"
        // becomes "#X obj 10 20 osc~ 440".
        record = std::regex_replace(record, width, "$1");
        std::vector<std::string> atoms;
        std::istringstream words(record);
        std::string word;
        while (words >> word) {
            std::string atom;
            for (size_t i = 0; i < word.size(); ++i) {
                // The backslash is removed and the next character kept as it is: "\;" becomes the
                // atom ";" and "\$0-x" becomes "$0-x".
                if (word[i] == '\\' && i + 1 < word.size())
                    ++i;
                atom += word[i];
            }
            atoms.push_back(atom);
        }
        return atoms;
    }

    // Any '$' counts, so both "$0-x" and "$1-y" are local.
    bool isLocal(const std::string& name) { return name.find('$') != std::string::npos; }

    bool isOneOf(const std::string& name, std::initializer_list<const char*> names)
    {
        return std::any_of(names.begin(), names.end(), [&](const char* each) { return name == each; });
    }

    // Out of range gives an empty string, which callers can compare against without a size check;
    // index 1 is the first argument after the class name.
    std::string argument(const Box& box, size_t index)
    {
        return box.atoms.size() > index ? box.atoms[index] : std::string();
    }

    bool isReceive(const Box& box, const std::string& name)
    {
        return box.kind == "obj" && isOneOf(box.className(), { "r", "receive" }) && argument(box, 1) == name;
    }

    // Where each box's outlets lead, with [s $0-x] leading on to every [r $0-x] of the canvas.
    struct Graph {
        // Outlet numbers are not kept: a box's targets are (box, inlet) pairs in connection order.
        explicit Graph(const Canvas& canvas)
            : canvas(canvas)
        {
            for (const Connection& c : canvas.connections)
                out[c.from].push_back({ c.to, c.inlet });
            for (size_t i = 0; i < canvas.boxes.size(); ++i) {
                const Box& send = canvas.boxes[i];
                // Only sends with a local name are linked, each to every [r]/[receive] of that
                // exact name in this canvas.
                if (send.kind != "obj" || !isOneOf(send.className(), { "s", "send" }) || !isLocal(argument(send, 1)))
                    continue;
                for (size_t j = 0; j < canvas.boxes.size(); ++j) {
                    if (isReceive(canvas.boxes[j], argument(send, 1)))
                        local[int(i)].push_back(int(j));
                }
            }
        }

        // Every (box, inlet) reached from a box, with the number of connections on the way.
        std::map<std::pair<int, int>, int> downstream(int start) const
        {
            // Breadth-first walk; the start box is not in the result unless a cycle leads back to
            // it. Example: loadbang → [t b] → msg gives {[t b],0}=1 and {msg,0}=2.
            std::map<std::pair<int, int>, int> reached;
            std::deque<std::pair<int, int>> queue { { start, 0 } };
            std::set<int> expanded;
            while (!queue.empty()) {
                const auto [box, distance] = queue.front();
                queue.pop_front();
                // Each box is expanded once, so feedback loops end.
                if (!expanded.insert(box).second)
                    continue;
                // A hop from a local send to its receives adds no distance: the receives are
                // queued at the send's own distance.
                if (const auto links = local.find(box); links != local.end()) {
                    for (int receiver : links->second)
                        queue.push_back({ receiver, distance });
                }
                const auto targets = out.find(box);
                if (targets == out.end())
                    continue;
                for (const auto& [to, inlet] : targets->second) {
                    // The first distance found for a (box, inlet) is kept; later, longer or equal
                    // paths do not replace it.
                    if (!reached.count({ to, inlet }))
                        reached[{ to, inlet }] = distance + 1;
                    queue.push_back({ to, distance + 1 });
                }
            }
            return reached;
        }

        // A reference: the canvas must outlive the graph.
        const Canvas& canvas;
        std::map<int, std::vector<std::pair<int, int>>> out;
        std::map<int, std::vector<int>> local;
    };

} // namespace

File parse(const std::string& name, const std::string& text)
{
    File file { name, {} };
    // Indices of canvases still open, innermost last; the top canvas is index 0 of file.canvases.
    std::vector<size_t> open;
    for (const std::string& record : records(text)) {
        const std::vector<std::string> atoms = atomsOf(record);
        // Skips empty records, such as whitespace after the last semicolon.
        if (atoms.size() < 2)
            continue;
        const std::string& tag = atoms[0];
        const std::string& kind = atoms[1];
        // Canvases are numbered in the order they open, so a sub-patch comes after its parent.
        if (tag == "#N" && kind == "canvas") {
            file.canvases.push_back({});
            open.push_back(file.canvases.size() - 1);
            continue;
        }
        // Records such as "#A" array data, and anything before the first canvas, are ignored.
        if (tag != "#X" || open.empty())
            continue;
        Canvas& canvas = file.canvases[open.back()];
        // std::stoi throws if a connect field is not a number.
        if (kind == "connect" && atoms.size() >= 6) {
            canvas.connections.push_back(
                { std::stoi(atoms[2]), std::stoi(atoms[3]), std::stoi(atoms[4]), std::stoi(atoms[5]) });
        } else if (kind == "restore") {
            open.pop_back();
            // Restoring the top canvas has no parent to add a box to.
            if (open.empty())
                continue;
            // Atoms from index 4 skip "#X restore x y", so "pd sub" gives class name "pd".
            file.canvases[open.back()].boxes.push_back({ "restore",
                std::vector<std::string>(atoms.begin() + std::min<size_t>(4, atoms.size()), atoms.end()) });
        } else if (isOneOf(kind, { "obj", "msg", "text", "floatatom", "symbolatom", "listbox" })) {
            // Skips tag, kind and position; a record with fewer than four atoms gives a box with
            // no atoms.
            canvas.boxes.push_back(
                { kind, std::vector<std::string>(atoms.begin() + std::min<size_t>(4, atoms.size()), atoms.end()) });
        } else if (isOneOf(kind, { "array", "scalar" })) {
            // These records have no position, so atoms[0] is the array's name, which arrayNames
            // reads.
            canvas.boxes.push_back({ kind, std::vector<std::string>(atoms.begin() + 2, atoms.end()) });
        }
    }
    return file;
}

std::vector<File> readWithAbstractions(const std::string& folder, const std::string& mainFile)
{
    std::vector<File> files;
    // Breadth-first from the main file; seen stops a file from being read twice and ends cycles
    // between abstractions.
    std::deque<std::string> pending { mainFile };
    std::set<std::string> seen;
    while (!pending.empty()) {
        const std::string name = pending.front();
        pending.pop_front();
        if (!seen.insert(name).second)
            continue;
        std::ifstream in(std::filesystem::path(folder) / name);
        // An unreadable file is skipped without error, so a missing main file gives an empty list.
        if (!in)
            continue;
        std::stringstream text;
        text << in.rdbuf();
        files.push_back(parse(name, text.str()));
        for (const Canvas& canvas : files.back().canvases) {
            for (const Box& box : canvas.boxes) {
                if (box.kind != "obj" || box.atoms.empty())
                    continue;
                std::string loaded = box.className();
                // The first atom that is not a flag names the abstraction; "-s" also skips its
                // value, e.g. "clone -s 1 voice 8" loads "voice".
                if (loaded == "clone") {
                    // clone [-s first] [-x] name count ...
                    loaded.clear();
                    for (size_t i = 1; i < box.atoms.size() && loaded.empty(); ++i) {
                        if (box.atoms[i] == "-s")
                            ++i;
                        else if (box.atoms[i].front() != '-')
                            loaded = box.atoms[i];
                    }
                }
                // The existence check is what separates abstractions from built-in classes such as
                // osc~.
                if (!loaded.empty() && std::filesystem::exists(std::filesystem::path(folder) / (loaded + ".pd")))
                    pending.push_back(loaded + ".pd");
            }
        }
    }
    return files;
}

std::set<std::string> receiveNames(const std::vector<File>& files)
{
    std::set<std::string> names;
    for (const File& file : files)
        for (const Canvas& canvas : file.canvases)
            for (const Box& box : canvas.boxes) {
                // Requires an argument; [r] with no name is left out.
                if (box.kind == "obj" && isOneOf(box.className(), { "r", "receive", "v", "value" })
                    && box.atoms.size() > 1 && !isLocal(box.atoms[1]))
                    names.insert(box.atoms[1]);
            }
    return names;
}

std::set<std::string> sendNames(const std::vector<File>& files)
{
    std::set<std::string> names;
    const auto add = [&](const std::string& name) {
        if (!name.empty() && !isLocal(name))
            names.insert(name);
    };
    for (const File& file : files)
        for (const Canvas& canvas : file.canvases)
            for (const Box& box : canvas.boxes) {
                if (box.kind == "obj" && isOneOf(box.className(), { "s", "send" }))
                    add(argument(box, 1));
                if (box.kind != "msg")
                    continue;
                // In a message box the atom after each ";" is a receiver name: "; tempo 120" adds
                // "tempo".
                for (size_t i = 0; i + 1 < box.atoms.size(); ++i) {
                    if (box.atoms[i] == ";")
                        add(box.atoms[i + 1]);
                }
            }
    return names;
}

std::set<std::string> arrayNames(const std::vector<File>& files)
{
    std::set<std::string> names;
    for (const File& file : files)
        for (const Canvas& canvas : file.canvases)
            for (const Box& box : canvas.boxes) {
                // Array boxes keep their name at atoms[0] because parse starts them at index 2.
                if (box.kind == "array" && !box.atoms.empty())
                    names.insert(box.atoms[0]);
                if (box.kind == "obj" && box.className() == "table" && box.atoms.size() > 1)
                    names.insert(box.atoms[1]);
                if (box.kind == "obj" && box.className() == "array" && argument(box, 1) == "define") {
                    // "-yrange" skips itself and its two values, other flags only themselves:
                    // "array define -yrange -1 1 buf 100" gives "buf".
                    for (size_t i = 2; i < box.atoms.size(); ++i) {
                        if (box.atoms[i] == "-yrange")
                            i += 2;
                        else if (box.atoms[i].front() != '-') {
                            names.insert(box.atoms[i]);
                            break;
                        }
                    }
                }
            }
    // Local names are removed at the end because all three sources insert without checking.
    for (auto name = names.begin(); name != names.end();)
        name = isLocal(*name) ? names.erase(name) : std::next(name);
    return names;
}

std::vector<StartingValue> startingValues(const std::vector<File>& files, const std::string& receiver)
{
    // Message boxes a loadbang sets off in a canvas, directly or through triggers.
    const auto loadMessagesOf = [](const Canvas& canvas, const Graph& graph) {
        // Every message box downstream of any loadbang in the canvas, including through local
        // send/receive hops.
        std::set<int> messages;
        for (size_t i = 0; i < canvas.boxes.size(); ++i) {
            if (canvas.boxes[i].kind != "obj" || canvas.boxes[i].className() != "loadbang")
                continue;
            for (const auto& [reached, distance] : graph.downstream(int(i))) {
                (void)distance;
                if (canvas.boxes[size_t(reached.first)].kind == "msg")
                    messages.insert(reached.first);
            }
        }
        return messages;
    };
    std::vector<StartingValue> values;
    for (const File& file : files) {
        // A loaded value may reach another sub-patch of the file through [s $0-x] ... [r $0-x]:
        // there the receive box stands for the message box that feeds the send.
        std::map<std::string, std::vector<std::string>> loadedLocals;
        // First pass, across all canvases of the file, so a receive in one sub-patch can pick up a
        // value sent from another; a later send of the same name overwrites an earlier one.
        for (const Canvas& canvas : file.canvases) {
            const Graph graph(canvas);
            for (int message : loadMessagesOf(canvas, graph))
                for (const Connection& c : canvas.connections) {
                    const Box& target = canvas.boxes[size_t(c.to)];
                    // Only a load message wired directly into a local send counts.
                    if (c.from == message && target.kind == "obj" && isOneOf(target.className(), { "s", "send" })
                        && isLocal(argument(target, 1)))
                        loadedLocals[argument(target, 1)] = canvas.boxes[size_t(message)].atoms;
                }
        }
        for (const Canvas& canvas : file.canvases) {
            const Graph graph(canvas);
            std::map<int, std::vector<std::string>> loadMessages;
            for (int message : loadMessagesOf(canvas, graph))
                loadMessages[message] = canvas.boxes[size_t(message)].atoms;
            for (size_t i = 0; i < canvas.boxes.size(); ++i) {
                const Box& box = canvas.boxes[i];
                if (box.kind != "obj" || !isOneOf(box.className(), { "r", "receive" }))
                    continue;
                // The receive box is keyed like a message box, so its targets are matched against
                // the chain below.
                if (const auto loaded = loadedLocals.find(argument(box, 1)); loaded != loadedLocals.end())
                    loadMessages[int(i)] = loaded->second;
            }
            // Each [r receiver] in each canvas gives exactly one entry, with or without a value.
            for (size_t r = 0; r < canvas.boxes.size(); ++r) {
                if (!isReceive(canvas.boxes[r], receiver))
                    continue;
                const auto chain = graph.downstream(int(r));
                std::optional<std::pair<int, int>> nearest; // distance, message box
                // A load message counts when one of its direct targets is a (box, inlet) on the
                // receiver's chain; the smallest distance wins. Example: receiver → [t f] → right
                // inlet of [+ ] puts [+ ] at 2, so a message feeding that inlet scores 2.
                for (const auto& [message, atoms] : loadMessages) {
                    (void)atoms;
                    const auto targets = graph.out.find(message);
                    if (targets == graph.out.end())
                        continue;
                    for (const auto& target : targets->second) {
                        const auto found = chain.find(target);
                        // Strict comparison: on a tie the message with the lower box index, first
                        // in map order, wins.
                        if (found != chain.end() && (!nearest || found->second < nearest->first))
                            nearest = std::pair { found->second, message };
                    }
                }
                // Stays empty when no load message reaches the chain and the wiring rule does not
                // apply.
                StartingValue value { file.name, std::nullopt };
                if (nearest) {
                    const std::vector<std::string>& atoms = loadMessages.at(nearest->second);
                    // "symbol foo" gives "foo"; anything else is joined with spaces, so "1 2"
                    // stays "1 2".
                    if (atoms.size() == 2 && atoms[0] == "symbol")
                        value.value = atoms[1];
                    else {
                        std::string text;
                        for (const std::string& atom : atoms)
                            text += (text.empty() ? "" : " ") + atom;
                        value.value = text;
                    }
                } else if (const auto targets = graph.out.find(int(r)); targets != graph.out.end()) {
                    // An arithmetic object's right inlet starts at its argument, or 0.
                    const bool intoRightInlets
                        = std::all_of(targets->second.begin(), targets->second.end(), [&](const auto& target) {
                              const Box& box = canvas.boxes[size_t(target.first)];
                              return target.second == 1 && box.kind == "obj"
                                  && isOneOf(box.className(), { "+", "-", "*", "/", "max", "min" });
                          });
                    if (intoRightInlets) {
                        const std::string argument
                            = pdfile::argument(canvas.boxes[size_t(targets->second.front().first)], 1);
                        value.value = argument.empty() ? "0" : argument;
                    }
                }
                values.push_back(value);
            }
        }
    }
    return values;
}

std::vector<Clip> firstClips(const std::vector<File>& files, const std::string& receiver)
{
    std::vector<Clip> clips;
    for (const File& file : files)
        for (const Canvas& canvas : file.canvases)
            for (size_t r = 0; r < canvas.boxes.size(); ++r) {
                if (!isReceive(canvas.boxes[r], receiver))
                    continue;
                Clip clip { file.name, std::nullopt };
                // Only direct connections from the receiver count, not longer paths.
                std::vector<int> targets;
                for (const Connection& c : canvas.connections) {
                    if (c.from == int(r))
                        targets.push_back(c.to);
                }
                // A receiver that fans out to several boxes, or to none, gets no range.
                if (targets.size() == 1) {
                    const Box& box = canvas.boxes[size_t(targets.front())];
                    // Needs exactly "clip low high"; std::stof throws if either is not a number,
                    // e.g. "$1".
                    if (box.kind == "obj" && box.className() == "clip" && box.atoms.size() == 3)
                        clip.range = std::pair { std::stof(box.atoms[1]), std::stof(box.atoms[2]) };
                }
                clips.push_back(clip);
            }
    return clips;
}

const std::vector<File>& mainPatch()
{
    // A function-local static: read on the first call and reused by every later call.
    static const std::vector<File> files = readWithAbstractions(VELTORO_SOURCE_RESOURCES, "MAIN_TUNER.pd");
    return files;
}

} // namespace pdfile
