/*
 * Runs version checks over real HTTP against a scripted loopback server and compares how they
 * complete. startCheck() hands a document source to a service and appends each completion to a
 * vector, which the tests compare whole, so that a missing, wrong or repeated completion fails
 * alike. Most answers come from the table of cases; the separate tests cover redirects, timeouts,
 * a source destroyed in mid-fetch, a missing project and repeated checks. Server and source share
 * one thread, so a test has to wait with the event loop running before it looks at the results.
 */
#include "FirestoreTestServer.h"

#include "version/DocumentDownload.h"
#include "version/FirestoreDocumentSource.h"
#include "version/VersionCheckService.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quillfern::version {
namespace {

using namespace std::chrono_literals;
using testing::FirestoreTestServer;
using testing::firestoreDocument;
using testing::httpAnswer;
using testing::stringField;
using testing::waitUntil;

// Longer than any wait of these tests, so that a fetch that should have ended
// early shows up as a failure rather than as a timed-out fetch failing open.
constexpr auto unhurried = 60s;

// Holds the same project id as configurationFor(), since the requests' paths are compared with it.
// The redirect test also appends it to the other server's address.
const QByteArray documentPath = "/v1/projects/quillfern-test/databases/(default)/documents/app_config/versions";
// Characters a query must encode to carry the key through unchanged.
const QString apiKey = QStringLiteral("AIza+Sy/k%ey=&\u00e9 x");

CloudConfiguration configurationFor(const FirestoreTestServer &server)
{
    return CloudConfiguration{QStringLiteral("quillfern-test"), apiKey, server.endpoint()};
}

// What a server decoding the query as a form would take the key to be.
QString formDecodedKey(const QByteArray &target)
{
    // A raw '&' in the key would split it here, and the comparison with the key that was sent
    // would then fail.
    const QByteArray query = target.mid(target.indexOf('?') + 1);
    QString key;
    for (QByteArray item : query.split('&')) {
        if (item.startsWith("key=")) {
            // '+' has to become a space before the percent-decoding: a key sent with a bare '+'
            // then comes out with a space and fails, while "%2B" is still intact at this point and
            // decodes to '+'.
            key = QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(4).replace('+', ' ')));
        }
    }
    return key;
}

// What one completion reported. The address is held as encoded text, so that it compares character
// by character with the expected string; nullopt means that no address was given, which differs
// from an empty one.
struct CheckResult {
    bool needsUpdate;
    std::optional<QString> storeAddress;

    friend bool operator==(const CheckResult &, const CheckResult &) = default;
};

void PrintTo(const CheckResult &result, std::ostream *out)
{
    *out << (result.needsUpdate ? "needs update" : "up to date") << ", store "
         << result.storeAddress.value_or(QStringLiteral("absent")).toStdString();
}

enum class Check { mac, phone };

// Starts one check through a short-lived service, as the application does,
// and collects every completion.
void startCheck(VersionDocumentSource &documents, Check check, const QString &version,
                std::vector<CheckResult> &results)
{
    // Appends instead of assigning, so that a second completion shows up as an extra element.
    // `results` is held by reference and has to outlive every completion still to come.
    auto collect = [&results](bool needsUpdate, std::optional<QUrl> storeAddress) {
        results.push_back(
            {needsUpdate, storeAddress ? std::optional(storeAddress->toString(QUrl::FullyEncoded)) : std::nullopt});
    };
    // Destroyed when this function returns, before an answer that needs the event loop can arrive.
    // Such a check has to complete without its service, but `documents` has to stay alive for the
    // fetch.
    VersionCheckService service(documents);
    if (check == Check::mac) {
        service.checkMacVersion(version, collect);
    } else {
        service.checkPhoneVersion(version, collect);
    }
}

// The outcome of failing open as well: no update is asked for and no store address is given. A
// check that did read a valid address reports it even when the version is recent enough.
const CheckResult upToDate{false, std::nullopt};

// One row of the table: the check to start, the version it claims, the server's answer and the
// single completion expected. `name` becomes part of the test's name, so it has to be unique and
// made of letters, digits and underscores.
struct CheckCase {
    std::string name;
    Check check;
    QString version;
    FirestoreTestServer::Answer answer;
    CheckResult expected;
};

// Lets gtest name the row in its messages instead of dumping the struct's bytes.
void PrintTo(const CheckCase &row, std::ostream *out)
{
    *out << row.name;
}

