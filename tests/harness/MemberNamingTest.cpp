// Members are named name_ throughout src/: no name there starts with "m_" or with a single
// underscore. Pd's own field names (x_obj, s_name, te_binbuf) are left alone, since they are
// neither.
#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

// The text with comments, string and character literals (and any suffix after them) and
// preprocessor lines blanked out; line breaks stay, so that line numbers still match.
std::string codeOnly(const std::string& text)
{
    std::string code = text;
    size_t i = 0;
    const auto blankUntil = [&](size_t end) {
        for (; i < end && i < code.size(); ++i)
            if (code[i] != '\n')
                code[i] = ' ';
    };
    bool lineStart = true;
    while (i < code.size()) {
        const char c = code[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
        } else if (lineStart && c == '#') {
            // A directive runs to the end of the line, or further after a backslash.
            size_t end = i;
            while (end < code.size() && (code[end] != '\n' || (end > 0 && code[end - 1] == '\\')))
                ++end;
            blankUntil(end);
        } else if (code.compare(i, 2, "//") == 0) {
            blankUntil(code.find('\n', i));
        } else if (code.compare(i, 2, "/*") == 0) {
            const size_t end = code.find("*/", i + 2);
            blankUntil(end == std::string::npos ? code.size() : end + 2);
        } else if (c == '"' || (c == '\'' && (i == 0 || !std::isalnum(static_cast<unsigned char>(code[i - 1]))))) {
            size_t end = i + 1;
            while (end < code.size() && code[end] != c && code[end] != '\n')
                end += code[end] == '\\' ? 2 : 1;
            ++end;
            // A user-defined literal's suffix (u"text"_s) belongs to the literal.
            while (end < code.size() && (std::isalnum(static_cast<unsigned char>(code[end])) || code[end] == '_'))
                ++end;
            blankUntil(end);
        } else {
            if (!std::isspace(static_cast<unsigned char>(c)))
                lineStart = false;
            ++i;
        }
    }
    return code;
}

struct Misnamed {
    int line;
    std::string name;
    bool operator==(const Misnamed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Misnamed& misnamed)
{
    return out << "line " << misnamed.line << ": " << misnamed.name;
}

// Names that start with "m_" and a letter, or with one underscore and a lower-case letter
// (a leading underscore and a capital, or two underscores, belong to the implementation).
std::vector<Misnamed> misnamedNames(const std::string& text)
{
    static const std::regex name(R"((^|[^A-Za-z0-9_])(m_[A-Za-z][A-Za-z0-9_]*|_[a-z][A-Za-z0-9_]*))");
    std::vector<Misnamed> found;
    const std::string code = codeOnly(text);
    int line = 1;
    size_t counted = 0;
    for (auto match = std::sregex_iterator(code.begin(), code.end(), name); match != std::sregex_iterator(); ++match) {
        const size_t at = static_cast<size_t>(match->position(2));
        line += static_cast<int>(std::count(code.begin() + counted, code.begin() + at, '\n'));
        counted = at;
        found.push_back({ line, match->str(2) });
    }
    return found;
}

TEST(MemberNaming, FindsPrefixedNamesOnlyInCode)
{
    const struct {
        const char* source;
        std::vector<Misnamed> expected;
    } cases[] {
        { "class A {\n    int m_count = 0;\n};\n", { { 2, "m_count" } } },
        { "struct B {\n\n    QString _title;\n};\n", { { 3, "_title" } } },
        { "int A::count() const { return other.m_count + this->_size; }", { { 1, "m_count" }, { 1, "_size" } } },
        { "class C {\n    int count_ = 0;\n    t_object x_obj;\n    t_float x_f;\n};\n", {} },
        { "#include <m_pd.h>\n#define LIMIT(m_x) (m_x)\nint a_b;\n", {} },
        { "// m_old was renamed\n/* _old\n   m_older */ int value_;\n", {} },
        { "auto s = \"m_text _text\"; char q = '_'; auto t = u\"a\"_s; auto u = 'x'_c;", {} },
        { "int __x; int _Reserved; auto p = std::placeholders::_1;", {} },
        { "auto s = \"a \\\" m_quoted\";\nint m_after;", { { 2, "m_after" } } },
    };
    for (const auto& [source, expected] : cases)
        EXPECT_EQ(misnamedNames(source), expected) << source;
}

TEST(MemberNaming, SourceTreeHasNoMPrefixOrLeadingUnderscore)
{
    const QString root = QStringLiteral(VELTORO_TEST_SOURCE_DIR "/../src");
    int files = 0;
    QDirIterator it(root, { "*.h", "*.hpp", "*.c", "*.cpp" }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        for (const Misnamed& misnamed : misnamedNames(file.readAll().toStdString()))
            ADD_FAILURE() << relative.toStdString() << ":" << misnamed.line << ": " << misnamed.name
                          << " (members are named name_)";
    }
    EXPECT_GT(files, 0) << "no sources under " << root.toStdString();
}

} // namespace
