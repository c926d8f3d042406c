// The rating count against a loopback HTTP server of the test: what each reply becomes,
// the size and time limits, and that an unusable address asks nothing.
#include "settings/RatingsFetcher.h"

#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Answers every GET with a fixed body (or never answers), counting the requests.
class LoopbackServer : public QObject {
public:
    // Listens on the loopback interface at a port the system picks, which address() reads back, so
    // each instance has its own endpoint. With answers false it still counts each request but
    // never writes a reply.
    explicit LoopbackServer(QByteArray body, bool answers = true)
        : body_(std::move(body))
        , answers_(answers)
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    // Reads can arrive in pieces, so bytes pile up in request_ until the blank
                    // line that ends the headers arrives. A GET carries no body, so that blank
                    // line marks a whole request.
                    if (!request_.contains("\r\n\r\n"))
                        return;
                    ++requests;
                    // The buffer is shared by every socket of this server, so it is emptied once a
                    // request has been counted.
                    request_.clear();
                    if (!answers_)
                        return;
                    // Content-Length is the body's byte count (an empty body sends 0), so the
                    // client can tell the reply is complete. Connection: close plus the disconnect
                    // ends each exchange after one reply.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                        + QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/lookup?id=42").arg(server_.serverPort()); }
    int requests = 0;

private:
    QTcpServer server_;
    QByteArray body_;
    QByteArray request_;
    bool answers_;
};

// Starts one fetch and runs the Qt event loop until the callback delivers a line or
// waitMilliseconds pass. std::nullopt means no line came in time, and only the last line delivered
// is kept.
std::optional<QString> fetch(const RatingsFetcher& fetcher, int waitMilliseconds = 60000)
{
    std::optional<QString> text;
    fetcher.fetchRatingCount([&text](const QString& line) { text = line; });
    (void)QTest::qWaitFor([&] { return text.has_value(); }, waitMilliseconds);
    return text;
}

class RatingsFetcherTest : public ::testing::Test {
protected:
    // US English makes the grouped count read 12,345. TearDown restores the system locale so later
    // tests see their usual default.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(RatingsFetcherTest, RepliesBecomeTheirLine)
{
    // A body whose shape is wrong fails. A well-formed single result whose count is missing, zero
    // or a string reads as no ratings yet.
    const struct {
        const char* name;
        QByteArray body;
        QString expected;
    } cases[] = {
        { "two results", R"({"results":[{"userRatingCountForCurrentVersion":3},{}]})", "Fetching failed." },
        { "no results member", R"({"resultCount":1})", "Fetching failed." },
        { "empty object", "{}", "Fetching failed." },
        { "results not objects", R"({"results":[3]})", "Fetching failed." },
        { "top level array", R"([{"results":[]}])", "Fetching failed." },
        { "empty body", "", "Fetching failed." },
        { "not JSON", "<html></html>", "Fetching failed." },
        { "count missing", R"({"results":[{"trackName":"Veltoro"}]})", "No ratings yet. Be the first!" },
        { "count zero", R"({"results":[{"userRatingCountForCurrentVersion":0}]})", "No ratings yet. Be the first!" },
        { "count not a number", R"({"results":[{"userRatingCountForCurrentVersion":"12"}]})",
            "No ratings yet. Be the first!" },
        { "count one", R"({"results":[{"userRatingCountForCurrentVersion":1}]})", "1 ratings. Add yours to help." },
        { "count grouped", R"({"results":[{"userRatingCountForCurrentVersion":12345}]})",
            "12,345 people have rated this version." },
    };
    // Each case gets a fresh server, so requests == 1 checks that every reply, failing or not,
    // came from exactly one request.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        LoopbackServer server(testCase.body);
        const auto text = fetch(RatingsFetcher(server.address()));
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, testCase.expected);
        EXPECT_EQ(server.requests, 1);
    }
}

TEST_F(RatingsFetcherTest, TheCountFollowsTheRegionsGrouping)
{
    const QByteArray body = R"({"results":[{"userRatingCountForCurrentVersion":12345}]})";
    // textForReply is called directly with a German locale, so no server is involved. There 12345
    // is grouped with a dot, whatever default SetUp chose.
    EXPECT_EQ(RatingsFetcher::textForReply(body, QLocale(QLocale::German, QLocale::Germany)),
        "12.345 people have rated this version.");
}

TEST_F(RatingsFetcherTest, AReplyLongerThanTheLimitFails)
{
    // The body stays valid JSON and has a count of 7, yet it carries 2 × 1024 × 1024 = 2,097,152
    // padding bytes, so only its size can make it fail.
    QByteArray body = R"({"results":[{"userRatingCountForCurrentVersion":7,"pad":")";
    body += QByteArray(2 * 1024 * 1024, 'x');
    body += R"("}]})";
    LoopbackServer server(body);
    const auto text = fetch(RatingsFetcher(server.address()));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "Fetching failed.");
}

TEST_F(RatingsFetcherTest, ASilentServerTimesOut)
{
    LoopbackServer server(QByteArray(), false);
    // The fetcher's own limit of 300 is far below the helper's 60000 ms wait. A line arriving here
    // therefore comes from the fetcher giving up, and the server still saw the one request.
    const auto text = fetch(RatingsFetcher(server.address(), 300), 60000);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "Fetching failed.");
    EXPECT_EQ(server.requests, 1);
}

TEST_F(RatingsFetcherTest, UnusableAddressesTurnFetchingOff)
{
    // The cases are empty, blank, text with no scheme, two schemes other than HTTP, an HTTP
    // address with no host, and an unclosed IPv6 bracket.
    for (const QString& address :
        { QString(), QStringLiteral("   "), QStringLiteral("not an address"), QStringLiteral("ftp://127.0.0.1/x"),
            QStringLiteral("file:///etc/passwd"), QStringLiteral("http://"), QStringLiteral("http://[::1") }) {
        SCOPED_TRACE(address.toStdString());
        const RatingsFetcher fetcher(address);
        EXPECT_FALSE(fetcher.isEnabled());
        EXPECT_TRUE(fetcher.lookupURL().isEmpty());
        bool called = false;
        fetcher.fetchRatingCount([&called](const QString&) { called = true; });
        // A short wait lets any queued callback run, so called staying false means no line is ever
        // delivered, not merely not yet.
        QTest::qWait(20);
        EXPECT_FALSE(called);
    }
}

} // namespace