// checkCases copies these while static objects are initialized, which follows the order of
// definition within a file; they have to stay above it.
const QByteArray macStore = stringField("mac_store_url", "https://store.example.org/mac?id=1");
const QByteArray iosStore = stringField("ios_store_url", "https://apps.example.org/app/quillfern");
const QString macStoreAddress = QStringLiteral("https://store.example.org/mac?id=1");
const QString iosStoreAddress = QStringLiteral("https://apps.example.org/app/quillfern");

FirestoreTestServer::Answer serve(const QByteArray &fields)
{
    return {httpAnswer(200, firestoreDocument(fields))};
}

// Pairs a store member with a minimum of 2.0. Rows that ask with version 1 therefore always need
// the update, and only the handling of the address varies. `storeMember` is a whole JSON member,
// without a comma.
FirestoreTestServer::Answer servePhoneStore(const char *storeMember)
{
    return serve(stringField("ios_min_version", "2.0") + "," + storeMember);
}

// A document that needs a phone update, padded with whitespace to `size`
// bytes.
QByteArray paddedDocument(qsizetype size)
{
    QByteArray body = firestoreDocument(stringField("ios_min_version", "2.0") + "," + iosStore);
    // JSON allows trailing whitespace, so the document keeps its meaning and only its size decides
    // the outcome. `size` has to be at least that of the bare document: one of 300 bytes padded to
    // 1000 gets 700 spaces.
    body.append(size - body.size(), ' ');
    return body;
}

