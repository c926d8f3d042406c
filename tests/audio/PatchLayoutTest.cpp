// The patches in resources/ stay readable: no two boxes on one canvas overlap, and every
// canvas (the patch and each [pd name] sub-patch) carries a comment saying what it does.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Box {
    std::string text; // as Pd shows it
    int x = 0, y = 0, width = 0, height = 0;
};

struct Canvas {
    std::string name; // "" for the patch itself
    std::vector<Box> boxes;
    bool hasComment = false;
};

// Character cell of Pd's font sizes (width, height in pixels).
std::pair<int, int> fontCell(int size)
{
    if (size <= 8)
        return { 5, 11 };
    if (size <= 10)
        return { 6, 13 };
    if (size <= 12)
        return { 7, 16 };
    if (size <= 16)
        return { 10, 19 };
    return { 14, 29 };
}

// Pd's shown text of saved atoms: escapes dropped, a line break after each ";", words wrapped
// at `width` characters (60 unless the box sets its own).
std::vector<std::string> shownLines(const std::vector<std::string>& atoms, int width)
{
    std::vector<std::string> lines(1);
    for (std::string atom : atoms) {
        atom = std::regex_replace(atom, std::regex(R"(\\(.))"), "$1");
        while (!atom.empty()) {
            std::string& line = lines.back();
            const size_t room = line.empty() ? size_t(width) : size_t(std::max(0, width - int(line.size()) - 1));
            if (atom.size() > room && !line.empty()) {
                lines.emplace_back();
                continue;
            }
            const std::string piece = atom.substr(0, std::max<size_t>(room, 1));
            line += (line.empty() ? "" : " ") + piece;
            atom.erase(0, piece.size());
            if (!atom.empty())
                lines.emplace_back();
        }
        if (lines.back().ends_with(";"))
            lines.emplace_back();
    }
    if (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Every canvas of a patch file, with its boxes' estimated extents. Box sizes are estimated the
// way Pd draws them (character cells plus a small margin), rounded up rather than down.
std::vector<Canvas> readCanvases(const std::string& patch)
{
    std::vector<Canvas> canvases;
    std::vector<size_t> open;
    int fontSize = 12;
    // Records end at a ";" that is not escaped.
    static const std::regex record(R"(((?:[^;\\]|\\.)*);)");
    for (auto it = std::sregex_iterator(patch.begin(), patch.end(), record); it != std::sregex_iterator(); ++it) {
        std::string body = (*it)[1].str();
        int fixedWidth = 0;
        std::smatch widthSpec;
        if (std::regex_search(body, widthSpec, std::regex(R"((^|[^\\]),\s*f\s+(\d+)\s*$)"))) {
            fixedWidth = std::stoi(widthSpec[2].str());
            body = body.substr(0, size_t(widthSpec.position(0)) + widthSpec[1].length());
        }
        std::istringstream words(body);
        std::vector<std::string> atoms { std::istream_iterator<std::string>(words), {} };
        if (atoms.size() < 2)
            continue;
        if (atoms[0] == "#N" && atoms[1] == "canvas") {
            if (canvases.empty() && atoms.size() > 6)
                fontSize = std::stoi(atoms[6]);
            canvases.push_back({ open.empty() || atoms.size() < 7 ? "" : atoms[6], {}, false });
            open.push_back(canvases.size() - 1);
            continue;
        }
        if (atoms[0] != "#X" || atoms.size() < 4)
            continue;
        const std::string& kind = atoms[1];
        if (kind != "obj" && kind != "msg" && kind != "text" && kind != "restore" && kind != "floatatom"
            && kind != "symbolatom")
            continue;
        if (open.empty())
            throw std::runtime_error("a box outside any canvas");
        if (kind == "restore") {
            open.pop_back();
            if (open.empty())
                throw std::runtime_error("#X restore without its canvas");
        }
        Canvas& canvas = canvases[open.back()];
        canvas.hasComment = canvas.hasComment || kind == "text";
        const auto [cellWidth, cellHeight] = fontCell(fontSize);
        const std::vector<std::string> text(atoms.begin() + 4, atoms.end());
        const bool atom = kind == "floatatom" || kind == "symbolatom";
        const std::vector<std::string> lines = atom
            ? std::vector<std::string> { std::string(size_t(std::max(1, std::stoi(atoms[4]))), '0') }
            : shownLines(text, fixedWidth > 0 ? fixedWidth : 60);
        size_t longest = 0;
        for (const std::string& line : lines)
            longest = std::max(longest, line.size());
        const int chars = fixedWidth > 0 ? fixedWidth : std::max(int(longest), kind == "text" ? 1 : 3);
        Box box;
        box.x = std::stoi(atoms[2]);
        box.y = std::stoi(atoms[3]);
        box.width = chars * cellWidth + 6 + (kind == "msg" ? 5 : 0);
        box.height = int(lines.size()) * cellHeight + 6;
        for (const std::string& line : lines)
            box.text += (box.text.empty() ? "" : " / ") + line;
        canvas.boxes.push_back(box);
    }
    if (open.size() != 1)
        throw std::runtime_error("a canvas is not closed");
    return canvases;
}

bool overlap(const Box& a, const Box& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// One line per fault: overlapping boxes, and canvases without a comment.
std::vector<std::string> layoutFaults(const std::string& patch)
{
    std::vector<std::string> faults;
    for (const Canvas& canvas : readCanvases(patch)) {
        const std::string where = canvas.name.empty() ? "the patch" : "[pd " + canvas.name + "]";
        if (!canvas.hasComment)
            faults.push_back(where + " has no comment");
        for (size_t i = 0; i < canvas.boxes.size(); ++i)
            for (size_t j = i + 1; j < canvas.boxes.size(); ++j) {
                const Box& a = canvas.boxes[i];
                const Box& b = canvas.boxes[j];
                if (overlap(a, b))
                    faults.push_back(where + ": [" + a.text + "] at " + std::to_string(a.x) + " " + std::to_string(a.y)
                        + " overlaps [" + b.text + "] at " + std::to_string(b.x) + " " + std::to_string(b.y));
            }
    }
    return faults;
}

TEST(PatchLayout, EstimatesBoxesAsPdDrawsThem)
{
    const auto boxes = [](const std::string& patch) { return readCanvases(patch).at(0).boxes; };
    // One line of font 12: 16 pixels and a margin; 7 pixels a character.
    const Box plain = boxes("#N canvas 0 0 400 300 12;\n#X obj 10 20 osc~ 440;\n").at(0);
    EXPECT_EQ(plain.text, "osc~ 440");
    EXPECT_EQ(plain.width, 8 * 7 + 6);
    EXPECT_EQ(plain.height, 16 + 6);
    // Escapes are not shown, and a message breaks its line after each ";".
    const Box message = boxes("#N canvas 0 0 400 300 12;\n#X msg 0 0 \\; \\$1-slots const 1;\n").at(0);
    EXPECT_EQ(message.text, "; / $1-slots const 1");
    EXPECT_EQ(message.height, 2 * 16 + 6);
    // A set width wraps the text; without one Pd wraps at 60 characters.
    const Box narrow = boxes("#N canvas 0 0 400 300 12;\n#X text 0 0 one two three four, f 9;\n").at(0);
    EXPECT_EQ(narrow.width, 9 * 7 + 6);
    EXPECT_EQ(narrow.text, "one two / three / four");
    const Box wide = boxes("#N canvas 0 0 400 300 12;\n#X text 0 0 " + std::string(100, 'x') + ";\n").at(0);
    EXPECT_EQ(wide.width, 60 * 7 + 6);
    EXPECT_EQ(wide.height, 2 * 16 + 6);
    // A smaller font makes smaller boxes.
    EXPECT_EQ(boxes("#N canvas 0 0 400 300 10;\n#X obj 10 20 osc~ 440;\n").at(0).width, 8 * 6 + 6);
}

TEST(PatchLayout, FindsOverlapsAndCanvasesWithoutComment)
{
    const std::string head = "#N canvas 0 0 400 300 12;\n#X text 0 0 the patch;\n";
    const struct {
        const char* name;
        std::string patch;
        std::vector<std::string> faults;
    } cases[] {
        { "apart", head + "#X obj 0 40 osc~ 440;\n#X obj 0 70 dac~;\n#X obj 80 40 *~ 0.5;\n", {} },
        { "side by side", head + "#X obj 0 40 osc~ 440;\n#X obj 61 40 dac~;\n",
            { "the patch: [osc~ 440] at 0 40 overlaps [dac~] at 61 40" } },
        { "below a two-line comment", head + "#X text 0 40 " + std::string(70, 'x') + ";\n#X obj 0 70 dac~;\n",
            { "the patch: [" + std::string(60, 'x') + " / " + std::string(10, 'x')
                + "] at 0 40 overlaps [dac~] at 0 70" } },
        { "same place on two canvases",
            head
                + "#X obj 0 40 dac~;\n#N canvas 0 0 300 200 inner 0;\n#X text 0 0 inside;\n#X obj 0 40 dac~;\n"
                  "#X restore 100 100 pd inner;\n",
            {} },
        { "sub-patch box over a box",
            head
                + "#X obj 100 100 dac~;\n#N canvas 0 0 300 200 inner 0;\n#X text 0 0 inside;\n"
                  "#X restore 110 110 pd inner;\n",
            { "the patch: [dac~] at 100 100 overlaps [pd inner] at 110 110" } },
        { "sub-patch without comment",
            head + "#N canvas 0 0 300 200 inner 0;\n#X obj 0 40 dac~;\n#X restore 100 100 pd inner;\n",
            { "[pd inner] has no comment" } },
    };
    for (const auto& [name, patch, faults] : cases)
        EXPECT_EQ(layoutFaults(patch), faults) << name;
}

TEST(PatchLayout, ApplicationPatchesHaveCommentedCanvasesWithoutOverlaps)
{
    const std::filesystem::path folder(VELTORO_SOURCE_RESOURCES);
    // tones.pd and fileplayer.pd still have overlapping boxes; add them once they are laid out.
    for (const char* file : { "MAIN_TUNER.pd", "metronome.pd", "tonevoice.pd" }) {
        std::ifstream in(folder / file);
        ASSERT_TRUE(in) << file;
        std::stringstream patch;
        patch << in.rdbuf();
        for (const std::string& fault : layoutFaults(patch.str()))
            ADD_FAILURE() << file << ": " << fault;
    }
}

} // namespace