// Versions compare number by number, not as text: 1.9 is below 1.10 and 2.3 below 2.10, although
// text order says the opposite, and 1.10.0 equals 1.10. In rows whose answer has `hold` set, the
// server never closes the connection, so the completion has to come from the size limit; waiting
// for the end of the body would last until the timeout.
const CheckCase checkCases[] = {
    // Each check reads its own minimum and store address.
    {"macTooOld",
     Check::mac,
     "1.9",
     serve(stringField("mac_min_version", "1.10") + "," + macStore + "," + stringField("ios_min_version", "1")),
     {true, macStoreAddress}},
    {"macEqual",
     Check::mac,
     "1.10.0",
     serve(stringField("mac_min_version", "1.10") + "," + macStore),
     {false, macStoreAddress}},
    {"macIgnoresPhoneFields",
     Check::mac,
     "2",
     serve(stringField("mac_min_version", "1") + "," + macStore + "," + stringField("ios_min_version", "5") + ","
           + iosStore),
     {false, macStoreAddress}},
    {"phoneTooOld",
     Check::phone,
     "2.3",
     serve(stringField("ios_min_version", "2.10") + "," + iosStore),
     {true, iosStoreAddress}},
    {"phoneEqual",
     Check::phone,
     "2.10",
     serve(stringField("ios_min_version", "2.10") + "," + iosStore),
     {false, iosStoreAddress}},
    {"phoneIgnoresMacFields",
     Check::phone,
     "2",
     serve(stringField("ios_min_version", "1") + "," + iosStore + "," + stringField("mac_min_version", "5") + ","
           + macStore),
     {false, iosStoreAddress}},

    // Without a minimum held as a string there is nothing to hold to.
    {"minimumMissing", Check::mac, "0.1", serve(macStore), upToDate},
    {"minimumNotString", Check::phone, "0.1", serve(R"("ios_min_version":{"integerValue":"3"},)" + iosStore), upToDate},
    {"noFields",
     Check::mac,
     "0.1",
     {httpAnswer(200, R"({"name":"projects/quillfern-test/databases/(default)/documents/app_config/versions"})")},
     upToDate},

    // A store address that is not a web page is left out; the comparison
    // still decides.
    {"storeNotString",
     Check::phone,
     "1",
     servePhoneStore(R"("ios_store_url":{"integerValue":"1"})"),
     {true, std::nullopt}},
    {"storeEmpty", Check::phone, "1", servePhoneStore(R"("ios_store_url":{"stringValue":""})"), {true, std::nullopt}},
    {"storeInvalid",
     Check::phone,
     "1",
     servePhoneStore(R"("ios_store_url":{"stringValue":"https://[::1"})"),
     {true, std::nullopt}},
    {"storeFile",
     Check::phone,
     "1",
     servePhoneStore(R"("ios_store_url":{"stringValue":"file:///etc/passwd"})"),
     {true, std::nullopt}},
    {"storeOtherScheme",
     Check::mac,
     "1",
     serve(stringField("mac_min_version", "2") + R"(,"mac_store_url":{"stringValue":"smb://fileserver/share"})"),
     {true, std::nullopt}},
    {"storeRelative",
     Check::phone,
     "1",
     servePhoneStore(R"("ios_store_url":{"stringValue":"apps/quillfern"})"),
     {true, std::nullopt}},
    {"storeWithoutHost",
     Check::phone,
     "1",
     servePhoneStore(R"("ios_store_url":{"stringValue":"https:apps"})"),
     {true, std::nullopt}},
    {"storePlainHttp",
     Check::phone,
     "1",
     servePhoneStore(R"("ios_store_url":{"stringValue":"http://example.org/a"})"),
     {true, QStringLiteral("http://example.org/a")}},

    // Anything but a 200 answer carrying the document fails open.
    {"documentMissing",
     Check::phone,
     "1",
     {httpAnswer(404, R"({"error":{"code":404,"message":"No document to get.","status":"NOT_FOUND"}})")},
     upToDate},
    {"serverErrorWithDocument",
     Check::phone,
     "1",
     {httpAnswer(500, firestoreDocument(stringField("ios_min_version", "2")))},
     upToDate},
    {"notADocument", Check::phone, "1", {httpAnswer(200, "<html>Sign in to this network</html>")}, upToDate},
    {"closedWithoutAnswer", Check::phone, "1", {QByteArray()}, upToDate},
    {"truncatedBody",
     Check::phone,
     "1",
     {httpAnswer(200, firestoreDocument(stringField("ios_min_version", "2"))).chopped(10)},
     upToDate},

    // The body may take up to 1 MiB.
    {"bodyAtSizeLimit",
     Check::phone,
     "1",
     {httpAnswer(200, paddedDocument(DocumentDownload::maxBodyBytes))},
     {true, iosStoreAddress}},
    {"bodyOverSizeLimit",
     Check::phone,
     "1",
     {httpAnswer(200, paddedDocument(DocumentDownload::maxBodyBytes + 1))},
     upToDate},
    {"bodyOverSizeLimitWithoutLength",
     Check::phone,
     "1",
     {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + paddedDocument(DocumentDownload::maxBodyBytes + 1)},
     upToDate},
    // The head alone announces too much: no need to wait for the body.
    {"lengthOverSizeLimit",
     Check::phone,
     "1",
     {"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(DocumentDownload::maxBodyBytes + 1) + "\r\n\r\n",
      true},
     upToDate},
    // A body that never ends is cut off once it is too large.
    {"endlessBodyWithoutLength",
     Check::phone,
     "1",
     {"HTTP/1.1 200 OK\r\n\r\n" + paddedDocument(DocumentDownload::maxBodyBytes + 1), true},
     upToDate},
};

class VersionCheckOverHttp : public ::testing::TestWithParam<CheckCase> {};

// Runs one row from request to completion, then destroys the source to draw out any completion
// that might still follow.
TEST_P(VersionCheckOverHttp, EndsInExactlyOneCompletion)
{
    const CheckCase &row = GetParam();
    FirestoreTestServer server(row.answer);
    // Held by pointer so that the source can be destroyed before the final comparison.
    auto documents = std::make_unique<FirestoreDocumentSource>(configurationFor(server), unhurried);
    std::vector<CheckResult> results;

    startCheck(*documents, row.check, row.version, results);

    ASSERT_TRUE(waitUntil([&] { return !results.empty(); }));
    // Qt sends a GET once more when the connection closes before any answer.
    ASSERT_FALSE(server.targets().isEmpty());
    // Checks repeated requests too, as each has to carry the same path and key. The server appends
    // method and target together, so one index fits both lists.
    for (qsizetype index = 0; index < server.targets().size(); ++index) {
        const QByteArray &target = server.targets()[index];
        EXPECT_EQ(server.methods()[index], "GET");
        EXPECT_EQ(target.left(target.indexOf('?')), documentPath);
        EXPECT_EQ(formDecodedKey(target), apiKey);
    }
    // Nothing may follow, not even when the source goes away.
    documents.reset();
    // Objects given to deleteLater() go only when this event is delivered. Forcing it here lets a
    // completion tied to their destruction show up before the comparison.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(results, std::vector<CheckResult>{row.expected});
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionCheckOverHttp, ::testing::ValuesIn(checkCases),
                         [](const ::testing::TestParamInfo<CheckCase> &info) { return info.param.name; });

// The other server offers a valid document with minimum 9, so following the redirect would turn
// the result for version 1 into "needs update" and leave a connection on that server's count.
TEST(VersionCheckRedirect, RedirectIsNotFollowedAndFailsOpen)
{
    // Another host on the loopback network.
    FirestoreTestServer elsewhere({httpAnswer(200, firestoreDocument(stringField("ios_min_version", "9")))},
                                  QHostAddress(QStringLiteral("127.0.0.2")));
    const QByteArray location = elsewhere.endpoint().toEncoded() + documentPath;
    // Each status gets a fresh server and source, so the request count below belongs to that
    // status alone.
    for (const int status : {301, 302, 303, 307, 308}) {
        FirestoreTestServer server({httpAnswer(status, {}, "Location: " + location + "\r\n")});
        FirestoreDocumentSource documents(configurationFor(server), unhurried);
        std::vector<CheckResult> results;

        startCheck(documents, Check::phone, QStringLiteral("1"), results);

        ASSERT_TRUE(waitUntil([&] { return !results.empty(); })) << status;
        EXPECT_EQ(results, std::vector<CheckResult>{upToDate}) << status;
        EXPECT_EQ(server.targets().size(), 1) << status;
    }
    EXPECT_EQ(elsewhere.connections(), 0);
}

TEST(VersionCheckTimeout, SilentServerFailsOpenAfterTheTimeout)
{
    // Writes nothing and keeps the connection open, so neither an answer nor a close can end the
    // fetch; only the 200 ms timeout is left.
    FirestoreTestServer server({QByteArray(), true});
    FirestoreDocumentSource documents(configurationFor(server), 200ms);
    std::vector<CheckResult> results;

    startCheck(documents, Check::mac, QStringLiteral("0"), results);

    ASSERT_TRUE(waitUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<CheckResult>{upToDate});
}

TEST(VersionCheckTimeout, SourceGoneBeforeTheAnswerFailsOpenOnce)
{
    FirestoreTestServer server({QByteArray(), true});
    auto documents = std::make_unique<FirestoreDocumentSource>(configurationFor(server), unhurried);
    std::vector<CheckResult> results;
    startCheck(*documents, Check::mac, QStringLiteral("0"), results);
    // Makes sure that the request has reached the server, so that the source is destroyed in the
    // middle of a fetch and not before it began. With the 60 s timeout, the destruction is what
    // ends the check.
    ASSERT_TRUE(waitUntil([&] { return server.targets().size() == 1; }));

    documents.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Compared without another wait: the completion has to have come by the time the source and
    // its deferred deletions are done.
    EXPECT_EQ(results, std::vector<CheckResult>{upToDate});
}

TEST(VersionCheckUnconfigured, NoProjectFailsOpenAtOnceWithoutARequest)
{
    FirestoreTestServer server({httpAnswer(200, firestoreDocument(stringField("mac_min_version", "9")))});
    CloudConfiguration configuration = configurationFor(server);
    // The endpoint and key stay valid, so the empty project id alone has to prevent the request.
    // If one were sent, minimum 9 would show as a needed update.
    configuration.projectId.clear();
    FirestoreDocumentSource documents(configuration, unhurried);
    std::vector<CheckResult> results;

    startCheck(documents, Check::mac, QStringLiteral("1"), results);
    startCheck(documents, Check::phone, QStringLiteral("1"), results);

    // No event loop has run since the checks started, so both completions have to come from within
    // startCheck() itself.
    EXPECT_EQ(results, (std::vector<CheckResult>{upToDate, upToDate}));
    // Runs for the full 300 ms when the test passes, giving a stray connection time to show up.
    EXPECT_FALSE(waitUntil([&] { return server.connections() > 0; }, 300ms));
}

TEST(VersionCheckRepeated, EveryCheckFetchesTheDocumentAnew)
{
    FirestoreTestServer server({httpAnswer(200, firestoreDocument(stringField("mac_min_version", "2")))});
    FirestoreDocumentSource documents(configurationFor(server), unhurried);
    std::vector<CheckResult> results;

    startCheck(documents, Check::mac, QStringLiteral("1"), results);
    // Started while the first fetch is still open, so sharing its answer would show as a single
    // request. Against minimum 2, version 1 needs the update and version 3 does not.
    startCheck(documents, Check::mac, QStringLiteral("3"), results);

    ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(server.targets().size(), 2);
    // The two answers may arrive in either order. Since false sorts before true, the check that is
    // up to date comes first.
    std::sort(results.begin(), results.end(),
              [](const CheckResult &a, const CheckResult &b) { return a.needsUpdate < b.needsUpdate; });
    EXPECT_EQ(results, (std::vector<CheckResult>{{false, std::nullopt}, {true, std::nullopt}}));
}

} // namespace
} // namespace quillfern::version
